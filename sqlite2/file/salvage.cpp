// The rescue of salvage.h: the free list, then every tree with its children checked against their
// parents' separator keys, then the pages no one reached, each stepped over when it fails.
#include "salvage.h"

#include <algorithm>
#include <cstring>

#include "result_codes.h"

namespace sqlite2 {

namespace {

// Every interior page has at least two children, so a tree of the file's pages is at most
// log2(pages) + 1 deep; one more level leaves room for a root of a single child.
int maxDepth(uint32_t pageCount) {
    int bits = 0;
    while (pageCount >> bits) bits++;
    return bits + 2;
}

// Table keys as numbers: the 4 key bytes read big-endian keep the memcmp order. Bounds are
// exclusive; these two stand for "no bound".
constexpr int64_t kBelowAll = -1;
constexpr int64_t kAboveAll = int64_t(1) << 32;

// What a page says about itself: its cells in chain order, each inside the page.
struct PageCells {
    int nCell = 0;
    uint16_t cell[kMaxCellsPerPage] = {};
    uint32_t rightChild = 0;
    bool broken = false;  // the chain left the page after nCell good cells
};

void readCells(const uint8_t* d, const ByteOrder& order, PageCells* out) {
    // A repeated offset ends the chain (the chain of a page can hold no offset twice).
    uint64_t seen[kPageSize / 4 / 64] = {};
    uint32_t off = order.get16(d + 4);
    while (off != 0) {
        if (off % 4 != 0 || off < kPageHeaderSize || off + kCellHeaderSize > kPageSize ||
            out->nCell == int(kMaxCellsPerPage) || ((seen[off / 4 / 64] >> (off / 4 % 64)) & 1)) {
            out->broken = true;
            break;
        }
        seen[off / 4 / 64] |= uint64_t(1) << (off / 4 % 64);
        const uint8_t* c = d + off;
        uint32_t nKey = order.get16(c + 4) + (uint32_t(c[8]) << 16);
        uint32_t nData = order.get16(c + 10) + (uint32_t(c[9]) << 16);
        if (off + cellSize(nKey + nData) > kPageSize) {
            out->broken = true;
            break;
        }
        out->cell[out->nCell++] = uint16_t(off);
        off = order.get16(c + 6);
    }
    out->rightChild = order.get32(d);
}

uint32_t keySize(const uint8_t* c, const ByteOrder& order) {
    return order.get16(c + 4) + (uint32_t(c[8]) << 16);
}
uint64_t payloadSize(const uint8_t* c, const ByteOrder& order) {
    return uint64_t(keySize(c, order)) + order.get16(c + 10) + (uint32_t(c[9]) << 16);
}

// A table page's keys: every cell's key is 4 bytes (true), and keys[i] holds each.
bool tableKeys(const uint8_t* d, const PageCells& cells, const ByteOrder& order, int64_t* keys) {
    for (int i = 0; i < cells.nCell; i++) {
        const uint8_t* c = d + cells.cell[i];
        if (keySize(c, order) != 4) return false;
        keys[i] = getBE32(c + kCellHeaderSize);
    }
    return true;
}

std::string keyBytes(int64_t key) {
    uint8_t b[4];
    putBE32(b, uint32_t(key));
    return std::string(reinterpret_cast<const char*>(b), 4);
}

std::string pageText(uint32_t pgno) { return "page " + std::to_string(pgno); }

}  // namespace

int recordFieldCount(const uint8_t* data, uint32_t size) {
    if (size == 0) return 0;
    const uint32_t width = size < 256 ? 1 : size < 65536 ? 2 : 3;
    if (size < width) return -1;
    uint32_t first = 0;
    for (uint32_t i = 0; i < width; i++) first |= uint32_t(data[i]) << (8 * i);
    if (first % width != 0 || first / width < 1) return -1;
    return int(first / width) - 1;
}

bool decodeRescuedRecord(const uint8_t* data, uint32_t size, int nField, std::vector<FieldView>* out) {
    if (nField >= 0 && decodeRecord(data, size, nField, out)) return true;
    int own = recordFieldCount(data, size);
    if (own < 0 || (nField != FileRescue::kOwnFields && own <= nField) || nField < FileRescue::kOwnFields)
        return false;
    if (!decodeRecord(data, size, own, out)) return false;
    if (nField >= 0) out->resize(size_t(nField));
    return true;
}

std::string SalvageLoss::describe() const {
    const std::string page = pageText(pgno);
    std::string rowid = "?";
    if (keyStart.size() == 4) {
        rowid = std::to_string(decodeRowidKey(reinterpret_cast<const uint8_t*>(keyStart.data())));
    }
    const std::string row = "the row of rowid " + rowid + " on " + page;
    switch (kind) {
    case PageOutsideFile: return page + " lies outside the file; the rows it should lead to are lost";
    case PageSeenBefore:
        return page +
               " was reached before (a loop, or a page of another tree); skipped with the rows below it";
    case PageTooDeep:
        return page + " lies deeper than any tree of this file can; skipped with the rows below it";
    case PageUnreadable: return page + " cannot be read; the rows on it and below it are lost";
    case PageNotTree:
        return page + " holds no readable row (overwritten?); the rows on it and below it are lost";
    case CellChainBroken:
        return page + " is damaged after its first " + std::to_string(cells) +
               " rows; the rest of it and the rows below that part are lost";
    case RootNotTree:
        return "the root, " + page +
               ", is neither a tree page nor an empty root (overwritten?); its rows are lost";
    case ChildZero: return "a child pointer of " + page + " is 0; the rows it should lead to are lost";
    case ChildOutOfRange:
        return page +
               " does not hold the keys its parent's pointer to it promises (the pointer is damaged, or the "
               "page was moved); not read as a child there";
    case ChildIsFree:
        return page +
               " is a page of the free list (it holds deleted rows); not read, and the rows the pointer to "
               "it should lead to are lost";
    case ChildIsOtherRoot:
        return page +
               " is the root of another tree; not read as a child, and the rows the pointer to it should "
               "lead to are lost";
    case ChildForeign:
        return page +
               " holds rows whose records do not fit the table's columns (a page of another table?); not "
               "read as this table's there";
    case PayloadTooLarge: return row + " claims more bytes than a row can hold; lost";
    case OverflowBroken:
        return row + ": its overflow chain breaks at page " + std::to_string(other) + "; lost";
    case OutOfOrder:
        return row + " is out of order (a row of that rowid or a later one came before); skipped";
    case RecordDamaged: return row + " does not decode for the table's columns; lost";
    case HeaderLost:
        return "page 1, the file's header, is damaged: the pages were read in the byte order page 2 reads in, "
               "and the free list is unknown (its pages, holding deleted rows, count as never used)";
    case FileCut:
        return "the file ends " + std::to_string(other) + " bytes into " + page +
               " (cut short?); whatever the rest of the file held is lost";
    case FreeListBroken:
        return "the free list is damaged at " + page + "; the free pages after it were not found";
    case NeverUsed: {
        std::string pages =
            other > pgno ? "pages " + std::to_string(pgno) + " to " + std::to_string(other) : page;
        std::string text = pages + (other > pgno ? " are" : " is") +
                           " never used (no tree, overflow chain or free "
                           "list reaches " +
                           (other > pgno ? "them" : "it") + ")";
        if (rows > 0) {
            text += "; " + std::to_string(rows) + " rows on " + (other > pgno ? "them" : "it") +
                    " belong to no table that could take them";
        }
        return text;
    }
    case MasterLost:
        return "sqlite_master's root, page 2, holds no row: the names and columns of every table are lost; the "
               "file's unclaimed pages hold " +
               std::to_string(rows) + " table rows on " + std::to_string(cells) + " pages, not written";
    case PagesTakenBack:
        return std::to_string(cells) + " pages out of place, from " + page + ", hold " +
               std::to_string(rows) + " of its rows, taken back in key order";
    }
    return page;
}

/*
** The state of a rescue. Each page of the file has one owner, decided once: the free list, a
** tree (as one of its tree pages or as an overflow page of one of its entries), or no one.
*/
struct FileRescue::Impl {
    enum PageKind : uint8_t { Unowned, Header, Free, TreePage, Overflow };
    struct RowRef {
        uint32_t key;   // the 4 key bytes, big-endian
        uint32_t pgno;  // the page holding the cell
        uint16_t cell;  // the cell's offset on it
    };
    // An exclusive range of table keys.
    struct Range {
        int64_t lo, hi;
        bool holds(int64_t key) const { return key > lo && key < hi; }
    };
    struct Tree {
        uint32_t root = 0;
        int nField = kIndex;       // or kOwnFields, or a table's column count
        int width = -1;            // the field count of its root's records, once known
        std::vector<RowRef> rows;  // in key order after finish()
        std::vector<Range> gaps;   // key ranges of children it could not take
        std::vector<Range> taken;  // the ranges its non-root pages were taken under
        bool sorted = false;
    };

