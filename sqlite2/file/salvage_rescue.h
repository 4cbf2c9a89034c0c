/*
** The inside of FileRescue (salvage.h), shared by the files of the rescue: salvage.cpp (the
** interface, and the words for each loss), salvage_walk.cpp (the free list and the walk of each
** tree) and salvage_strays.cpp (the pages no one reached). Nothing outside them includes it.
*/
#ifndef QUORVANE_SQLITE2_FILE_SALVAGE_RESCUE_H
#define QUORVANE_SQLITE2_FILE_SALVAGE_RESCUE_H

#ifndef QUORVANE_LAYER_SQLITE2_FILE
#error "salvage_rescue.h is inside the engine: only code that links sqlite2_file may include it"
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "format.h"
#include "pager.h"
#include "salvage.h"

namespace sqlite2 {
namespace salvage_detail {

// Every interior page has at least two children, so a tree of the file's pages is at most
// log2(pages) + 1 deep; one more level leaves room for a root of a single child.
inline int maxDepth(uint32_t pageCount) {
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

inline void readCells(const uint8_t* d, const ByteOrder& order, PageCells* out) {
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

inline uint32_t keySize(const uint8_t* c, const ByteOrder& order) {
    return order.get16(c + 4) + (uint32_t(c[8]) << 16);
}
inline uint64_t payloadSize(const uint8_t* c, const ByteOrder& order) {
    return uint64_t(keySize(c, order)) + order.get16(c + 10) + (uint32_t(c[9]) << 16);
}

// A table page's keys: every cell's key is 4 bytes (true), and keys[i] holds each.
inline bool tableKeys(const uint8_t* d, const PageCells& cells, const ByteOrder& order, int64_t* keys) {
    for (int i = 0; i < cells.nCell; i++) {
        const uint8_t* c = d + cells.cell[i];
        if (keySize(c, order) != 4) return false;
        keys[i] = getBE32(c + kCellHeaderSize);
    }
    return true;
}

inline std::string keyBytes(int64_t key) {
    uint8_t b[4];
    putBE32(b, uint32_t(key));
    return std::string(reinterpret_cast<const char*>(b), 4);
}

inline std::string pageText(uint32_t pgno) { return "page " + std::to_string(pgno); }

}  // namespace salvage_detail

/*
** The state of a rescue. Each page of the file has one owner, decided once: the free list, a
** tree (as one of its tree pages or as an overflow page of one of its entries), or no one.
*/
struct FileRescue::Impl {
    using PageCells = salvage_detail::PageCells;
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
    bool schemaWhole = true;  // the header and sqlite_master were read without a loss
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

    void readFreeList();

    // Claims the overflow chain of the entry at cell c of a page of tree t. False, with the loss
    // reported, when the chain leaves the file, meets a page someone owns or cannot be read.
    bool claimOverflow(int t, uint32_t pgno, const uint8_t* c);

    // The payload of the entry at cell off of page pgno, across its overflow chain, whose pages
    // must all be `tree`'s (or no one's, when tree < 0). False when it cannot be read whole.
    bool readPayload(uint32_t pgno, uint16_t off, int tree, std::string* out) const;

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
                     int* exact);

    bool declaredElsewhere(int t, int nField) const {
        for (size_t i = 0; i < trees.size(); i++) {
            // A table of unknown columns may be of any width.
            if (int(i) != t && (trees[i].nField == nField || trees[i].nField == kOwnFields)) return true;
        }
        return false;
    }

    void gap(int t, int64_t lo, int64_t hi) {
        if (trees[size_t(t)].nField != kIndex) trees[size_t(t)].gaps.push_back(Range{lo, hi});
    }

    // Walks the page pgno of tree t, which must hold keys in (lo, hi) only: the child of a page
    // of the tree, or its root. A refused child is reported and leaves a gap.
    void walk(int t, uint32_t pgno, Range range, int depth);
    int keepRisingKeys(const uint8_t* d, const PageCells& cells, const int64_t* keys, Range range,
                       bool* keep) const;

    // Takes the entry at cell off of page pgno into tree t: its overflow pages, and for a table
    // its place among the rows, when its record decodes.
    void takeEntry(int t, uint32_t pgno, uint16_t off, const uint8_t* c, bool recordOk);

    void sortRows(int t);

    // A page no one reached that reads as a table page.
    struct Stray {
        uint32_t pgno;
        PageCells cells;
        std::vector<int64_t> keys;
        std::vector<uint32_t> children;  // left child of each cell, then the right child
    };

    // True when the stray i and the strays below it read as a tree whose keys lie in range.
    bool groupReadsAsTree(const std::vector<Stray>& strays, const std::vector<int32_t>& strayAt, size_t i,
                          Range range, int depth, std::vector<bool>* visited);

    void takeStrayPages();
    void reportNeverUsed();
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_FILE_SALVAGE_RESCUE_H
