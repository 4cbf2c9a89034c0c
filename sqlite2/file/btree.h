/*
** Read cursors over the b-trees of an SQLite 2.8 file. Every table and index is a classic B-tree
** (entries live in interior pages too) rooted at one page; a cursor walks its entries in key
** order (memcmp of the key bytes, shorter prefix first) and seeks by key.
**
** Every page number, offset, size and chain read from the file is checked: a damaged tree gives
** SQLITE_CORRUPT, never a crash, an endless loop or a read out of bounds. A cursor is used only
** while its pager holds a read lock.
*/
#ifndef QUORVANE_SQLITE2_FILE_BTREE_H
#define QUORVANE_SQLITE2_FILE_BTREE_H

#ifndef QUORVANE_LAYER_SQLITE2_FILE
#error "btree.h is inside the engine: only code that links sqlite2_file may include it"
#endif

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "pager.h"

namespace sqlite2 {

// The pages one walk has entered. Most walks are short (a point query steps once past the row it
// found), so the first few page numbers are kept in a small list inside the set and cost no
// allocation. Past that the set is a bitmap kept in blocks of 4096 pages, made only for the
// stretches of the file a walk actually enters: its memory follows the pages read, never the page
// numbers a damaged file names (a root page four billion, say).
class PageSet {
public:
    // Adds pgno; false when it was there already.
    bool insert(uint32_t pgno);
    // Empties the set; its blocks are kept for the next walk.
    void clear();

private:
    static constexpr uint32_t kBlockPages = 4096;
    static constexpr size_t kFewPages = 16;
    struct Block {
        uint64_t bits[kBlockPages / 64];
    };
    bool insertBit(uint32_t pgno);

    uint32_t few_[kFewPages];  // the set while it holds no more than kFewPages pages
    size_t nFew_ = 0;
    bool inBlocks_ = false;  // the set has outgrown few_: the blocks hold every page of it
    std::vector<Block> blocks_;
    std::unordered_map<uint32_t, size_t> blockOf_;  // pgno / kBlockPages -> index in blocks_
    uint32_t lastKey_ = 0;                          // the block used last, found without a lookup
    size_t last_ = SIZE_MAX;
};

class BtCursor {
public:
    BtCursor(Pager* pager, uint32_t rootPage);

    // Each returns SQLITE_OK or an error code (SQLITE_CORRUPT, SQLITE_IOERR). *pEof is set when
    // there is no entry to stand on.
    int first(bool* pEof);
    int last(bool* pEof);
    int next(bool* pEof);
    int prev(bool* pEof);

    // Stands on the entry equal to key (*pExact true) or on the smallest entry greater than it
    // (*pExact false); *pEof when every entry is smaller.
    int seek(const void* key, size_t nKey, bool* pExact, bool* pEof);
    // Table trees: stands on the entry of that rowid when there is one (*pFound).
    int seekRowid(int32_t rowid, bool* pFound);
    // Stands nowhere and lets go of the pages of its path.
    void reset();

    // The current entry; the whole payload, assembled across overflow pages.
    int key(std::string* out);
    int data(std::string* out);
    // Table trees: the current entry's rowid (its key must be exactly 4 bytes).
    int rowid(int32_t* out);

    // Sizes of the current entry, without reading its payload.
    int keySize(uint32_t* out);
    int dataSize(uint32_t* out);

private:
    // One page on the path from the root to the current position, parsed and checked.
    struct Level {
        PageRef page;                        // pinned while on the path
        const CellDirectory* dir = nullptr;  // the page's cells, kept with the pinned page
        int nCell = 0;                       // entries in dir
        int index = 0;                       // position among cells; nCell = the right child
        uint32_t rightChild = 0;             // 0 on a leaf
        bool leaf = true;                    // every child pointer is 0

        const uint8_t* cell(int i) const { return page.data() + dir->offset(i); }
    };
    int pushPage(uint32_t pgno);  // checks pgno (once per cached page), then appends a level
    void checkPage(const uint8_t* d, CellDirectory* dir) const;  // fills in dir from the bytes
    int descendTo(int slot);                                     // enters the child at slot of the top level
    int leftmost(bool* pEof);                                    // from the top level down to its first entry
    int rightmost(bool* pEof);                                   // from the top level down to its last entry
    int childAt(const Level& level, int slot, uint32_t* pgno) const;
    int compareKey(const Level& level, int i, const uint8_t* key, size_t nKey, int* cmp);
    int readPayload(const Level& level, int i, uint32_t offset, uint32_t amount, std::string* out);
    int ascend(bool* pEof);          // up to the next ancestor entry after a subtree
    int startWalk(int direction);    // marks the path when a walk begins or turns
    int markVisited(uint32_t pgno);  // SQLITE_CORRUPT when already entered
    bool standing() const;

    Pager* pager_;              // holds the read lock while the cursor is used
    uint32_t root_;             // root page of the tree
    std::vector<Level> stack_;  // root first; the top is the current page
    bool valid_ = false;        // standing on stack_.back()'s cell at index
    int direction_ = 0;         // 1 walking forward, -1 backward, 0 not walking since a seek
    int leafDepth_ = 0;         // depth of the leaves seen so far (0 = none yet)
    PageSet visited_;           // pages entered during the current walk
    std::string scratch_;       // a cell's full key while seeking past overflow
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_FILE_BTREE_H
