/*
** In-memory indices for equality lookups on columns that have no index in the file.
**
** P-Study System files may lack the indices that make point queries cheap. Rather than scanning a
** whole table for every "WHERE qid = N", the first such lookup on a (table, column) reads the table
** once and keeps, per value, the rowids holding it in ascending order; later lookups go straight
** to those rows. The executor still tests every WHERE term on each row, and the rows come in rowid
** order, so the result is exactly that of a full scan.
**
** Equality here is the one of the comparison it stands for: numeric (number-looking texts are
** equal when their values are) or text (bytes). The cache is dropped whenever the pager's
** generation moves, that is whenever the file may have changed.
*/
#ifndef QUORVANE_SQLITE2_MEMINDEX_H
#define QUORVANE_SQLITE2_MEMINDEX_H

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "sqlite2/catalog.h"
#include "sqlite2/pager.h"
#include "sqlite2/value.h"

namespace sqlite2 {

class MemIndexCache {
public:
    // The rowids of table whose column equals v, ascending. Builds the index on first use. The
    // pager must hold a read lock. Returns SQLITE_OK, or SQLITE_NOTFOUND when the table is too
    // large to index in memory (the caller scans instead), or a read error.
    int lookup(Pager* pager, const TableInfo& table, int column, bool numeric, const Value& v,
               std::vector<int32_t>* out);

private:
    struct Index {
        std::unordered_map<std::string, std::vector<int32_t>> rows;  // key -> rowids ascending
        bool tooLarge = false;
    };
    int build(Pager* pager, const TableInfo& table, int column, bool numeric, Index* idx);

    uint64_t generation_ = 0;
    bool haveGeneration_ = false;
    size_t bytes_ = 0;  // rough size of everything cached
    std::map<std::tuple<uint32_t, int, bool>, Index> indices_;  // (root, column, numeric)
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_MEMINDEX_H
