/*
** The builder's page layer: where finished pages go (a file image in memory, or a file written
** as the pages are done: page_file.h), and the bottom-up layout of one b-tree into it, fed one
** entry at a time. Used only by the builder.
*/
#ifndef QUORVANE_SQLITE2_BUILDER_TREE_LAYOUT_H
#define QUORVANE_SQLITE2_BUILDER_TREE_LAYOUT_H

#ifndef QUORVANE_LAYER_SQLITE2_BUILDER
#error "tree_layout.h is inside the engine: only code that links sqlite2_builder may include it"
#endif

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "format.h"
#include "spill.h"

namespace sqlite2 {

// Where the pages of a new file go. Pages are numbered from 1 and handed out in order; a page
// handed out is stored exactly once, whole, at any later time (a root page is allocated first and
// stored last). A page never stored reads as all zero.
class PageSink {
public:
    explicit PageSink(ByteOrder order) : order_(order) {}
    virtual ~PageSink() = default;
    virtual uint32_t allocate() = 0;                             // returns the new page's number
    virtual void store(uint32_t pgno, const uint8_t* page) = 0;  // kPageSize bytes
    const ByteOrder& order() const { return order_; }

private:
    ByteOrder order_;
};

// A database file assembled in memory.
class PageImage : public PageSink {
public:
    explicit PageImage(ByteOrder order) : PageSink(order) {}

    uint32_t allocate() override;
    void store(uint32_t pgno, const uint8_t* page) override;
    uint8_t* page(uint32_t pgno);  // 1 <= pgno <= pageCount()
    uint32_t pageCount() const { return uint32_t(bytes_.size() / kPageSize); }
    std::string takeBytes() { return std::move(bytes_); }  // the finished file; the image is spent

private:
    std::string bytes_;
};

// Lays out a b-tree with its root on rootPage (already allocated, not yet stored) from entries
// given by add() in key order (memcmp order, no two equal), then finish(). Other pages, overflow
// pages included, are allocated from the sink as they are filled. Every page is filled as far as
// the 63-cell and 1016-byte limits allow; all leaves end up at one depth and every page other than
// the root holds a cell.
//
// Memory: one page's entries at a time. The entries lifted to the levels above, and the page
// numbers of each level, go to spills from makeSpill, which are read back once the level below is
// complete; so a level's pages are all allocated before those of the level above.
class TreeWriter {
public:
    TreeWriter(PageSink& sink, uint32_t rootPage, SpillMaker makeSpill);
    ~TreeWriter();
    TreeWriter(const TreeWriter&) = delete;
    TreeWriter& operator=(const TreeWriter&) = delete;

    void add(TreeEntry entry);
    // Writes the levels above the leaves and the root. False when a spill could not be written or
    // read back (its message in *err); the tree is then incomplete.
    bool finish(std::string* err);

private:
    struct Level;
    PageSink& sink_;
    uint32_t root_;
    SpillMaker makeSpill_;
    std::unique_ptr<Level> leaves_;
};

// The whole tree of entries, sorted, in one call, with the lifted entries kept in memory.
void writeTree(PageSink& sink, const std::vector<TreeEntry>& entries, uint32_t rootPage);

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_BUILDER_TREE_LAYOUT_H
