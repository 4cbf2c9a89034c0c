/*
** Read cursors over the b-trees of an SQLite 2.8 file. Every table and index is a classic B-tree
** (entries live in interior pages too) rooted at one page; a cursor walks its entries in key
** order (memcmp of the key bytes, shorter prefix first) and seeks by key.
**
** Every page number, offset, size and chain read from the file is checked: a damaged tree gives
** SQLITE_CORRUPT, never a crash, an endless loop or a read out of bounds. A cursor is used only
** while its pager holds a read lock.
*/
#ifndef QUORVANE_SQLITE2_BTREE_H
#define QUORVANE_SQLITE2_BTREE_H

#include <cstdint>
#include <string>
#include <vector>

#include "sqlite2/pager.h"

namespace sqlite2 {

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

    // The current entry; the whole payload, assembled across overflow pages.
    int key(std::string* out);
    int data(std::string* out);
    // Table trees: the current entry's rowid (its key must be exactly 4 bytes).
    int rowid(int32_t* out);

private:
    struct Level {
        PageRef page;
        std::vector<uint16_t> cells;  // cell offsets in key order
        int index = 0;                // position among cells; cells.size() = the right child
    };
    Pager* pager_;
    uint32_t root_;
    std::vector<Level> stack_;
    bool valid_ = false;
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_BTREE_H
