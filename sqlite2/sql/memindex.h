/*
** In-memory indices for equality lookups on columns that have no index in the file.
**
** P-Study System files may lack the indices that make point queries cheap. Rather than scanning a
** whole table for every "WHERE qid = N", the first such lookup on a (table, column) reads the table
** once and keeps, per value, the rowids holding it in ascending order; later lookups go straight
** to those rows. The executor still tests every WHERE term on each row, and the rows come in rowid
** order, so the result is exactly that of a full scan.
**
** That includes a damaged table. The scan it replaces would deliver the rows before the damage and
** then fail, so a walk that meets damage keeps the entries it read and the error: a lookup gives
** the matching rows from before the damage, then the error, exactly where the scan would have
** stopped (and a LIMIT that the scan satisfies first never sees it). An index belongs to one table
** of the schema, not to a root page: the rows are decoded for that table's columns, and on a
** damaged file two schema entries may share a root.
**
** Equality here is the one of the comparison it stands for: numeric (number-looking texts are
** equal when their values are) or text (bytes). The cache is dropped whenever the pager's
** generation moves, that is at every new read lock: within one lock (an export's whole walk) an
** index is built once, across two the file may have changed.
**
** An index is one sorted array of 16-byte entries (the key as a number, or as a reference into a
** shared text arena, then the rowid), so that a large table costs little memory and no
** allocation per row; equal keys keep their rows in table order.
*/
#ifndef QUORVANE_SQLITE2_SQL_MEMINDEX_H
#define QUORVANE_SQLITE2_SQL_MEMINDEX_H

#ifndef QUORVANE_LAYER_SQLITE2_SQL
#error "memindex.h is inside the engine: only code that links sqlite2_sql may include it"
#endif

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "catalog.h"
#include "pager.h"
#include "value.h"

namespace sqlite2 {

class MemIndexCache {
public:
    // The rowids of table whose column equals v, ascending. Builds the index on first use. The
    // pager must hold a read lock. Returns SQLITE_OK, or SQLITE_NOTFOUND when the table is too
    // large to index in memory (the caller scans instead). *errorAfter is SQLITE_OK, or the error
    // a scan of the table meets after the rows in out (damage part way through the table).
    int lookup(Pager* pager, const TableInfo& table, int column, bool numeric, const Value& v,
               std::vector<int32_t>* out, int* errorAfter);

private:
    struct Entry {
        uint64_t key;  // the number's bits, or (arena offset << 32 | length) for a text
        int32_t rowid;
        uint32_t order;  // kTextBit for a text key, plus the row's position in the table walk
    };
    static constexpr uint32_t kTextBit = 0x80000000u;
    struct Index {
        std::vector<Entry> entries;  // sorted by key, then table order
        std::string arena;           // the bytes of the text keys
        bool tooLarge = false;
        int error = 0;  // what the walk met after the rows it indexed (SQLITE_OK: the whole table)
    };
    int build(Pager* pager, const TableInfo& table, int column, bool numeric, Index* idx);

    uint64_t generation_ = 0;
    bool haveGeneration_ = false;
    size_t bytes_ = 0;  // memory held by every index built
    // By (table, root, column, numeric).
    std::map<std::tuple<const TableInfo*, uint32_t, int, bool>, Index> indices_;
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_SQL_MEMINDEX_H
