/*
** Bottom-up layout of one SQLite 2.8 b-tree.
**
** The trees are classic B-trees: an interior page holds real entries, and between two neighbouring
** children sits exactly one entry of the parent. So a tree can be built from its sorted entries one
** level at a time. The entries are cut into runs that each fill a page; the single entry between
** two runs is lifted to the level above. The lifted entries are cut the same way, and so on, until
** one run fits on a page: that page is the root. A run of the level above with m entries has the
** m + 1 pages below it as children, in order, the last one as its right child:
**
**     level 1:            [ e3            e7 ]
**                        /        |           \
**     level 0:   [e0 e1 e2]   [e4 e5 e6]   [e8 e9]
**
** Every level is complete, so all leaves lie at one depth. If the greedy cut leaves nothing after
** the last lifted entry, that entry goes back down as the last page's only cell and the entry
** before it is lifted instead; a full page holds at least four cells (four 252-byte cells fill
** it), so the page it was taken from keeps at least three.
**
** Pages are written with their cells in key order from offset 8, each cell 4-aligned, and the
** rest of the page as one free block, so 8 + cells + free space = 1024 holds on every page.
*/
#include "tree_layout.h"

#include <algorithm>
#include <cstring>

namespace sqlite2 {

uint32_t PageImage::allocate() {
    bytes_.resize(bytes_.size() + kPageSize, '\0');
    return pageCount();
}

uint8_t* PageImage::page(uint32_t pgno) {
    return reinterpret_cast<uint8_t*>(&bytes_[size_t(pgno - 1) * kPageSize]);
}

namespace {

constexpr uint32_t kUsable = kPageSize - kPageHeaderSize;  // cell and free-block bytes of a page

// A run of consecutive positions [begin, end) of one level's entry list.
struct Run {
    size_t begin;
    size_t end;
};

// Cuts a level's entries (given by their cell sizes) into runs separated by single lifted entries.
// One run means the level fits on the root.
std::vector<Run> cutLevel(const std::vector<uint32_t>& sizes) {
    std::vector<Run> runs;
    size_t i = 0;
    const size_t n = sizes.size();
    while (i < n) {
        Run run{i, i};
        uint32_t used = 0;
        while (run.end < n && run.end - run.begin < kMaxCellsPerPage && used + sizes[run.end] <= kUsable) {
            used += sizes[run.end];
            run.end++;
        }
        runs.push_back(run);
        if (run.end == n) return runs;
        i = run.end + 1;  // sizes[run.end] is lifted
        if (i == n) {
            // The lifted entry was the last one: give it back as the last page's only cell.
            runs.back().end--;
            runs.push_back(Run{n - 1, n});
            return runs;
        }
    }
    if (runs.empty()) runs.push_back(Run{0, 0});  // an empty tree: one empty root
    return runs;
}

// Writes one entry's cell at offset off of page pg (the page's bytes), with its payload spilling
// onto newly allocated overflow pages when it is longer than a cell can hold.
void writeCell(PageImage& image, uint32_t pg, uint32_t off, const TreeEntry& e, uint32_t leftChild,
               uint16_t next) {
    const ByteOrder& bo = image.order();
    const uint32_t nKey = uint32_t(e.key.size());
    const uint32_t nData = uint32_t(e.data.size());
    const uint32_t nPayload = nKey + nData;
    {
        uint8_t* c = image.page(pg) + off;
        bo.put32(c, leftChild);
        bo.put16(c + 4, uint16_t(nKey & 0xffff));
        bo.put16(c + 6, next);
        c[8] = uint8_t(nKey >> 16);
        c[9] = uint8_t(nData >> 16);
        bo.put16(c + 10, uint16_t(nData & 0xffff));
    }
    // Copies payload bytes [from, from + n) of key || data to dst.
    auto copyPayload = [&](uint8_t* dst, uint32_t from, uint32_t n) {
        if (from < nKey) {
            uint32_t k = std::min(n, nKey - from);
            std::memcpy(dst, e.key.data() + from, k);
            dst += k;
            from += k;
            n -= k;
        }
        if (n > 0) std::memcpy(dst, e.data.data() + (from - nKey), n);
    };
    const uint32_t local = std::min(nPayload, kMaxLocalPayload);
    copyPayload(image.page(pg) + off + kCellHeaderSize, 0, local);
    if (nPayload <= kMaxLocalPayload) return;

    // Allocation may move the image, so page pointers are fetched again after each one.
    uint32_t done = local;
    uint32_t prevPage = pg;
    uint32_t prevLinkOffset = off + kOverflowCellSize - 4;
    while (done < nPayload) {
        uint32_t ovfl = image.allocate();
        bo.put32(image.page(prevPage) + prevLinkOffset, ovfl);
        uint32_t n = std::min(kOverflowPayload, nPayload - done);
        copyPayload(image.page(ovfl) + 4, done, n);
        done += n;
        prevPage = ovfl;
        prevLinkOffset = 0;
    }
}

// Writes page pg with the given entries (by index) and child pages: children[i] is the left child
// of cell i and children.back() the right child; children is empty on a leaf.
void writePage(PageImage& image, uint32_t pg, const std::vector<TreeEntry>& entries,
               const std::vector<uint32_t>& cellEntries, const std::vector<uint32_t>& children) {
    const ByteOrder& bo = image.order();
    uint32_t off = kPageHeaderSize;
    for (size_t i = 0; i < cellEntries.size(); i++) {
        const TreeEntry& e = entries[cellEntries[i]];
        uint32_t size = cellSize(uint32_t(e.key.size() + e.data.size()));
        bool last = i + 1 == cellEntries.size();
        writeCell(image, pg, off, e, children.empty() ? 0 : children[i], uint16_t(last ? 0 : off + size));
        off += size;
    }
    uint8_t* p = image.page(pg);
    bo.put32(p, children.empty() ? 0 : children.back());
    bo.put16(p + 4, uint16_t(cellEntries.empty() ? 0 : kPageHeaderSize));
    if (off < kPageSize) {
        bo.put16(p + 6, uint16_t(off));
        bo.put16(p + off, uint16_t(kPageSize - off));
        bo.put16(p + off + 2, 0);
    } else {
        bo.put16(p + 6, 0);
    }
}

}  // namespace

void writeTree(PageImage& image, const std::vector<TreeEntry>& entries, uint32_t rootPage) {
    // level[h] lists the entries of level h by index into entries; runs[h] is its cut.
    std::vector<std::vector<uint32_t>> levels;
    std::vector<std::vector<Run>> runs;
    std::vector<uint32_t> items(entries.size());
    for (uint32_t i = 0; i < items.size(); i++) items[i] = i;
    for (;;) {
        std::vector<uint32_t> sizes(items.size());
        for (size_t i = 0; i < items.size(); i++) {
            const TreeEntry& e = entries[items[i]];
            sizes[i] = cellSize(uint32_t(e.key.size() + e.data.size()));
        }
        std::vector<Run> cut = cutLevel(sizes);
        std::vector<uint32_t> lifted;
        for (size_t r = 0; r + 1 < cut.size(); r++) lifted.push_back(items[cut[r].end]);
        levels.push_back(std::move(items));
        runs.push_back(std::move(cut));
        if (runs.back().size() == 1) break;
        items = std::move(lifted);
    }

    // Bottom-up, so that every child's page number is known when its parent is written.
    std::vector<uint32_t> below;  // page numbers of the level underneath, one per run
    for (size_t h = 0; h < levels.size(); h++) {
        const bool top = h + 1 == levels.size();
        std::vector<uint32_t> pages;
        for (const Run& run : runs[h]) {
            uint32_t pg = top ? rootPage : image.allocate();
            std::vector<uint32_t> cells(levels[h].begin() + run.begin, levels[h].begin() + run.end);
            std::vector<uint32_t> children;
            if (h > 0) children.assign(below.begin() + run.begin, below.begin() + run.end + 1);
            writePage(image, pg, entries, cells, children);
            pages.push_back(pg);
        }
        below = std::move(pages);
    }
}

}  // namespace sqlite2
