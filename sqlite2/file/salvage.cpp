// The rescue walk of salvage.h: an in-order walk with an explicit stack of pages, each checked on
// its own, stepping over whatever fails instead of stopping.
#include "salvage.h"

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

// memcmp order, a shorter prefix first: the order of keys in every tree of the file.
int compareKeys(const std::string& a, const std::string& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0) return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

SalvageWalk::SalvageWalk(Pager* pager, uint32_t root, const PageBitmap* claimed)
    : pager_(pager), claimed_(claimed), entered_(pager->pageCount()), pageCount_(pager->pageCount()) {
    enter(root, true);
}

bool SalvageWalk::claimed(uint32_t pgno) const {
    return entered_.test(pgno) || (claimed_ != nullptr && claimed_->test(pgno));
}

void SalvageWalk::lose(SalvageLoss loss) {
    lossCount_++;
    if (losses_.size() < kMaxLossesKept) losses_.push_back(std::move(loss));
}

// Checks page pgno as a tree page and pushes it. A page that fails is reported and not pushed, so
// the walk goes on with the next entry of the page above.
void SalvageWalk::enter(uint32_t pgno, bool isRoot) {
    SalvageLoss loss;
    loss.kind = SalvageLoss::PageOutsideFile;
    loss.pgno = pgno;
    if (pgno < 2 || pgno > pageCount_) {
        lose(loss);
        return;
    }
    if (claimed(pgno)) {
        loss.kind = SalvageLoss::PageSeenBefore;
        lose(loss);
        return;
    }
    if (int(stack_.size()) >= maxDepth(pageCount_)) {
        loss.kind = SalvageLoss::PageTooDeep;
        lose(loss);
        return;
    }
    Level level;
    level.pgno = pgno;
    if (pager_->getPage(pgno, &level.page) != SQLITE_OK) {
        loss.kind = SalvageLoss::PageUnreadable;
        lose(loss);
        return;
    }
    const uint8_t* d = level.page.data();
    const ByteOrder& order = pager_->byteOrder();
    // The cell chain, each cell checked to lie inside the page; a repeated offset ends it (the
    // chain of a page can hold no offset twice).
    uint64_t seen[kPageSize / 4 / 64] = {};
    uint32_t off = order.get16(d + 4);
    bool broken = false;
    while (off != 0) {
        if (off % 4 != 0 || off < kPageHeaderSize || off + kCellHeaderSize > kPageSize ||
            level.nCell == int(kMaxCellsPerPage) || ((seen[off / 4 / 64] >> (off / 4 % 64)) & 1)) {
            broken = true;
            break;
        }
        seen[off / 4 / 64] |= uint64_t(1) << (off / 4 % 64);
        const uint8_t* c = d + off;
        uint32_t nKey = order.get16(c + 4) + (uint32_t(c[8]) << 16);
        uint32_t nData = order.get16(c + 10) + (uint32_t(c[9]) << 16);
        if (off + cellSize(nKey + nData) > kPageSize) {
            broken = true;
            break;
        }
        level.cell[level.nCell++] = uint16_t(off);
        off = order.get16(c + 6);
    }
    level.rightChild = order.get32(d);
    if (broken) {
        loss.kind = level.nCell == 0 && !isRoot ? SalvageLoss::PageNotTree : SalvageLoss::CellChainBroken;
        loss.cells = level.nCell;
        lose(loss);
        // A page whose very first cell is no cell is no tree page: its child pointers are noise.
        if (level.nCell == 0) return;
    } else if (level.nCell == 0 && !isRoot) {
        // Only a root may be empty; a zeroed or foreign page in the middle of a tree is lost.
        loss.kind = SalvageLoss::PageNotTree;
        lose(loss);
        return;
    }
    // Only a page taken as this tree's is claimed: one refused here (an overflow page or a leaf
    // of another tree, reached through a damaged pointer) is left to the walk it belongs to. A
    // refused page is never pushed, so it cannot start a loop.
    entered_.set(pgno);
    stack_.push_back(std::move(level));
}

bool SalvageWalk::next(std::string* key, std::string* data) {
    while (!stack_.empty()) {
        Level& level = stack_.back();
        if (level.index > level.nCell) {
            stack_.pop_back();
            continue;
        }
        if (!level.childDone) {
            level.childDone = true;
            const ByteOrder& order = pager_->byteOrder();
            uint32_t child = level.index < level.nCell
                                 ? order.get32(level.page.data() + level.cell[level.index])
                                 : level.rightChild;
            if (child != 0) {
                enter(child, false);  // may push: `level` is not used after this
                continue;
            }
        }
        if (level.index == level.nCell) {
            level.index++;
            continue;
        }
        int i = level.index++;
        level.childDone = false;
        if (readEntry(level, i, key, data)) return true;
    }
    return false;
}

// Reads entry i of the level's page whole, following its overflow chain. False, with the loss
// reported, when the entry cannot be read or is out of key order.
bool SalvageWalk::readEntry(const Level& level, int i, std::string* key, std::string* data) {
    const ByteOrder& order = pager_->byteOrder();
    const uint8_t* c = level.page.data() + level.cell[i];
    uint32_t nKey = order.get16(c + 4) + (uint32_t(c[8]) << 16);
    uint32_t nData = order.get16(c + 10) + (uint32_t(c[9]) << 16);
    uint64_t total = uint64_t(nKey) + nData;
    SalvageLoss loss;
    loss.kind = SalvageLoss::PayloadTooLarge;
    loss.pgno = level.pgno;
    loss.keyStart.assign(reinterpret_cast<const char*>(c + kCellHeaderSize), nKey < 4 ? nKey : 4);
    if (total > kMaxPayload) {
        lose(loss);
        return false;
    }
    uint32_t local = total < kMaxLocalPayload ? uint32_t(total) : kMaxLocalPayload;
    payload_.assign(reinterpret_cast<const char*>(c + kCellHeaderSize), local);
    if (total > kMaxLocalPayload) {
        uint32_t pgno = order.get32(c + kOverflowCellSize - 4);
        uint32_t pages = overflowPageCount(uint32_t(total));
        for (uint32_t n = 0; n < pages; n++) {
            PageRef page;
            if (pgno < 2 || pgno > pageCount_ || claimed(pgno) || pager_->getPage(pgno, &page) != SQLITE_OK) {
                loss.kind = SalvageLoss::OverflowBroken;
                loss.other = pgno;
                lose(loss);
                return false;
            }
            entered_.set(pgno);
            uint32_t take = uint32_t(total - payload_.size());
            if (take > kOverflowPayload) take = kOverflowPayload;
            payload_.append(reinterpret_cast<const char*>(page.data() + 4), take);
            pgno = order.get32(page.data());
        }
    }
    key->assign(payload_, 0, nKey);
    if (haveLastKey_ && compareKeys(*key, lastKey_) <= 0) {
        loss.kind = SalvageLoss::OutOfOrder;
        lose(loss);
        return false;
    }
    lastKey_ = *key;
    haveLastKey_ = true;
    data->assign(payload_, nKey, std::string::npos);
    return true;
}

}  // namespace sqlite2
