/*
** Running a join by its reordered plan (join_order.h): the rows gathered in the reordered loops,
** each with its rows' places in the library's loops, and sorted as the library's sort leaves them.
** Whatever the reordered run cannot vouch for sends the statement back to the library's plan.
*/
#include <algorithm>
#include <numeric>

#include "exec.h"
#include "join_order.h"
#include "result_codes.h"

namespace sqlite2 {

bool SelectRun::reorderedApplies() {
    const JoinOrder* order = prog_->reordered.get();
    if (!order || caches_->referencePlansOnly || prog_->sort.empty()) return false;
    // Only the tables whose rows stand in their rowid order need a witness; the others are read
    // the same way by both plans and are taken to be as large as the largest witnessed table.
    size_t nTab = order->place.size();
    std::vector<size_t> rows(nTab, 0);
    size_t largest = 0;
    for (size_t t = 0; t < nTab; t++) {
        if (order->place[t] != LoopPlace::Rowid) continue;
        const ScanWitness* w = caches_->witnesses.get(pager_, *prog_->tables[t]);
        if (!w->clean) return false;
        rows[t] = w->rowids.size();
        largest = std::max(largest, rows[t]);
    }
    for (size_t t = 0; t < nTab; t++)
        if (order->place[t] != LoopPlace::Rowid) rows[t] = largest;
    return preferReordered(*order, rows);
}

int SelectRun::gatherReordered(bool* used) {
    *used = false;
    if (!reorderedApplies()) return SQLITE_OK;
    const JoinOrder& order = *prog_->reordered;
    setUpLevels(&order);
    const size_t nOut = prog_->outputs.size();
    const size_t nTab = rows_.size();
    std::vector<std::vector<Value>> gathered;
    std::vector<uint64_t> places;  // nTab per gathered row, in FROM order
    int rc = SQLITE_OK;
    for (;;) {
        bool has = false;
        rc = produce(&has);
        if (rc != SQLITE_OK || diverged_ || !has) break;
        gathered.push_back(out_);
        for (size_t t = 0; t < nTab; t++) places.push_back(loopPlace(t));
    }
    if (rc != SQLITE_OK || diverged_) {
        // The library's plan decides, from its first row.
        restart(context_.literals);
        return SQLITE_OK;
    }
    // The library's sort hands out rows of equal keys last made, first out, and it makes them in
    // the order of its loops: so the later place in those loops comes first.
    std::vector<size_t> perm(gathered.size());
    std::iota(perm.begin(), perm.end(), size_t(0));
    const std::vector<SortTerm>& terms = prog_->sort;
    std::sort(perm.begin(), perm.end(), [&](size_t a, size_t b) {
        int c = compareSortRows(terms, gathered[a], gathered[b], nOut);
        if (c != 0) return c < 0;
        for (size_t t = 0; t < nTab; t++) {
            uint64_t pa = places[a * nTab + t], pb = places[b * nTab + t];
            if (pa != pb) return pa > pb;
        }
        return false;
    });
    sortedRows_.clear();
    sortedRows_.reserve(perm.size());
    for (size_t k : perm) sortedRows_.push_back(std::move(gathered[k]));
    *used = true;
    caches_->reorderedRuns++;
    return SQLITE_OK;
}

}  // namespace sqlite2
