// The interface of salvage.h: the rescued records, the words for each loss, and the order of the
// rescue's steps (salvage_walk.cpp walks, salvage_strays.cpp accounts for what is left).
#include "salvage.h"

#include <cstring>

#include "os_file.h"
#include "result_codes.h"
#include "salvage_rescue.h"

namespace sqlite2 {

using namespace salvage_detail;

// Both outputs are reset first, so a file that cannot be opened or sized leaves fileBytes at 0 and
// headerIntact false. The header counts as intact only when all sizeof kHeaderString leading bytes
// are read in full and match byte for byte.
void readRescueFacts(const std::string& path, uint64_t* fileBytes, bool* headerIntact) {
    *fileBytes = 0;
    *headerIntact = false;
    std::unique_ptr<OsFile> file;
    if (OsFile::openDatabase(path, &file) != SQLITE_OK || file->size(fileBytes) != SQLITE_OK) return;
    char header[sizeof kHeaderString] = {};
    size_t got = 0;
    *headerIntact = file->read(0, header, sizeof header, &got) == SQLITE_OK && got == sizeof header &&
                    std::memcmp(header, kHeaderString, sizeof header) == 0;
}

// The row is decoded as exactly five fields, in the order type, name, table, root, sql. A null
// text field becomes the empty string, so hasSql is what tells a null sql from an empty one.
bool decodeRescuedMasterRow(const std::string& record, RescuedMasterRow* out) {
    std::vector<FieldView> f;
    if (!decodeRecord(reinterpret_cast<const uint8_t*>(record.data()), uint32_t(record.size()), 5, &f))
        return false;
    auto text = [&](int i) { return f[i].text ? std::string(f[i].text, f[i].size) : std::string(); };
    out->type = text(0);
    out->name = text(1);
    out->table = text(2);
    out->hasSql = f[4].text != nullptr;
    out->sql = text(4);
    int32_t root = 0;
    // The root stays 0 when its field is null, is not an int32 in text, or is 0 or negative.
    out->root = f[3].text && textIsInt32(f[3].text, &root) && root > 0 ? uint32_t(root) : 0;
    return true;
}

// The width of each header offset (1, 2 or 3 bytes, little-endian) follows from the record's total
// size. The first offset, divided by that width, gives the count that is returned minus one. For
// example, a 100-byte record has width 1, and a first byte of 4 gives 3 fields. The result is -1
// when the first offset is not a whole number of entries, or is 0.
int recordFieldCount(const uint8_t* data, uint32_t size) {
    if (size == 0) return 0;
    const uint32_t width = size < 256 ? 1 : size < 65536 ? 2 : 3;
    if (size < width) return -1;
    uint32_t first = 0;
    for (uint32_t i = 0; i < width; i++) first |= uint32_t(data[i]) << (8 * i);
    if (first % width != 0 || first / width < 1) return -1;
    return int(first / width) - 1;
}

// The record is first decoded with the expected count. If that fails, it falls back to the
// record's own count. A record with more fields than nField is decoded in full and then cut back
// to nField. One with as many or fewer is refused. With nField equal to FileRescue::kOwnFields,
// the record's own count is accepted as it is.
bool decodeRescuedRecord(const uint8_t* data, uint32_t size, int nField, std::vector<FieldView>* out) {
    if (nField >= 0 && decodeRecord(data, size, nField, out)) return true;
    int own = recordFieldCount(data, size);
    if (own < 0 || (nField != FileRescue::kOwnFields && own <= nField) || nField < FileRescue::kOwnFields)
        return false;
    if (!decodeRecord(data, size, own, out)) return false;
    // Only a non-negative nField trims the fields decoded past it.
    if (nField >= 0) out->resize(size_t(nField));
    return true;
}

std::string SalvageLoss::describe() const {
    const std::string page = pageText(pgno);
    std::string rowid = "?";
    // The rowid is shown only when keyStart holds exactly four bytes; any other length shows "?".
    if (keyStart.size() == 4) {
        rowid = std::to_string(decodeRowidKey(reinterpret_cast<const uint8_t*>(keyStart.data())));
    }
    const std::string row = "the row of rowid " + rowid + " on " + page;
    switch (kind) {
    case PageOutsideFile: return page + " lies outside the file; the rows it should lead to are lost";
    case PageSeenBefore:
        return page +
               " was reached before (a loop, or a page of another tree); skipped with the rows below it";
    case PageTooDeep:
        return page + " lies deeper than any tree of this file can; skipped with the rows below it";
    case PageUnreadable: return page + " cannot be read; the rows on it and below it are lost";
    case PageNotTree:
        return page + " holds no readable row (overwritten?); the rows on it and below it are lost";
    case CellChainBroken:
        return page + " is damaged after its first " + std::to_string(cells) +
               " rows; the rest of it and the rows below that part are lost";
    case RootNotTree:
        return "the root, " + page +
               ", is neither a tree page nor an empty root (overwritten?); its rows are lost";
    case ChildZero: return "a child pointer of " + page + " is 0; the rows it should lead to are lost";
    case ChildOutOfRange:
        return page +
               " does not hold the keys its parent's pointer to it promises (the pointer is damaged, or the "
               "page was moved); not read as a child there";
    case ChildIsFree:
        return page +
               " is a page of the free list (it holds deleted rows); not read, and the rows the pointer to "
               "it should lead to are lost";
    case ChildIsOtherRoot:
        return page +
               " is the root of another tree; not read as a child, and the rows the pointer to it should "
               "lead to are lost";
    case ChildForeign:
        return page +
               " holds rows whose records do not fit the table's columns (a page of another table?); not "
               "read as this table's there";
    case PayloadTooLarge: return row + " claims more bytes than a row can hold; lost";
    case OverflowBroken:
        return row + ": its overflow chain breaks at page " + std::to_string(other) + "; lost";
    case OutOfOrder:
        return row +
               " is out of order (a row of that rowid or a later one came before, or its key lies outside the range "
               "the page's parent gives it: a damaged key?); skipped";
    case RecordDamaged: return row + " does not decode for the table's columns; lost";
    case HeaderLost:
        return "page 1, the file's header, is damaged: the pages were read in the byte order page 2 reads in, "
               "and the free list is unknown (its pages, holding deleted rows, count as never used)";
    case FileCut:
        return "the file ends " + std::to_string(other) + " bytes into " + page +
               " (cut short?); whatever the rest of the file held is lost";
    case FreeListBroken:
        return "the free list is damaged at " + page + "; the free pages after it were not found";
    // A run is named as a range when other lies past pgno: pgno 7 with other 9 gives "pages 7 to 9
    // are never used". The row count is appended only when it is positive.
    case NeverUsed: {
        std::string pages =
            other > pgno ? "pages " + std::to_string(pgno) + " to " + std::to_string(other) : page;
        std::string text = pages + (other > pgno ? " are" : " is") +
                           " never used (no tree, overflow chain or free "
                           "list reaches " +
                           (other > pgno ? "them" : "it") + ")";
        if (rows > 0) {
            text += "; " + std::to_string(rows) + " rows on " + (other > pgno ? "them" : "it") +
                    " belong to no table that could take them";
        }
        return text;
    }
    case MasterLost:
        return "sqlite_master's root, page 2, holds no row: the names and columns of every table are lost; the "
               "file's unclaimed pages hold " +
               std::to_string(rows) + " table rows on " + std::to_string(cells) + " pages, not written";
    case PagesTakenBack:
        return std::to_string(cells) + " pages out of place, from " + page + ", hold " +
               std::to_string(rows) + " of its rows, taken back in key order";
    }
    // A kind outside the switch yields the bare page text.
    return page;
}

FileRescue::FileRescue(Pager* pager, uint64_t fileBytes, bool headerIntact) : impl_(new Impl(pager)) {
    Impl& s = *impl_;
    // A file whose size is not a whole number of pages is reported as cut. The exception is a file
    // shorter than one page without an intact header. For example, 2500 bytes gives page 3, cut
    // 452 bytes in.
    if (fileBytes % kPageSize != 0 && (fileBytes >= kPageSize || headerIntact)) {
        SalvageLoss loss;
        loss.kind = SalvageLoss::FileCut;
        loss.pgno = uint32_t(fileBytes / kPageSize) + 1;
        loss.other = uint32_t(fileBytes % kPageSize);
        s.lose(std::move(loss));
    }
    s.headerLost = pager->headerLost();
    // Without a header the free list cannot be located, so it is not read at all.
    if (s.headerLost) {
        s.lose(SalvageLoss::kNoTree, SalvageLoss::HeaderLost, 1);
    } else {
        s.readFreeList();
    }
    // The schema tree is always index 0 with five fields, even when there is no page 2 to walk.
    Impl::Tree master;
    master.root = kMasterRoot;
    master.nField = 5;
    s.trees.push_back(master);
    if (s.pageCount >= kMasterRoot) s.roots.set(kMasterRoot);
    // A file of two pages whose page 2 is all zero is the library's empty database.
    if (s.pageCount < kMasterRoot || (s.pageCount == kMasterRoot && pager->isEmpty())) {
        // A two-page empty database still records page 2 as a tree page before the walk is
        // skipped.
        if (s.pageCount == kMasterRoot) s.kind[kMasterRoot] = Impl::TreePage;
        return;
    }
    // Only losses added by this walk are checked for RootNotTree, so an earlier FileCut or
    // HeaderLost does not mark the schema as lost.
    size_t before = s.losses.size();
    s.walk(kMasterTree, kMasterRoot, Impl::Range{kBelowAll, kAboveAll}, 0);
    for (size_t i = before; i < s.losses.size(); i++) {
        if (s.losses[i].kind == SalvageLoss::RootNotTree) s.masterLost = true;
    }
    // isEmpty() also covers a longer file whose page 2 is all zero.
    if (pager->isEmpty()) s.masterLost = true;
    s.sortRows(kMasterTree);
    // lossCount here already includes a cut file or a lost header, and either one makes the schema
    // incomplete.
    s.schemaWhole = s.lossCount == 0;
}

FileRescue::~FileRescue() = default;

// The tree is always appended and its index returned; index 0 is the schema, so the first added
// tree gets 1. Only a root within 2..pageCount is marked in roots.
int FileRescue::addTree(uint32_t root, int nField) {
    Impl::Tree tree;
    tree.root = root;
    tree.nField = nField;
    impl_->trees.push_back(tree);
    if (root >= 2 && root <= impl_->pageCount) impl_->roots.set(root);
    return int(impl_->trees.size()) - 1;
}

// Repeated calls do nothing. Tree 0 was walked in the constructor, so the walk starts at 1. Stray
// pages are taken, and never-used pages reported, only after every added tree has been walked.
void FileRescue::finish() {
    Impl& s = *impl_;
    if (s.finished) return;
    s.finished = true;
    for (int t = 1; t < int(s.trees.size()); t++) {
        s.walk(t, s.trees[size_t(t)].root, Impl::Range{kBelowAll, kAboveAll}, 0);
    }
    s.takeStrayPages();
    s.reportNeverUsed();
}

// at_ advances past every row, including rows whose payload cannot be read or is shorter than the
// 4-byte key. Those rows are silently skipped. The key is the first four bytes and the data is the
// rest.
bool FileRescue::Rows::next(std::string* key, std::string* data) {
    const Impl& s = *rescue_->impl_;
    if (tree_ < 0 || tree_ >= int(s.trees.size())) return false;
    const Impl::Tree& tree = s.trees[size_t(tree_)];
    while (at_ < tree.rows.size()) {
        const Impl::RowRef& row = tree.rows[at_++];
        if (!s.readPayload(row.pgno, row.cell, tree_, &s.payload) || s.payload.size() < 4) continue;
        key->assign(s.payload, 0, 4);
        data->assign(s.payload, 4, std::string::npos);
        return true;
    }
    return false;
}

// This counts every row found by the walk, including ones next() may later skip as unreadable.
uint64_t FileRescue::rowCount(int tree) const {
    if (tree < 0 || tree >= int(impl_->trees.size())) return 0;
    return impl_->trees[size_t(tree)].rows.size();
}

// An index outside the trees gives -1.
int FileRescue::recordWidth(int tree) const {
    if (tree < 0 || tree >= int(impl_->trees.size())) return -1;
    return impl_->trees[size_t(tree)].width;
}

const std::vector<SalvageLoss>& FileRescue::losses() const { return impl_->losses; }
uint64_t FileRescue::lossCount() const { return impl_->lossCount; }
// This reads the damaged flag rather than lossCount.
bool FileRescue::nothingLost() const { return !impl_->damaged; }

}  // namespace sqlite2
