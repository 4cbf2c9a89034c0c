// The ownership pass of salvage.h: the free list first, then each tree from its root, every child
// checked against its parent's separator keys and taken only when no one owns it.
#include <algorithm>
#include <cstring>

#include "result_codes.h"
#include "salvage_rescue.h"

namespace sqlite2 {

using namespace salvage_detail;

void FileRescue::Impl::readFreeList() {
    PageRef page1;
    if (pageCount < 1 || pager->getPage(1, &page1) != SQLITE_OK) return;
    uint32_t trunk = order.get32(page1.data() + kOffFreeList);
    while (trunk != 0) {
        if (trunk < 2 || trunk > pageCount || kind[trunk] != Unowned) {
            lose(SalvageLoss::kNoTree, SalvageLoss::FreeListBroken, trunk);
            return;
        }
        PageRef page;
        if (pager->getPage(trunk, &page) != SQLITE_OK) {
            lose(SalvageLoss::kNoTree, SalvageLoss::FreeListBroken, trunk);
            return;
        }
        kind[trunk] = Free;
        uint32_t leaves = order.get32(page.data() + 4);
        if (leaves > (kPageSize - 8) / 4) {
            lose(SalvageLoss::kNoTree, SalvageLoss::FreeListBroken, trunk);
            return;
        }
        for (uint32_t i = 0; i < leaves; i++) {
            uint32_t leaf = order.get32(page.data() + 8 + 4 * i);
            if (leaf < 2 || leaf > pageCount || kind[leaf] != Unowned) {
                lose(SalvageLoss::kNoTree, SalvageLoss::FreeListBroken, trunk);
                continue;
            }
            kind[leaf] = Free;
        }
        trunk = order.get32(page.data());
    }
}

bool FileRescue::Impl::claimOverflow(int t, uint32_t pgno, const uint8_t* c) {
    uint64_t total = payloadSize(c, order);
    if (total <= kMaxLocalPayload) return true;
    uint32_t next = order.get32(c + kOverflowCellSize - 4);
    uint32_t pages = overflowPageCount(uint32_t(total));
    for (uint32_t n = 0; n < pages; n++) {
        PageRef page;
        if (next < 2 || next > pageCount || kind[next] != Unowned ||
            pager->getPage(next, &page) != SQLITE_OK) {
            SalvageLoss loss;
            loss.kind = SalvageLoss::OverflowBroken;
            loss.tree = t;
            loss.pgno = pgno;
            loss.other = next;
            loss.keyStart.assign(reinterpret_cast<const char*>(c + kCellHeaderSize),
                                 std::min<uint32_t>(keySize(c, order), 4));
            lose(std::move(loss));
            return false;
        }
        kind[next] = Overflow;
        owner[next] = t;
        next = order.get32(page.data());
    }
    return true;
}

bool FileRescue::Impl::readPayload(uint32_t pgno, uint16_t off, int tree, std::string* out) const {
    PageRef page;
    if (pager->getPage(pgno, &page) != SQLITE_OK) return false;
    const uint8_t* c = page.data() + off;
    uint64_t total = payloadSize(c, order);
    if (total > kMaxPayload) return false;
    uint32_t local = total < kMaxLocalPayload ? uint32_t(total) : kMaxLocalPayload;
    out->assign(reinterpret_cast<const char*>(c + kCellHeaderSize), local);
    if (total <= kMaxLocalPayload) return true;
    uint32_t next = order.get32(c + kOverflowCellSize - 4);
    for (uint32_t n = overflowPageCount(uint32_t(total)); n > 0; n--) {
        PageRef o;
        bool ours = next >= 2 && next <= pageCount &&
                    (tree < 0 ? kind[next] == Unowned : kind[next] == Overflow && owner[next] == tree);
        if (!ours || pager->getPage(next, &o) != SQLITE_OK) return false;
        uint32_t take = uint32_t(std::min<uint64_t>(total - out->size(), kOverflowPayload));
        out->append(reinterpret_cast<const char*>(o.data() + 4), take);
        next = order.get32(o.data());
    }
    return true;
}

void FileRescue::Impl::readRecords(Tree& tree, uint32_t pgno, const PageCells& cells, bool isRoot, bool* ok,
                                   int* shaped, int* exact) {
    *shaped = 0;
    *exact = 0;
    for (int i = 0; i < cells.nCell; i++) {
        ok[i] = readPayload(pgno, cells.cell[i], -1, &payload) && recordFits(payload, tree.nField);
        if (ok[i] && tree.nField >= 0 &&
            decodeRecord(reinterpret_cast<const uint8_t*>(payload.data()) + 4, uint32_t(payload.size() - 4),
                         tree.nField, &fields))
            ++*exact;
        if (ok[i] && isRoot && tree.width < 0) {
            tree.width = recordFieldCount(reinterpret_cast<const uint8_t*>(payload.data()) + 4,
                                          uint32_t(payload.size() - 4));
        }
        if (ok[i] && fitsShape(payload, tree)) ++*shaped;
    }
}

// Marks in keep the longest run of rising 4-byte keys inside range, and returns its length.
int FileRescue::Impl::keepRisingKeys(const uint8_t* d, const PageCells& cells, const int64_t* keys,
                                     Range range, bool* keep) const {
    const int n = cells.nCell;
    int length[kMaxCellsPerPage], before[kMaxCellsPerPage];
    int best = -1;
    for (int i = 0; i < n; i++) {
        keep[i] = false;
        length[i] = 0;
        before[i] = -1;
        if (keySize(d + cells.cell[i], order) != 4 || !range.holds(keys[i])) continue;
        length[i] = 1;
        for (int j = 0; j < i; j++) {
            if (length[j] > 0 && keys[j] < keys[i] && length[j] + 1 > length[i]) {
                length[i] = length[j] + 1;
                before[i] = j;
            }
        }
        if (best < 0 || length[i] > length[best]) best = i;
    }
    int kept = 0;
    for (int i = best; i >= 0; i = before[i]) {
        keep[i] = true;
        kept++;
    }
    return kept;
}

void FileRescue::Impl::walk(int t, uint32_t pgno, Range range, int depth) {
    Tree& tree = trees[size_t(t)];
    const bool isRoot = depth == 0;
    const bool isTable = tree.nField != kIndex;
    auto refuse = [&](SalvageLoss::Kind k) {
        lose(t, k, pgno);
        gap(t, range.lo, range.hi);
    };
    if (pgno < 2 || pgno > pageCount) return refuse(SalvageLoss::PageOutsideFile);
    if (kind[pgno] == Free) return refuse(SalvageLoss::ChildIsFree);
    if (!isRoot && roots.test(pgno) && !(kind[pgno] == TreePage && owner[pgno] == t))
        return refuse(SalvageLoss::ChildIsOtherRoot);
    if (kind[pgno] != Unowned) return refuse(SalvageLoss::PageSeenBefore);
    if (depth >= maxDepth(pageCount)) return refuse(SalvageLoss::PageTooDeep);
    PageRef page;
    if (pager->getPage(pgno, &page) != SQLITE_OK) return refuse(SalvageLoss::PageUnreadable);
    const uint8_t* d = page.data();
    PageCells cells;
    readCells(d, order, &cells);
    if (cells.nCell == 0) {
        if (!isRoot) return refuse(SalvageLoss::PageNotTree);
        // A real empty root: no cells, no child, one free block over the whole page.
        bool emptyRoot = !cells.broken && cells.rightChild == 0 && order.get16(d + 6) == kPageHeaderSize &&
                         order.get16(d + kPageHeaderSize) == kPageSize - kPageHeaderSize;
        if (!emptyRoot) return refuse(SalvageLoss::RootNotTree);
        kind[pgno] = TreePage;
        owner[pgno] = t;
        return;
    }
    // A table page's keys must rise and stay inside the range; a child whose keys do not, or
    // whose records decode for none of the table's columns, is no page of it there.
    int64_t keys[kMaxCellsPerPage] = {};
    bool recordOk[kMaxCellsPerPage] = {};
    bool keep[kMaxCellsPerPage];
    std::fill(keep, keep + kMaxCellsPerPage, true);
    if (isTable) {
        bool fourByteKeys = tableKeys(d, cells, order, keys);
        if (!fourByteKeys && !isRoot) return refuse(SalvageLoss::PageNotTree);
        // The entries kept are the longest rising run of keys inside the range (not necessarily
        // adjacent): a damaged key or two loses its own row, a page whose keys mostly fall
        // outside the range is not this child.
        int kept = keepRisingKeys(d, cells, keys, range, keep);
        if (!isRoot && 2 * kept <= cells.nCell) return refuse(SalvageLoss::ChildOutOfRange);
        // A page of this table may have a damaged record or two, not mostly foreign ones.
        int shaped = 0, exact = 0;
        readRecords(tree, pgno, cells, isRoot, recordOk, &shaped, &exact);
        if (!isRoot && 2 * shaped < cells.nCell) return refuse(SalvageLoss::ChildForeign);
        // A root whose records hold more fields than declared, as many as another table
        // declares, is more likely that table's page put in its place than a table whose
        // records say more than its CREATE text. So is any such root when sqlite_master itself
        // lost something: the table whose page it is may be the one no longer named.
        if (isRoot && 2 * exact < cells.nCell && tree.width > tree.nField &&
            (!schemaWhole || declaredElsewhere(t, tree.width))) {
            tree.width = -1;
            return refuse(SalvageLoss::ChildForeign);
        }
        for (int i = 0; i < cells.nCell; i++) {
            if (keep[i]) continue;
            const uint8_t* c = d + cells.cell[i];
            SalvageLoss loss;
            loss.kind = SalvageLoss::OutOfOrder;
            loss.tree = t;
            loss.pgno = pgno;
            loss.keyStart.assign(reinterpret_cast<const char*>(c + kCellHeaderSize),
                                 std::min<uint32_t>(keySize(c, order), 4));
            lose(std::move(loss));
        }
    }
    kind[pgno] = TreePage;
    owner[pgno] = t;
    if (!isRoot && isTable) tree.taken.push_back(range);
    if (cells.broken) {
        SalvageLoss loss;
        loss.kind = SalvageLoss::CellChainBroken;
        loss.tree = t;
        loss.pgno = pgno;
        loss.cells = cells.nCell;
        lose(std::move(loss));
        gap(t, cells.nCell > 0 && isTable ? keys[cells.nCell - 1] : range.lo, range.hi);
    }
    for (int i = 0; i < cells.nCell; i++) {
        const uint8_t* c = d + cells.cell[i];
        if (!keep[i]) continue;
        takeEntry(t, pgno, cells.cell[i], c, recordOk[i]);
    }
    // Children: cell i's left child holds the keys between cell i-1 and cell i, the right
    // child those above the last cell. On an interior page every pointer is set.
    const bool interior = cells.rightChild != 0;
    for (int i = 0; i <= cells.nCell; i++) {
        if (i == cells.nCell && cells.broken) break;  // the right child belongs to the lost part
        uint32_t child = i < cells.nCell ? order.get32(d + cells.cell[i]) : cells.rightChild;
        Range below{range.lo, range.hi};
        if (isTable) {
            int prev = i - 1;
            while (prev >= 0 && !keep[prev]) prev--;
            if (prev >= 0) below.lo = keys[prev];
            if (i < cells.nCell && keep[i]) below.hi = keys[i];
        }
        if (child == 0) {
            if (interior && i < cells.nCell) {
                lose(t, SalvageLoss::ChildZero, pgno);
                gap(t, below.lo, below.hi);
            }
            continue;
        }
        walk(t, child, below, depth + 1);
    }
}

void FileRescue::Impl::takeEntry(int t, uint32_t pgno, uint16_t off, const uint8_t* c, bool recordOk) {
    Tree& tree = trees[size_t(t)];
    SalvageLoss loss;
    loss.tree = t;
    loss.pgno = pgno;
    loss.keyStart.assign(reinterpret_cast<const char*>(c + kCellHeaderSize),
                         std::min<uint32_t>(keySize(c, order), 4));
    if (payloadSize(c, order) > kMaxPayload) {
        loss.kind = SalvageLoss::PayloadTooLarge;
        return lose(std::move(loss));
    }
    if (!claimOverflow(t, pgno, c) || tree.nField == kIndex) return;
    if (!recordOk) {
        loss.kind = SalvageLoss::RecordDamaged;
        return lose(std::move(loss));
    }
    tree.rows.push_back(RowRef{getBE32(c + kCellHeaderSize), pgno, off});
}

void FileRescue::Impl::sortRows(int t) {
    Tree& tree = trees[size_t(t)];
    if (tree.sorted) return;
    tree.sorted = true;
    std::stable_sort(tree.rows.begin(), tree.rows.end(),
                     [](const RowRef& a, const RowRef& b) { return a.key < b.key; });
    // Keys are unique in a tree; a repeat (a page seen under two names) is kept once.
    std::vector<RowRef> unique;
    unique.reserve(tree.rows.size());
    for (const RowRef& row : tree.rows) {
        if (!unique.empty() && unique.back().key == row.key) {
            SalvageLoss loss;
            loss.kind = SalvageLoss::OutOfOrder;
            loss.tree = t;
            loss.pgno = row.pgno;
            loss.keyStart = keyBytes(row.key);
            lose(std::move(loss));
            continue;
        }
        unique.push_back(row);
    }
    tree.rows.swap(unique);
}

}  // namespace sqlite2
