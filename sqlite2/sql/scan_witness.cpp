/*
** Walking a table for its scan witness (scan_witness.h).
*/
#include "scan_witness.h"

#include <algorithm>
#include <string>

#include "btree.h"
#include "format.h"
#include "result_codes.h"

namespace sqlite2 {

namespace {

// Rowids held by all witnesses of one lock: 4 MB, a table of a million rows.
constexpr size_t kMaxRows = 1u << 20;

}  // namespace

// Uses binary search, which works only because walk appends rowids in strictly ascending order. A
// witness that was reset to empty answers false for every rowid.
bool ScanWitness::has(int32_t rowid) const { return std::binary_search(rowids.begin(), rowids.end(), rowid); }

void ScanWitnessCache::walk(Pager* pager, const TableInfo& table, ScanWitness* w) {
    // Starts as not clean, so every early return below leaves a witness that is never used.
    w->clean = false;
    if (table.root == 0) return;
    BtCursor cur(pager, table.root);
    std::string data;
    std::vector<FieldView> fields;
    int nCol = static_cast<int>(table.def.columns.size());
    bool eof = false;
    int rc = cur.first(&eof);
    while (rc == SQLITE_OK && !eof) {
        int32_t rowid = 0;
        if (cur.rowid(&rowid) != SQLITE_OK || cur.data(&data) != SQLITE_OK) return;
        if (!decodeRecord(reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()),
                          nCol, &fields))
            return;
        // A rowid equal to or below the previous one breaks the strict ascending order that has()
        // and the rowid-as-position rule depend on.
        if (!w->rowids.empty() && rowid <= w->rowids.back()) return;
        if (w->rowids.size() >= kMaxRows) return;
        w->rowids.push_back(rowid);
        rc = cur.next(&eof);
    }
    // Clean only when the loop stopped at the end with SQLITE_OK. A failing first() or next()
    // leaves it false.
    w->clean = rc == SQLITE_OK;
}

const ScanWitness* ScanWitnessCache::get(Pager* pager, const TableInfo& table) {
    // A new read lock drops every witness and the row budget, so no witness outlives the lock it
    // was walked under.
    if (!haveGeneration_ || generation_ != pager->generation()) {
        witnesses_.clear();
        rows_ = 0;
        generation_ = pager->generation();
        haveGeneration_ = true;
    }
    auto id = std::make_pair(&table, table.root);
    auto it = witnesses_.find(id);
    if (it != witnesses_.end()) return &it->second;
    ScanWitness w;
    if (rows_ < kMaxRows) walk(pager, table, &w);
    // A failed walk, or one that would push the total past kMaxRows, is replaced by an empty,
    // unclean witness. It is still cached, so the table is not walked again under this lock.
    if (!w.clean || rows_ + w.rowids.size() > kMaxRows) w = ScanWitness();
    w.rowids.shrink_to_fit();
    rows_ += w.rowids.size();
    return &witnesses_.emplace(id, std::move(w)).first->second;
}

}  // namespace sqlite2
