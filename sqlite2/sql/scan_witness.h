/*
** What one full scan of a table would meet, walked once per read lock: whether it reads every
** row to the end without an error (every record decoding for the table's columns), whether the
** rowids come in strictly ascending order, and which rowids it delivers.
**
** A reordered join (join_order.h) finds the rows of a table that the library scans in full by
** looking them up, so it needs three things the lookup cannot show: that the scan it replaces
** would not have failed part way (the library would report that error), that the scan's order is
** the rowid order (the rowid then stands for the row's place in the library's loop), and that a
** lookup finds exactly the rows the scan would deliver (a damaged interior page can send a seek
** past a row that the walk reaches). A witness that is not clean is never used: the statement
** runs the library's plan instead.
**
** Like the in-memory indices, a witness belongs to one table of the schema and one generation of
** the pager; the cache is emptied when the generation moves. It holds 4 bytes per row, within a
** fixed budget; a table beyond it gets no witness (and so the library's plan).
*/
#ifndef QUORVANE_SQLITE2_SQL_SCAN_WITNESS_H
#define QUORVANE_SQLITE2_SQL_SCAN_WITNESS_H

#ifndef QUORVANE_LAYER_SQLITE2_SQL
#error "scan_witness.h is inside the engine: only code that links sqlite2_sql may include it"
#endif

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "catalog.h"
#include "pager.h"

namespace sqlite2 {

struct ScanWitness {
    bool clean = false;           // read to the end, no error, rowids strictly ascending
    std::vector<int32_t> rowids;  // in scan order (so ascending) when clean

    bool has(int32_t rowid) const;
};

class ScanWitnessCache {
public:
    // The witness of table under the pager's current read lock, walked on first use; never null.
    const ScanWitness* get(Pager* pager, const TableInfo& table);

private:
    static void walk(Pager* pager, const TableInfo& table, ScanWitness* w);

    uint64_t generation_ = 0;
    bool haveGeneration_ = false;
    size_t rows_ = 0;  // rowids held by every witness
    std::map<std::pair<const TableInfo*, uint32_t>, ScanWitness> witnesses_;
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_SQL_SCAN_WITNESS_H
