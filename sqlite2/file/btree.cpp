/*
** Read cursors over the b-trees of an SQLite 2.8 database file.
**
** Each table and each index is a classic B-tree (Knuth, The Art of Computer Programming, Volume
** 3, section 6.2.4): unlike a B+tree, interior pages hold real entries, and every entry appears
** exactly once in the tree. A page looks like this, in key order:
**
**      Ptr(0) | Cell(0) | Ptr(1) | Cell(1) | ... | Cell(N-1) | Ptr(N)
**
** where Ptr(i) is the left child of Cell(i) (keys smaller than Cell(i)'s key) and Ptr(N) is the
** page header's right child. On a leaf every Ptr is 0. Cells are not stored in key order on the
** page: a chain of next-cell offsets links them, starting at the page header. A cell's payload
** is its key followed by its data; beyond 236 bytes the payload continues on a chain of overflow
** pages of 1020 payload bytes each.
**
** The cursor keeps the path from the root to its position as a stack of parsed pages. On an
** interior level, index is the child slot the path goes through; on the top level it is the
** current cell. In-order walking: after a cell on an interior page comes the leftmost entry of
** the child after it; after the last cell of a leaf comes the first ancestor whose slot still has
** a cell to its right.
**
** Nothing read from the file is trusted. Every page is checked before it is used (cell offsets,
** sizes, the next-cell and free-block chains, the space accounting, leaf/interior consistency),
** a path may not hold a page twice nor grow deeper than the file's page count allows, all leaves
** must sit at one depth, a walk may enter each page only once, and an overflow chain must have
** exactly the length its payload needs and end there. Anything else is SQLITE_CORRUPT.
**
** The checks of a page alone are made once per cached page: their result and the cells in key
** order are kept with the page in the pager's cache (CellDirectory), so the next descent through
** it only reads them. The cache is emptied at every new read lock, so a directory is never used
** beyond the lock under which its bytes were read. The checks that depend on the path (depth,
** loops, the root's exceptions) are made at every push.
*/
#include "btree.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "result_codes.h"

