/*
** A rescue walk over one b-tree of a damaged SQLite 2.8 file: every entry the file still holds, in
** key order, each at most once, and an account of what could not be read.
**
** The cursors of btree.h give up at the first fault, as the library does: a query over a damaged
** tree stops with SQLITE_CORRUPT. A rescue wants the opposite. This walk checks each page and each
** entry on its own and steps over what fails: a child page that is missing, unreadable, entered
** before or not a tree page loses only the entries below it; a broken cell chain loses the rest of
** its page; an entry whose payload or overflow chain is broken loses that entry alone. Everything
** else of the tree is still returned.
**
** What keeps the walk honest on a file that lies:
**   - No page is entered twice, in this walk or in any walk before it (the claimed pages handed
**     in), so a loop ends and a page shared by two trees yields its entries once.
**   - Keys strictly increase along the walk: an entry that is not above the last one returned is
**     skipped and reported, so no key is ever returned twice.
**   - Nothing is invented: an entry is returned only when its cell lies inside its page and its
**     whole payload was read, across an overflow chain of exactly the pages its size needs.
**   - The depth is bounded (a real tree of the file's size is far shallower), so the pages held
**     by the walk stay few, and memory follows one payload and one path, never the tree's size.
*/
#ifndef QUORVANE_SQLITE2_FILE_SALVAGE_H
#define QUORVANE_SQLITE2_FILE_SALVAGE_H

#ifndef QUORVANE_LAYER_SQLITE2_FILE
#error "salvage.h is inside the engine: only code that links sqlite2_file may include it"
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "pager.h"

namespace sqlite2 {

// One bit per page of the file: the pages a walk entered (tree and overflow pages alike).
class PageBitmap {
public:
    explicit PageBitmap(uint32_t pageCount) : bits_((size_t(pageCount) + 64) / 64, 0) {}
    bool test(uint32_t pgno) const { return (bits_[pgno / 64] >> (pgno % 64)) & 1; }
    void set(uint32_t pgno) { bits_[pgno / 64] |= uint64_t(1) << (pgno % 64); }
    void clear(uint32_t pgno) { bits_[pgno / 64] &= ~(uint64_t(1) << (pgno % 64)); }
    void merge(const PageBitmap& other) {
        for (size_t i = 0; i < bits_.size() && i < other.bits_.size(); i++) bits_[i] |= other.bits_[i];
    }

private:
    std::vector<uint64_t> bits_;
};

// What a rescue walk could not read.
struct SalvageLoss {
    enum Kind {
        PageOutsideFile,  // a child or root page number beyond the file (or 0/1 as a root)
        PageSeenBefore,   // the page was entered already: a loop, or a page of another tree
        PageTooDeep,      // deeper than any tree of this file can be
        PageUnreadable,   // the page could not be read
        PageNotTree,      // a non-root page without a single readable cell
        CellChainBroken,  // the chain of cells leaves the page after `cells` good cells
        PayloadTooLarge,  // an entry claims more bytes than the library ever stores
        OverflowBroken,   // an entry's overflow chain is broken at page `other`
        OutOfOrder,       // an entry whose key is not above the last one returned
    };
    Kind kind = PageOutsideFile;
    uint32_t pgno = 0;     // the page at fault (the page holding the entry for entry losses)
    uint32_t other = 0;    // OverflowBroken: the overflow page where the chain broke
    int cells = 0;         // CellChainBroken: cells read before the break
    std::string keyStart;  // entry losses: the first bytes of the entry's key (up to 4)
    // True when whole pages (and everything below them) are lost rather than one entry.
    bool losesPages() const { return kind <= CellChainBroken; }
};

class SalvageWalk {
public:
    // Walks the tree at root. The pager holds a read lock for the walk's whole life; claimed, when
    // not null, holds the pages earlier walks took, which this one never enters.
    SalvageWalk(Pager* pager, uint32_t root, const PageBitmap* claimed);

    // Moves to the next readable entry and fills in its key and data. False at the end.
    bool next(std::string* key, std::string* data);

    // Everything lost so far. The list keeps the first kMaxLossesKept; count() counts them all.
    static constexpr size_t kMaxLossesKept = 200;
    const std::vector<SalvageLoss>& losses() const { return losses_; }
    uint64_t lossCount() const { return lossCount_; }
    // The pages this walk entered, for the claimed set of the walks after it.
    const PageBitmap& entered() const { return entered_; }

private:
    struct Level {
        PageRef page;
        uint32_t pgno = 0;
        int nCell = 0;
        uint16_t cell[kMaxCellsPerPage] = {};  // offsets in chain order
        uint32_t rightChild = 0;
        int index = 0;           // next cell; nCell = the right child's turn
        bool childDone = false;  // the child before `index` has been walked
    };
    void enter(uint32_t pgno, bool isRoot);
    bool readEntry(const Level& level, int i, std::string* key, std::string* data);
    void lose(SalvageLoss loss);
    bool claimed(uint32_t pgno) const;

    Pager* pager_;
    const PageBitmap* claimed_;
    PageBitmap entered_;
    uint32_t pageCount_;
    std::vector<Level> stack_;
    std::string lastKey_;
    bool haveLastKey_ = false;
    std::string payload_;
    std::vector<SalvageLoss> losses_;
    uint64_t lossCount_ = 0;
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_FILE_SALVAGE_H
