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
** The entries come one at a time, so a level is cut as they come: a page's run is held until the
** entry after its lifted one arrives (only then is it known that the lifted entry is not the last,
** and that the level has more than one page, so its first page is not the root). The lifted
** entries and the page numbers of a level go to spills; once the level is done, the level above is
** cut from them the same way. Pages are numbered as they are written: a level's pages, each
** followed by its overflow pages, come before the pages of the level above.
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

void PageImage::store(uint32_t pgno, const uint8_t* p) { std::memcpy(page(pgno), p, kPageSize); }

uint8_t* PageImage::page(uint32_t pgno) {
    return reinterpret_cast<uint8_t*>(&bytes_[size_t(pgno - 1) * kPageSize]);
}

namespace {

constexpr uint32_t kUsable = kPageSize - kPageHeaderSize;  // cell and free-block bytes of a page

uint32_t entryCellSize(const TreeEntry& e) { return cellSize(uint32_t(e.key.size() + e.data.size())); }

// Writes one entry's cell at offset off of page (the page's bytes), with its payload spilling onto
// overflow pages, allocated and stored here, when it is longer than a cell can hold.
void writeCell(PageSink& sink, uint8_t* page, uint32_t off, const TreeEntry& e, uint32_t leftChild,
               uint16_t next) {
    const ByteOrder& bo = sink.order();
    const uint32_t nKey = uint32_t(e.key.size());
    const uint32_t nData = uint32_t(e.data.size());
    const uint32_t nPayload = nKey + nData;
    uint8_t* c = page + off;
    bo.put32(c, leftChild);
    bo.put16(c + 4, uint16_t(nKey & 0xffff));
    bo.put16(c + 6, next);
    c[8] = uint8_t(nKey >> 16);
    c[9] = uint8_t(nData >> 16);
    bo.put16(c + 10, uint16_t(nData & 0xffff));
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
    copyPayload(c + kCellHeaderSize, 0, local);
    if (nPayload <= kMaxLocalPayload) return;

    // Each overflow page is stored once the next one's number, its link, is known.
    uint8_t ovfl[kPageSize];
    uint8_t* link = c + kOverflowCellSize - 4;
    uint32_t current = 0;
    uint32_t done = local;
    while (done < nPayload) {
        uint32_t pg = sink.allocate();
        bo.put32(link, pg);
        if (current != 0) sink.store(current, ovfl);
        std::memset(ovfl, 0, sizeof ovfl);
        uint32_t n = std::min(kOverflowPayload, nPayload - done);
        copyPayload(ovfl + 4, done, n);
        done += n;
        current = pg;
        link = ovfl;
    }
    sink.store(current, ovfl);
}

}  // namespace

// One level of a tree being cut: the run of the page being filled, and the entry that closed it.
struct TreeWriter::Level {
    PageSink& sink;
    uint32_t root;
    std::unique_ptr<Spill> children;  // page numbers of the level below, in order; null on leaves
    std::unique_ptr<Spill> lifted;    // entries for the level above
    std::unique_ptr<Spill> pages;     // this level's page numbers, for the level above
    std::vector<TreeEntry> run;       // cells of the page being filled
    uint32_t used = 0;                // their cell bytes
    bool closed = false;              // the run is full and `next` is the entry after it
    TreeEntry next;
    uint64_t pagesWritten = 0;
    bool childrenShort = false;  // the spill of the level below ran out or failed

    Level(PageSink& s, uint32_t r, const SpillMaker& make, std::unique_ptr<Spill> below)
        : sink(s), root(r), children(std::move(below)), lifted(make()), pages(make()) {}

    void add(TreeEntry e) {
        if (closed) {
            // e follows the entry that closed the run: the run is a page and that entry is lifted.
            writeRun(false);
            lifted->put(next);
            closed = false;
        }
        uint32_t size = entryCellSize(e);
        if (run.size() < kMaxCellsPerPage && used + size <= kUsable) {
            used += size;
            run.push_back(std::move(e));
        } else {
            next = std::move(e);
            closed = true;
        }
    }