namespace sqlite2 {

namespace {

// Field offsets inside a cell.
constexpr uint32_t kCellLeft = 0;
constexpr uint32_t kCellKeyLow = 4;
constexpr uint32_t kCellNext = 6;
constexpr uint32_t kCellKeyHigh = 8;
constexpr uint32_t kCellDataHigh = 9;
constexpr uint32_t kCellDataLow = 10;
constexpr uint32_t kCellOverflow = kCellHeaderSize + kMaxLocalPayload;  // 248

struct CellSizes {
    uint32_t key;   // key bytes
    uint32_t data;  // data bytes
};

CellSizes cellSizes(const ByteOrder& o, const uint8_t* cell) {
    CellSizes s;
    s.key = o.get16(cell + kCellKeyLow) + (uint32_t(cell[kCellKeyHigh]) << 16);
    s.data = o.get16(cell + kCellDataLow) + (uint32_t(cell[kCellDataHigh]) << 16);
    return s;
}

}  // namespace

BtCursor::BtCursor(Pager* pager, uint32_t rootPage) : pager_(pager), root_(rootPage) { stack_.reserve(8); }

bool BtCursor::standing() const {
    return valid_ && !stack_.empty() && stack_.back().index < stack_.back().nCell;
}

// The checks that depend on the page alone, made once per cached page: the next-cell chain (each
// offset aligned, inside the page and met once), the cell sizes, the free-block chain, the space
// accounting and whether leaf and interior cells are mixed.
void BtCursor::checkPage(const uint8_t* d, CellDirectory* dir) const {
    const ByteOrder& o = pager_->byteOrder();
    dir->state = CellDirectory::Malformed;
    dir->nCell = 0;
    dir->rightChild = o.get32(d);
    dir->leaf = dir->rightChild == 0;
    uint32_t used = kPageHeaderSize;
    bool anyChild = false, anyLeafCell = false;
    uint64_t seen[kPageSize / 4 / 64] = {};  // cell offsets already on the chain
    for (uint32_t off = o.get16(d + 4); off != 0;) {
        if (dir->nCell >= kMaxCellsPerPage) return;
        if (off % 4 != 0 || off < kPageHeaderSize || off > kPageSize - 16) return;
        uint32_t slot = off / 4;
        if (seen[slot / 64] & (uint64_t(1) << (slot % 64))) return;
        seen[slot / 64] |= uint64_t(1) << (slot % 64);
        const uint8_t* cell = d + off;
        CellSizes sz = cellSizes(o, cell);
        uint32_t payload = sz.key + sz.data;
        if (payload > kMaxPayload) return;
        uint32_t size = cellSize(payload);
        if (off + size > kPageSize) return;
        if (o.get32(cell + kCellLeft) != 0) {
            anyChild = true;
        } else {
            anyLeafCell = true;
        }
        dir->cell[dir->nCell++] = uint8_t(slot);
        used += size;
        off = o.get16(cell + kCellNext);
    }
    uint32_t prevFree = 0;
    for (uint32_t off = o.get16(d + 6); off != 0;) {
        if (off < kPageHeaderSize || off > kPageSize - 4 || off <= prevFree) return;
        uint32_t size = o.get16(d + off);
        if (size < 4 || off + size > kPageSize) return;
        used += size;
        if (used > kPageSize) return;
        prevFree = off;
        off = o.get16(d + off + 2);
    }
    if (dir->leaf ? anyChild : anyLeafCell) return;
    dir->spaceOk = used == kPageSize;
    dir->allZero = !dir->spaceOk && std::all_of(d, d + kPageSize, [](uint8_t b) { return b == 0; });
    dir->state = CellDirectory::Valid;
}

int BtCursor::pushPage(uint32_t pgno) {
    if (pgno < 2) return SQLITE_CORRUPT;  // page 1 holds the file header, never a tree
    // Interior pages other than the root have two children at least, so a deeper path than
    // the page count allows can only come from a loop.
    uint32_t maxLevels = 2;
    for (uint32_t n = pager_->pageCount(); n > 1; n >>= 1) maxLevels++;
    if (stack_.size() >= maxLevels) return SQLITE_CORRUPT;
    for (const Level& l : stack_)
        if (l.page.pgno() == pgno) return SQLITE_CORRUPT;

    Level level;
    int rc = pager_->getPage(pgno, &level.page);
    if (rc != SQLITE_OK) return rc;
    CellDirectory* dir = level.page.directory();
    if (dir->state == CellDirectory::Unchecked) checkPage(level.page.data(), dir);
    if (dir->state != CellDirectory::Valid) return SQLITE_CORRUPT;
    const bool isRoot = stack_.empty();
    // The one exception to the accounting: an all-zero root, an empty table never written.
    if (!dir->spaceOk && !(isRoot && dir->allZero)) return SQLITE_CORRUPT;
    if (!isRoot && dir->nCell == 0) return SQLITE_CORRUPT;
    level.dir = dir;
    level.nCell = dir->nCell;
    level.rightChild = dir->rightChild;
    level.leaf = dir->leaf;
    if (level.leaf) {
        int depth = int(stack_.size()) + 1;
        if (leafDepth_ == 0) leafDepth_ = depth;
        if (depth != leafDepth_) return SQLITE_CORRUPT;
    }
    stack_.push_back(std::move(level));
    return SQLITE_OK;
}

int BtCursor::childAt(const Level& level, int slot, uint32_t* pgno) const {
    if (level.leaf) return SQLITE_CORRUPT;
    if (slot < level.nCell) {
        *pgno = pager_->byteOrder().get32(level.cell(slot) + kCellLeft);
    } else {
        *pgno = level.rightChild;
    }
    return SQLITE_OK;
}

bool PageSet::insert(uint32_t pgno) {
    if (!inBlocks_) {
        for (size_t i = 0; i < nFew_; i++) {
            if (few_[i] == pgno) return false;
        }
        if (nFew_ < kFewPages) {
            few_[nFew_++] = pgno;
            return true;
        }
        inBlocks_ = true;
        for (size_t i = 0; i < nFew_; i++) insertBit(few_[i]);
    }
    return insertBit(pgno);
}

bool PageSet::insertBit(uint32_t pgno) {
    const uint32_t key = pgno / kBlockPages;
    if (last_ == SIZE_MAX || key != lastKey_) {
        auto found = blockOf_.find(key);
        if (found == blockOf_.end()) {
            found = blockOf_.emplace(key, blocks_.size()).first;
            blocks_.push_back(Block());
            std::fill(std::begin(blocks_.back().bits), std::end(blocks_.back().bits), 0);
        }
        last_ = found->second;
        lastKey_ = key;
    }
    uint64_t& word = blocks_[last_].bits[(pgno % kBlockPages) / 64];
    const uint64_t bit = uint64_t(1) << (pgno % 64);
    if (word & bit) return false;
    word |= bit;
    return true;
}

void PageSet::clear() {
    nFew_ = 0;
    if (!inBlocks_) return;
    inBlocks_ = false;
    for (Block& b : blocks_) std::fill(std::begin(b.bits), std::end(b.bits), 0);
}

int BtCursor::markVisited(uint32_t pgno) { return visited_.insert(pgno) ? SQLITE_OK : SQLITE_CORRUPT; }

int BtCursor::startWalk(int direction) {
    if (direction_ == direction) return SQLITE_OK;
    direction_ = direction;
    visited_.clear();
    for (const Level& l : stack_) {
        int rc = markVisited(l.page.pgno());
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

int BtCursor::descendTo(int slot) {
    Level& top = stack_.back();
    top.index = slot;
    uint32_t child;
    int rc = childAt(top, slot, &child);
    if (rc == SQLITE_OK) rc = pushPage(child);
    if (rc == SQLITE_OK && direction_ != 0) rc = markVisited(child);
    return rc;
}

int BtCursor::leftmost(bool* pEof) {
    for (;;) {
        Level& top = stack_.back();
        if (top.leaf) {
            top.index = 0;
            valid_ = top.nCell > 0;  // only an empty root has no cell
            *pEof = !valid_;
            return SQLITE_OK;
        }
        int rc = descendTo(0);
        if (rc != SQLITE_OK) return rc;
    }
}

int BtCursor::rightmost(bool* pEof) {
    for (;;) {
        Level& top = stack_.back();
        if (top.leaf) {
            top.index = top.nCell - 1;
            valid_ = top.nCell > 0;
            *pEof = !valid_;
            return SQLITE_OK;
        }
        int rc = descendTo(top.nCell);
        if (rc != SQLITE_OK) return rc;
    }
}

int BtCursor::ascend(bool* pEof) {
    for (;;) {
        stack_.pop_back();
        if (stack_.empty()) {
            valid_ = false;
            *pEof = true;
            return SQLITE_OK;
        }
        if (stack_.back().index < stack_.back().nCell) {
            valid_ = true;
            *pEof = false;
            return SQLITE_OK;
        }
    }
}

int BtCursor::first(bool* pEof) {
    *pEof = true;
    stack_.clear();
    valid_ = false;
    leafDepth_ = 0;
    direction_ = 1;
    visited_.clear();
    int rc = pushPage(root_);
    if (rc == SQLITE_OK) rc = markVisited(root_);
    if (rc == SQLITE_OK) rc = leftmost(pEof);
    if (rc != SQLITE_OK) valid_ = false;
    return rc;
}

int BtCursor::last(bool* pEof) {
    *pEof = true;
    stack_.clear();
    valid_ = false;
    leafDepth_ = 0;
    direction_ = -1;
    visited_.clear();
    int rc = pushPage(root_);
    if (rc == SQLITE_OK) rc = markVisited(root_);
    if (rc == SQLITE_OK) rc = rightmost(pEof);
    if (rc != SQLITE_OK) valid_ = false;
    return rc;
}

int BtCursor::next(bool* pEof) {
    *pEof = true;
    if (!standing()) return SQLITE_OK;
    int rc = startWalk(1);
    if (rc != SQLITE_OK) return rc;
    Level& top = stack_.back();
    if (!top.leaf) {
        rc = descendTo(top.index + 1);
        if (rc == SQLITE_OK) rc = leftmost(pEof);
    } else if (top.index + 1 < top.nCell) {
        top.index++;
        *pEof = false;
    } else {
        rc = ascend(pEof);
    }
    if (rc != SQLITE_OK) valid_ = false;
    return rc;
}

int BtCursor::prev(bool* pEof) {
    *pEof = true;
    if (!standing()) return SQLITE_OK;
    int rc = startWalk(-1);
    if (rc != SQLITE_OK) return rc;
    Level& top = stack_.back();
    if (!top.leaf) {
        rc = descendTo(top.index);
        if (rc == SQLITE_OK) rc = rightmost(pEof);
        if (rc != SQLITE_OK) valid_ = false;
        return rc;
    }
    if (top.index > 0) {
        top.index--;
        *pEof = false;
        return SQLITE_OK;
    }
    for (;;) {
        stack_.pop_back();
        if (stack_.empty()) {
            valid_ = false;
            return SQLITE_OK;
        }
        Level& parent = stack_.back();
        if (parent.index > 0) {
            parent.index--;
            valid_ = true;
            *pEof = false;
            return SQLITE_OK;
        }
    }
}

int BtCursor::compareKey(const Level& level, int i, const uint8_t* key, size_t nKey, int* cmp) {
    const uint8_t* cell = level.cell(i);
    CellSizes sz = cellSizes(pager_->byteOrder(), cell);
    const uint8_t* local = cell + kCellHeaderSize;
    size_t nLocal = std::min<size_t>(sz.key, kMaxLocalPayload);
    size_t n = std::min(nLocal, nKey);
    int c = n ? std::memcmp(local, key, n) : 0;
    if (c == 0 && sz.key > kMaxLocalPayload && nKey > kMaxLocalPayload) {
        // Both keys go on past the local bytes: compare the whole key from the overflow chain.
        int rc = readPayload(level, i, 0, sz.key, &scratch_);
        if (rc != SQLITE_OK) return rc;
        n = std::min(scratch_.size(), nKey);
        c = std::memcmp(scratch_.data(), key, n);
    }
    if (c == 0) c = sz.key < nKey ? -1 : sz.key > nKey ? 1 : 0;
    *cmp = c;
    return SQLITE_OK;
}

int BtCursor::seek(const void* keyBytes, size_t nKey, bool* pExact, bool* pEof) {
    const uint8_t* key = static_cast<const uint8_t*>(keyBytes);
    *pExact = false;
    *pEof = true;
    stack_.clear();
    valid_ = false;
    leafDepth_ = 0;
    direction_ = 0;
    int rc = pushPage(root_);
    while (rc == SQLITE_OK) {
        Level& top = stack_.back();
        int lo = 0, hi = top.nCell;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            int c;
            rc = compareKey(top, mid, key, nKey, &c);
            if (rc != SQLITE_OK) return rc;
            if (c == 0) {
                top.index = mid;
                valid_ = true;
                *pExact = true;
                *pEof = false;
                return SQLITE_OK;
            }
            if (c < 0) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        if (top.leaf) {
            top.index = lo;
            if (lo < top.nCell) {
                valid_ = true;
                *pEof = false;
                return SQLITE_OK;
            }
            return ascend(pEof);
        }
        rc = descendTo(lo);
    }
    valid_ = false;
    return rc;
}

void BtCursor::reset() {
    stack_.clear();
    valid_ = false;
    direction_ = 0;
}

int BtCursor::seekRowid(int32_t rowid, bool* pFound) {
    uint8_t key[4];
    encodeRowidKey(rowid, key);
    bool eof;
    return seek(key, sizeof key, pFound, &eof);
}

int BtCursor::readPayload(const Level& level, int i, uint32_t offset, uint32_t amount, std::string* out) {
    const ByteOrder& o = pager_->byteOrder();
    const uint8_t* cell = level.cell(i);
    CellSizes sz = cellSizes(o, cell);
    const uint32_t payload = sz.key + sz.data;  // checked against kMaxPayload when parsed
    out->clear();
    if (amount == 0) return SQLITE_OK;
    if (offset > payload || amount > payload - offset) return SQLITE_CORRUPT;
    // A payload needing more overflow pages than the file has cannot be there: nothing is
    // allocated for what a cell only claims.
    const uint32_t pages = overflowPageCount(payload);
    if (pages >= pager_->pageCount()) return SQLITE_CORRUPT;
    out->resize(amount);
    char* dst = &(*out)[0];
    uint32_t done = 0;
    const uint32_t local = std::min(payload, kMaxLocalPayload);
    if (offset < local) {
        done = std::min(amount, local - offset);
        std::memcpy(dst, cell + kCellHeaderSize + offset, done);
    }
    // The chain has exactly the pages the payload needs and the last one ends it; with that
    // length fixed in advance, a chain that loops back can neither hang us nor pass the check.
    uint32_t pgno = payload > kMaxLocalPayload ? o.get32(cell + kCellOverflow) : 0;
    for (uint32_t k = 0; k < pages && done < amount; k++) {
        if (pgno < 2) return SQLITE_CORRUPT;
        PageRef page;
        int rc = pager_->getPage(pgno, &page);
        if (rc != SQLITE_OK) return rc;
        uint32_t next = o.get32(page.data());
        if ((k + 1 == pages) != (next == 0)) return SQLITE_CORRUPT;
        uint32_t pageStart = kMaxLocalPayload + k * kOverflowPayload;
        uint32_t pageEnd = std::min(pageStart + kOverflowPayload, payload);
        uint32_t at = offset + done;
        if (at < pageEnd) {
            uint32_t n = std::min(amount - done, pageEnd - at);
            std::memcpy(dst + done, page.data() + 4 + (at - pageStart), n);
            done += n;
        }
        pgno = next;
    }
    return done == amount ? SQLITE_OK : SQLITE_CORRUPT;
}

int BtCursor::key(std::string* out) {
    out->clear();
    if (!standing()) return SQLITE_MISUSE;
    const Level& top = stack_.back();
    CellSizes sz = cellSizes(pager_->byteOrder(), top.cell(top.index));
    return readPayload(top, top.index, 0, sz.key, out);
}

int BtCursor::data(std::string* out) {
    out->clear();
    if (!standing()) return SQLITE_MISUSE;
    const Level& top = stack_.back();
    CellSizes sz = cellSizes(pager_->byteOrder(), top.cell(top.index));
    return readPayload(top, top.index, sz.key, sz.data, out);
}

int BtCursor::keySize(uint32_t* out) {
    if (!standing()) return SQLITE_MISUSE;
    const Level& top = stack_.back();
    *out = cellSizes(pager_->byteOrder(), top.cell(top.index)).key;
    return SQLITE_OK;
}

int BtCursor::dataSize(uint32_t* out) {
    if (!standing()) return SQLITE_MISUSE;
    const Level& top = stack_.back();
    *out = cellSizes(pager_->byteOrder(), top.cell(top.index)).data;
    return SQLITE_OK;
}

int BtCursor::rowid(int32_t* out) {
    if (!standing()) return SQLITE_MISUSE;
    const Level& top = stack_.back();
    const uint8_t* cell = top.cell(top.index);
    if (cellSizes(pager_->byteOrder(), cell).key != 4) return SQLITE_CORRUPT;
    *out = decodeRowidKey(cell + kCellHeaderSize);
    return SQLITE_OK;
}

}  // namespace sqlite2
