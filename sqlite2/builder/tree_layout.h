/*
** The builder's page layer: a file image assembled in memory, page by page, and the bottom-up
** layout of one b-tree into it. Used only by builder.cpp.
*/
#ifndef QUORVANE_SQLITE2_BUILDER_TREE_LAYOUT_H
#define QUORVANE_SQLITE2_BUILDER_TREE_LAYOUT_H

#ifndef QUORVANE_LAYER_SQLITE2_BUILDER
#error "tree_layout.h is inside the engine: only code that links sqlite2_builder may include it"
#endif

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "format.h"

namespace sqlite2 {

// A database file being assembled. Pages are numbered from 1 and handed out in order; a new page
// is all zero.
class PageImage {
public:
    explicit PageImage(ByteOrder order) : order_(order) {}

    uint32_t allocate();           // appends a page, returns its number
    uint8_t* page(uint32_t pgno);  // 1 <= pgno <= pageCount()
    uint32_t pageCount() const { return uint32_t(bytes_.size() / kPageSize); }
    const ByteOrder& order() const { return order_; }
    std::string takeBytes() { return std::move(bytes_); }  // the finished file; the image is spent

private:
    ByteOrder order_;
    std::string bytes_;
};

// One entry of a tree: the key and the data of a cell. Table entries have a 4-byte rowid key and
// a record; index entries have all their bytes in the key and no data.
struct TreeEntry {
    std::string key;
    std::string data;
};

// Writes a b-tree holding entries, which must be sorted by key (memcmp order, no two equal), with
// its root on rootPage (already allocated, still zero). Other pages, overflow pages included, are
// allocated from image as needed. Every page is filled as far as the 63-cell and 1016-byte limits
// allow; all leaves end up at one depth and every page other than the root holds a cell.
void writeTree(PageImage& image, const std::vector<TreeEntry>& entries, uint32_t rootPage);

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_BUILDER_TREE_LAYOUT_H