    Pager* pager = nullptr;
    uint32_t pageCount = 0;
    ByteOrder order;
    std::vector<uint8_t> kind;   // by page number; [0] unused
    std::vector<int32_t> owner;  // the tree of a TreePage or Overflow page
    PageBitmap roots;            // every root addTree() named, and page 2
    std::vector<Tree> trees;
    std::vector<SalvageLoss> losses;
    std::vector<size_t> keptPerTree;  // losses kept, by tree + 1
    uint64_t lossCount = 0;
    bool damaged = false;
    bool masterLost = false;
    bool finished = false;
    bool headerLost = false;
    mutable std::string payload;
    mutable std::vector<FieldView> fields;

    explicit Impl(Pager* p)
        : pager(p), pageCount(p->pageCount()), order(p->byteOrder()), roots(p->pageCount()) {
        kind.assign(size_t(pageCount) + 1, Unowned);
        owner.assign(size_t(pageCount) + 1, -1);
        if (pageCount >= 1) kind[1] = Header;
    }

    void lose(SalvageLoss loss) {
        lossCount++;
        damaged = true;  // pages out of place too: the file is damaged, and may hide more
        size_t slot = size_t(loss.tree + 1);
        if (keptPerTree.size() <= slot) keptPerTree.resize(slot + 1, 0);
        if (keptPerTree[slot] < kMaxLossesKept) {
            keptPerTree[slot]++;
            losses.push_back(std::move(loss));
        }
    }
    void lose(int tree, SalvageLoss::Kind k, uint32_t pgno) {
        SalvageLoss loss;
        loss.kind = k;
        loss.tree = tree;
        loss.pgno = pgno;
        lose(std::move(loss));
    }

