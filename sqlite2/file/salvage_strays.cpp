// The accounting of salvage.h: the pages no one reached, given back to the one table they fit or
// reported as never used.
#include <algorithm>

#include "result_codes.h"
#include "salvage_rescue.h"

namespace sqlite2 {

using namespace salvage_detail;

bool FileRescue::Impl::groupReadsAsTree(const std::vector<Stray>& strays, const std::vector<int32_t>& strayAt,
                                        size_t i, Range range, int depth, std::vector<bool>* visited) {
    if (depth > maxDepth(pageCount)) return false;
    if ((*visited)[i]) return true;  // a loop: the pages are checked once
    (*visited)[i] = true;
    const Stray& s = strays[i];
    for (int64_t k : s.keys) {
        if (!range.holds(k)) return false;
    }
    for (int c = 0; c <= s.cells.nCell; c++) {
        uint32_t child = s.children[size_t(c)];
        Range below{c == 0 ? range.lo : s.keys[size_t(c - 1)],
                    c < s.cells.nCell ? s.keys[size_t(c)] : range.hi};
        if (child < 2 || child > pageCount || child == s.pgno) continue;
        if (strayAt[child] >= 0) {
            if (!groupReadsAsTree(strays, strayAt, size_t(strayAt[child]), below, depth + 1, visited))
                return false;
        } else if (kind[child] == TreePage) {
            PageRef page;
            if (pager->getPage(child, &page) != SQLITE_OK) continue;
            PageCells cells;
            readCells(page.data(), order, &cells);
            int64_t keys[kMaxCellsPerPage];
            if (!tableKeys(page.data(), cells, order, keys)) continue;
            for (int k = 0; k < cells.nCell; k++) {
                if (!below.holds(keys[k])) return false;
            }
        }
    }
    return true;
}

/*
** Pages no one reached. Those that read as table pages are grouped by their own child pointers; a
** group goes back to the one table with the best claim on it: a gap its keys fit in, or a pointer
** of the group into the table's pages (both strong), else the range one of the table's child
** pointers promised (weak). Its keys must not collide with the table's and every record must
** decode for the table's columns. Two claims of the same strength leave the group where it is.
*/
void FileRescue::Impl::takeStrayPages() {
    std::vector<Stray> strays;
    std::vector<int32_t> strayAt(size_t(pageCount) + 1, -1);
    for (uint32_t p = 2; p <= pageCount; p++) {
        if (kind[p] != Unowned) continue;
        PageRef page;
        if (pager->getPage(p, &page) != SQLITE_OK) continue;
        Stray s;
        s.pgno = p;
        readCells(page.data(), order, &s.cells);
        if (s.cells.broken || s.cells.nCell == 0) continue;
        int64_t keys[kMaxCellsPerPage];
        if (!tableKeys(page.data(), s.cells, order, keys)) continue;
        bool rising = true;
        for (int i = 1; i < s.cells.nCell; i++) rising = rising && keys[i] > keys[i - 1];
        if (!rising) continue;
        s.keys.assign(keys, keys + s.cells.nCell);
        for (int i = 0; i <= s.cells.nCell; i++) {
            s.children.push_back(i < s.cells.nCell ? order.get32(page.data() + s.cells.cell[i])
                                                   : s.cells.rightChild);
        }
        strayAt[p] = int32_t(strays.size());
        strays.push_back(std::move(s));
    }
    // Groups: union-find over the strays' child pointers to other strays.
    std::vector<size_t> parent(strays.size());
    for (size_t i = 0; i < parent.size(); i++) parent[i] = i;
    auto find = [&](size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (const Stray& s : strays) {
        for (uint32_t child : s.children) {
            if (child >= 2 && child <= pageCount && strayAt[child] >= 0) {
                parent[find(size_t(strayAt[s.pgno]))] = find(size_t(strayAt[child]));
            }
        }
    }
    std::vector<std::vector<size_t>> groups(strays.size());
    for (size_t i = 0; i < strays.size(); i++) groups[find(i)].push_back(i);
    for (int t = 0; t < int(trees.size()); t++) sortRows(t);

    for (const std::vector<size_t>& group : groups) {
        if (group.empty()) continue;
        std::vector<int64_t> keys;
        std::vector<bool> linked(trees.size(), false);
        for (size_t i : group) {
            const Stray& s = strays[i];
            keys.insert(keys.end(), s.keys.begin(), s.keys.end());
            for (uint32_t child : s.children) {
                if (child >= 2 && child <= pageCount && kind[child] == TreePage)
                    linked[size_t(owner[child])] = true;
            }
        }
        // The group must read as a tree in itself: from each page no other page of it points to,
        // every child's keys lie between the separators around its pointer (a child the table
        // owns is checked by the keys on its own page). A damaged key fails here.
        std::vector<bool> pointedTo(group.size(), false), visited(strays.size(), false);
        for (size_t i : group) {
            for (uint32_t child : strays[i].children) {
                if (child >= 2 && child <= pageCount && strayAt[child] >= 0 && child != strays[i].pgno) {
                    auto it = std::find(group.begin(), group.end(), size_t(strayAt[child]));
                    if (it != group.end()) pointedTo[size_t(it - group.begin())] = true;
                }
            }
        }
        bool readsAsTree = true;
        for (size_t g = 0; readsAsTree && g < group.size(); g++) {
            if (!pointedTo[g]) {
                readsAsTree =
                    groupReadsAsTree(strays, strayAt, group[g], Range{kBelowAll, kAboveAll}, 0, &visited);
            }
        }
        // Pages in a loop of pointers have no top: each is checked on its own.
        for (size_t g = 0; readsAsTree && g < group.size(); g++) {
            if (!visited[group[g]]) {
                readsAsTree =
                    groupReadsAsTree(strays, strayAt, group[g], Range{kBelowAll, kAboveAll}, 0, &visited);
            }
        }
        if (!readsAsTree) continue;
        std::sort(keys.begin(), keys.end());
        if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) continue;  // not one tree's
        auto within = [&](const std::vector<Range>& ranges) {
            for (const Range& r : ranges) {
                if (r.holds(keys.front()) && r.holds(keys.back())) return true;
            }
            return false;
        };
        int best = -1, bestStrength = 0;
        bool tie = false;
        // sqlite_master's rows were handed out already: strays go to the other tables only.
        for (int t = 1; t < int(trees.size()); t++) {
            const Tree& tree = trees[size_t(t)];
            // A table of unknown columns has no records to tell its pages by.
            if (tree.nField < 0) continue;
            int strength = linked[size_t(t)] || within(tree.gaps) ? 2 : within(tree.taken) ? 1 : 0;
            // Without the header the free list is unknown, and a freed page of a dropped table
            // looks like a stray: only a damaged tree's own claim takes pages back then.
            if (headerLost && strength < 2) strength = 0;
            if (strength == 0 || strength < bestStrength) continue;
            // No key may be the table's already, and each leaf's keys must lie in one hole
            // between the table's keys: a leaf that straddles rows the table has is not a piece
            // of it (or one of its keys is damaged).
            auto at = [&](int64_t k) {
                return std::lower_bound(tree.rows.begin(), tree.rows.end(), uint32_t(k),
                                        [](const RowRef& r, uint32_t key) { return r.key < key; });
            };
            bool collides = false;
            for (int64_t k : keys) {
                auto it = at(k);
                if (it != tree.rows.end() && it->key == uint32_t(k)) collides = true;
            }
            for (size_t i = 0; !collides && i < group.size(); i++) {
                const Stray& s = strays[group[i]];
                if (s.cells.rightChild == 0 && at(s.keys.front()) != at(s.keys.back())) collides = true;
            }
            bool decodes = !collides;
            for (size_t i = 0; decodes && i < group.size(); i++) {
                const Stray& s = strays[group[i]];
                for (int c = 0; decodes && c < s.cells.nCell; c++) {
                    decodes = readPayload(s.pgno, s.cells.cell[c], -1, &payload) && fitsShape(payload, tree);
                }
            }
            if (!decodes) continue;
            tie = strength == bestStrength;
            if (strength > bestStrength) tie = false;
            best = t;
            bestStrength = strength;
        }
        if (best < 0 || tie) continue;
        uint64_t rows = 0;
        uint32_t first = strays[group.front()].pgno;
        for (size_t i : group) {
            const Stray& s = strays[i];
            kind[s.pgno] = TreePage;
            owner[s.pgno] = best;
            first = std::min(first, s.pgno);
        }
        for (size_t i : group) {
            const Stray& s = strays[i];
            PageRef page;
            if (pager->getPage(s.pgno, &page) != SQLITE_OK) continue;
            for (int c = 0; c < s.cells.nCell; c++) {
                if (!claimOverflow(best, s.pgno, page.data() + s.cells.cell[c])) continue;
                trees[size_t(best)].rows.push_back(
                    RowRef{uint32_t(s.keys[size_t(c)]), s.pgno, s.cells.cell[c]});
                rows++;
            }
        }
        trees[size_t(best)].sorted = false;
        sortRows(best);
        SalvageLoss loss;
        loss.kind = SalvageLoss::PagesTakenBack;
        loss.tree = best;
        loss.pgno = first;
        loss.cells = int(group.size());
        loss.rows = rows;
        lose(std::move(loss));
    }
}

// Whatever is still no one's, in runs of consecutive pages, with the table rows found on them.
void FileRescue::Impl::reportNeverUsed() {
    uint64_t strayRows = 0, strayPages = 0;
    std::vector<SalvageLoss> runs;
    for (uint32_t p = 2; p <= pageCount; p++) {
        if (kind[p] != Unowned) continue;
        uint64_t rows = 0;
        PageRef page;
        // No table's columns are known here: a row counts when its record decodes for the field
        // count it gives itself.
        if (pager->getPage(p, &page) == SQLITE_OK) {
            PageCells cells;
            readCells(page.data(), order, &cells);
            int64_t keys[kMaxCellsPerPage];
            if (cells.nCell > 0 && !cells.broken && tableKeys(page.data(), cells, order, keys)) {
                for (int i = 0; i < cells.nCell; i++) {
                    if (readPayload(p, cells.cell[i], -1, &payload) && recordFits(payload, kOwnFields))
                        rows++;
                }
            }
        }
        if (rows > 0) strayPages++;
        strayRows += rows;
        if (!runs.empty() && runs.back().other + 1 == p) {
            runs.back().other = p;
            runs.back().rows += rows;
        } else {
            SalvageLoss loss;
            loss.kind = SalvageLoss::NeverUsed;
            loss.pgno = p;
            loss.other = p;
            loss.rows = rows;
            runs.push_back(loss);
        }
    }
    if (masterLost) {
        SalvageLoss loss;
        loss.kind = SalvageLoss::MasterLost;
        loss.tree = kMasterTree;
        loss.pgno = kMasterRoot;
        loss.rows = strayRows;
        loss.cells = int(strayPages);
        lose(std::move(loss));
    }
    for (SalvageLoss& run : runs) lose(std::move(run));
}

}  // namespace sqlite2