    // Ends the level. True when it is the root: a single page, written on the root page.
    bool finish() {
        if (!closed) {
            bool top = pagesWritten == 0;
            writeRun(top);
            return top;
        }
        // The lifted entry would be the last: it becomes the last page's only cell, and the run's
        // last entry is lifted in its place.
        TreeEntry last = std::move(run.back());
        run.pop_back();
        writeRun(false);
        lifted->put(last);
        run.push_back(std::move(next));
        writeRun(false);
        return false;
    }

    // Writes the run as one page, with its children taken from the level below (one more than its
    // cells), and starts an empty run.
    void writeRun(bool top) {
        const ByteOrder& bo = sink.order();
        uint32_t pg = top ? root : sink.allocate();
        uint8_t page[kPageSize] = {};
        uint32_t off = kPageHeaderSize;
        uint32_t child = 0;
        for (size_t i = 0; i < run.size(); i++) {
            const TreeEntry& e = run[i];
            uint32_t size = entryCellSize(e);
            bool last = i + 1 == run.size();
            child = nextChild();
            writeCell(sink, page, off, e, child, uint16_t(last ? 0 : off + size));
            off += size;
        }
        bo.put32(page, nextChild());
        bo.put16(page + 4, uint16_t(run.empty() ? 0 : kPageHeaderSize));
        if (off < kPageSize) {
            bo.put16(page + 6, uint16_t(off));
            bo.put16(page + off, uint16_t(kPageSize - off));
            bo.put16(page + off + 2, 0);
        }
        sink.store(pg, page);
        if (!top) {
            TreeEntry number;
            number.key.resize(4);
            bo.put32(reinterpret_cast<uint8_t*>(&number.key[0]), pg);
            pages->put(number);
        }
        pagesWritten++;
        run.clear();
        used = 0;
    }

    // The next child page from the level below; 0 on a leaf.
    uint32_t nextChild() {
        if (!children) return 0;
        TreeEntry number;
        if (!children->next(&number) || number.key.size() != 4) {
            childrenShort = true;
            return 0;
        }
        return sink.order().get32(reinterpret_cast<const uint8_t*>(number.key.data()));
    }

    bool spillsFailed() const {
        return childrenShort || lifted->failed() || pages->failed() || (children && children->failed());
    }
};

TreeWriter::TreeWriter(PageSink& sink, uint32_t rootPage, SpillMaker makeSpill)
    : sink_(sink),
      root_(rootPage),
      makeSpill_(std::move(makeSpill)),
      leaves_(new Level(sink, rootPage, makeSpill_, nullptr)) {}

TreeWriter::~TreeWriter() = default;

void TreeWriter::add(TreeEntry entry) { leaves_->add(std::move(entry)); }

bool TreeWriter::finish(std::string* err) {
    std::unique_ptr<Level> level = std::move(leaves_);
    for (;;) {
        bool top = level->finish();
        if (level->spillsFailed()) {
            *err = "a temporary file of the tree layout cannot be written or read back";
            return false;
        }
        if (top) return true;
        std::unique_ptr<Spill> entries = std::move(level->lifted);
        std::unique_ptr<Spill> pages = std::move(level->pages);
        if (!entries->rewind() || !pages->rewind()) {
            *err = "a temporary file of the tree layout cannot be written or read back";
            return false;
        }
        level.reset(new Level(sink_, root_, makeSpill_, std::move(pages)));
        TreeEntry e;
        while (entries->next(&e)) level->add(std::move(e));
        if (entries->failed()) {
            *err = "a temporary file of the tree layout cannot be written or read back";
            return false;
        }
    }
}

void writeTree(PageSink& sink, const std::vector<TreeEntry>& entries, uint32_t rootPage) {
    TreeWriter tree(sink, rootPage, memorySpill);
    for (const TreeEntry& e : entries) tree.add(e);
    std::string err;
    tree.finish(&err);  // spills in memory do not fail
}

}  // namespace sqlite2