    void readFreeList() {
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

    // Claims the overflow chain of the entry at cell c of a page of tree t. False, with the loss
    // reported, when the chain leaves the file, meets a page someone owns or cannot be read.
    bool claimOverflow(int t, uint32_t pgno, const uint8_t* c) {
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

    // The payload of the entry at cell off of page pgno, across its overflow chain, whose pages
    // must all be `tree`'s (or no one's, when tree < 0). False when it cannot be read whole.
    bool readPayload(uint32_t pgno, uint16_t off, int tree, std::string* out) const {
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

    // The record of a table entry's payload (after its 4-byte key) decodes for nField columns.
    bool recordFits(const std::string& entry, int nField) const {
        if (entry.size() < 4) return false;
        return decodeRescuedRecord(reinterpret_cast<const uint8_t*>(entry.data()) + 4,
                                   uint32_t(entry.size() - 4), nField, &fields);
    }

    // What tells a table's pages from another's: its records hold as many fields as it declares,
    // or as its root's records hold (a record may hold more fields than the CREATE text declares,
    // and a table's records then all do). A record of more fields than that is another table's.
    bool fitsShape(const std::string& entry, const Tree& tree) const {
        if (entry.size() < 4) return false;
        const uint8_t* r = reinterpret_cast<const uint8_t*>(entry.data()) + 4;
        uint32_t n = uint32_t(entry.size() - 4);
        return (tree.nField >= 0 && decodeRecord(r, n, tree.nField, &fields)) ||
               (tree.width >= 0 && decodeRecord(r, n, tree.width, &fields));
    }

    // Reads each entry of a table page once, before the page is taken: whether its record decodes
    // for the table (ok) and whether it has the table's shape. A page of another table can hold
    // keys in range; its records tell it apart when that table has other columns. The root, whose
    // records are the table's whatever else is damaged, gives the table's record width: the field
    // count of its first record that decodes.
    void readRecords(Tree& tree, uint32_t pgno, const PageCells& cells, bool isRoot, bool* ok, int* shaped,
                     int* exact) {
        *shaped = 0;
        *exact = 0;
        for (int i = 0; i < cells.nCell; i++) {
            ok[i] = readPayload(pgno, cells.cell[i], -1, &payload) && recordFits(payload, tree.nField);
            if (ok[i] && tree.nField >= 0 &&
                decodeRecord(reinterpret_cast<const uint8_t*>(payload.data()) + 4,
                             uint32_t(payload.size() - 4), tree.nField, &fields))
                ++*exact;
            if (ok[i] && isRoot && tree.width < 0) {
                tree.width = recordFieldCount(reinterpret_cast<const uint8_t*>(payload.data()) + 4,
                                              uint32_t(payload.size() - 4));
            }
            if (ok[i] && fitsShape(payload, tree)) ++*shaped;
        }
    }

    bool declaredElsewhere(int t, int nField) const {
        for (size_t i = 0; i < trees.size(); i++) {
            if (int(i) != t && trees[i].nField == nField) return true;
        }
        return false;
    }

    void gap(int t, int64_t lo, int64_t hi) {
        if (trees[size_t(t)].nField != kIndex) trees[size_t(t)].gaps.push_back(Range{lo, hi});
    }

    // Walks the page pgno of tree t, which must hold keys in (lo, hi) only: the child of a page
    // of the tree, or its root. A refused child is reported and leaves a gap.
    void walk(int t, uint32_t pgno, Range range, int depth) {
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
            bool emptyRoot = !cells.broken && cells.rightChild == 0 &&
                             order.get16(d + 6) == kPageHeaderSize &&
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
            bool fits = fourByteKeys;
            for (int i = 0; fits && i < cells.nCell; i++) {
                fits = range.holds(keys[i]) && (i == 0 || keys[i] > keys[i - 1]);
            }
            if (!fits && !isRoot)
                return refuse(fourByteKeys ? SalvageLoss::ChildOutOfRange : SalvageLoss::PageNotTree);
            // A page of this table may have a damaged record or two, not mostly foreign ones.
            int shaped = 0, exact = 0;
            readRecords(tree, pgno, cells, isRoot, recordOk, &shaped, &exact);
            if (!isRoot && 2 * shaped < cells.nCell) return refuse(SalvageLoss::ChildForeign);
            // A root whose records hold more fields than declared, as many as another table
            // declares, is more likely that table's page put in its place than a table whose
            // records say more than its CREATE text.
            if (isRoot && 2 * exact < cells.nCell && tree.width > tree.nField &&
                declaredElsewhere(t, tree.width)) {
                tree.width = -1;
                return refuse(SalvageLoss::ChildForeign);
            }
            if (!fits) {
                // The root is the table's whatever it holds: keep the entries that rise.
                int64_t last = kBelowAll;
                for (int i = 0; i < cells.nCell; i++) {
                    const uint8_t* c = d + cells.cell[i];
                    if (keySize(c, order) != 4 || keys[i] <= last) {
                        keep[i] = false;
                        SalvageLoss loss;
                        loss.kind = SalvageLoss::OutOfOrder;
                        loss.tree = t;
                        loss.pgno = pgno;
                        loss.keyStart.assign(reinterpret_cast<const char*>(c + kCellHeaderSize),
                                             std::min<uint32_t>(keySize(c, order), 4));
                        lose(std::move(loss));
                    } else {
                        last = keys[i];
                    }
                }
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

    // Takes the entry at cell off of page pgno into tree t: its overflow pages, and for a table
    // its place among the rows, when its record decodes.
    void takeEntry(int t, uint32_t pgno, uint16_t off, const uint8_t* c, bool recordOk) {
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

    void sortRows(int t) {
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

    // A page no one reached that reads as a table page.
    struct Stray {
        uint32_t pgno;
        PageCells cells;
        std::vector<int64_t> keys;
        std::vector<uint32_t> children;  // left child of each cell, then the right child
    };

    // True when the stray i and the strays below it read as a tree whose keys lie in range.
    bool groupReadsAsTree(const std::vector<Stray>& strays, const std::vector<int32_t>& strayAt, size_t i,
                          Range range, int depth, std::vector<bool>* visited) {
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

    void takeStrayPages();
    void reportNeverUsed();
};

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

FileRescue::FileRescue(Pager* pager, uint64_t fileBytes, bool headerIntact) : impl_(new Impl(pager)) {
    Impl& s = *impl_;
    if (fileBytes % kPageSize != 0 && (fileBytes >= kPageSize || headerIntact)) {
        SalvageLoss loss;
        loss.kind = SalvageLoss::FileCut;
        loss.pgno = uint32_t(fileBytes / kPageSize) + 1;
        loss.other = uint32_t(fileBytes % kPageSize);
        s.lose(std::move(loss));
    }
    s.headerLost = pager->headerLost();
    if (s.headerLost) {
        s.lose(SalvageLoss::kNoTree, SalvageLoss::HeaderLost, 1);
    } else {
        s.readFreeList();
    }
    Impl::Tree master;
    master.root = kMasterRoot;
    master.nField = 5;
    s.trees.push_back(master);
    if (s.pageCount >= kMasterRoot) s.roots.set(kMasterRoot);
    // A file of two pages whose page 2 is all zero is the library's empty database.
    if (s.pageCount < kMasterRoot || (s.pageCount == kMasterRoot && pager->isEmpty())) {
        if (s.pageCount == kMasterRoot) s.kind[kMasterRoot] = Impl::TreePage;
        return;
    }
    size_t before = s.losses.size();
    s.walk(kMasterTree, kMasterRoot, Impl::Range{kBelowAll, kAboveAll}, 0);
    for (size_t i = before; i < s.losses.size(); i++) {
        if (s.losses[i].kind == SalvageLoss::RootNotTree) s.masterLost = true;
    }
    if (pager->isEmpty()) s.masterLost = true;
    s.sortRows(kMasterTree);
}

FileRescue::~FileRescue() = default;

int FileRescue::addTree(uint32_t root, int nField) {
    Impl::Tree tree;
    tree.root = root;
    tree.nField = nField;
    impl_->trees.push_back(tree);
    if (root >= 2 && root <= impl_->pageCount) impl_->roots.set(root);
    return int(impl_->trees.size()) - 1;
}

void FileRescue::finish() {
    Impl& s = *impl_;
    if (s.finished) return;
    s.finished = true;
    for (int t = 1; t < int(s.trees.size()); t++) {
        s.walk(t, s.trees[size_t(t)].root, Impl::Range{kBelowAll, kAboveAll}, 0);
    }
    s.takeStrayPages();
    s.reportNeverUsed();
}

bool FileRescue::Rows::next(std::string* key, std::string* data) {
    const Impl& s = *rescue_->impl_;
    if (tree_ < 0 || tree_ >= int(s.trees.size())) return false;
    const Impl::Tree& tree = s.trees[size_t(tree_)];
    while (at_ < tree.rows.size()) {
        const Impl::RowRef& row = tree.rows[at_++];
        if (!s.readPayload(row.pgno, row.cell, tree_, &s.payload) || s.payload.size() < 4) continue;
        key->assign(s.payload, 0, 4);
        data->assign(s.payload, 4, std::string::npos);
        return true;
    }
    return false;
}

uint64_t FileRescue::rowCount(int tree) const {
    if (tree < 0 || tree >= int(impl_->trees.size())) return 0;
    return impl_->trees[size_t(tree)].rows.size();
}

int FileRescue::recordWidth(int tree) const {
    if (tree < 0 || tree >= int(impl_->trees.size())) return -1;
    return impl_->trees[size_t(tree)].width;
}

const std::vector<SalvageLoss>& FileRescue::losses() const { return impl_->losses; }
uint64_t FileRescue::lossCount() const { return impl_->lossCount; }
bool FileRescue::nothingLost() const { return !impl_->damaged; }

}  // namespace sqlite2
