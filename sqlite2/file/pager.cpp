/*
** The pager: numbered 1024-byte pages of one SQLite 2.8 database file, read-only, cached, and
** consistent while a read lock is held.
**
** Lock states. A pager is either UNLOCKED (readLocks == 0) or READING (readLocks > 0). The
** first beginRead() moves UNLOCKED -> READING: it takes the OS read lock (os_file.h), then
** starts a new snapshot; every further beginRead() only counts. The last endRead() moves back
** to UNLOCKED and drops the OS lock. Pages are only read from the file while READING, because
** only then can no writer be changing them.
**
** The cache rule: a snapshot lasts exactly one read lock. Whatever was read from the file, and
** whatever was built from those bytes, is known to be the file's content only for as long as the
** lock it was read under is held; the moment the lock is let go a writer may change any page.
** A 2.8 database has no change counter to tell afterwards whether one did: a change in place
** leaves the size and page 1 as they were, and a modification time may be coarse (2 s on FAT) or
** not be updated until the writer closes its handle, which the study program never does. So
** every UNLOCKED -> READING move (startSnapshot) empties the cache and advances generation(), as
** the library frees its cache whenever it lets go of its lock. Layers above keep what they build
** from pages (in-memory indices, and any later per-page or per-statement caches) only while
** generation() has not moved; the parsed schema is the one exception, because its own witness,
** the schema cookie on page 1, is read again under every new lock. Within one lock nothing can
** change, so a caller that keeps the lock (the export does, for its whole walk) keeps every cache.
**
** Hot journals. A writer that crashed leaves "<full path>-journal" behind while the database may
** hold half-written pages. The library would play the journal back (writing the file); we must
** never write, so we do the same in memory: the journal's valid records become an index from
** page number to journal offset, those pages are read from the journal instead of the database,
** and the database is as long as the journal's header says it was before the transaction. The
** playback rules are the library's: the header count (or the file's length when the count is
** 0xFFFFFFFF), a zero page number or a wrong checksum ends the records, pages beyond the original
** size are skipped. A journal we cannot open or whose header is cut short is "database is
** locked"; one with a wrong magic is "database disk image is malformed", as in the library.
**
** Sizes are what the files really hold. The header's original page count is only believed as far
** as the database file or the journal's records reach: a header claiming four billion pages over
** a 2 KB file makes a 2-page database, so nothing above ever sizes memory or a loop by it.
**
** The cache. Pages live in CachedPage blocks found through a hash map. A PageRef pins its page;
** unpinned pages sit in an LRU list and are reused once kCachePages pages exist, so the heap stays
** small whatever the file's size. Pinned pages are never reused; when the cache is emptied while a
** page is pinned, the page is orphaned and freed by its last PageRef. With each page the b-tree
** keeps what it checked of it (CellDirectory), which goes with the page.
**
** Read-ahead. A page missing from the cache is read from the file together with the pages after
** it (kReadAhead in all), and those are taken from that one read when they are asked for: a walk
** reads the file mostly in runs of pages in order, and one call instead of sixteen matters where
** a call is dear (under Wine most of all). The blocks read from last are kept; they are a
** snapshot's content like any cached page and are forgotten with the cache at every new lock.
*/
#include "pager.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "os_file.h"
#include "page_table.h"
#include "result_codes.h"

namespace sqlite2 {

namespace {

const char kMsgLocked[] = "database is locked";
const char kMsgCorrupt[] = "database disk image is malformed";
const char kMsgIoErr[] = "disk I/O error";
const char kMsgUnsupported[] = "unsupported file format";

// Journal header magics: the first seven bytes are shared, the eighth is the journal format.
const uint8_t kJournalMagic[7] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63};

}  // namespace

// One page in the cache. Owned by the pager while it is in the map; an orphan (owner == null or
// orphan set) belongs to its PageRefs and is freed by the last one.
struct CachedPage {
    Pager* owner = nullptr;         // null once orphaned
    uint32_t pgno = 0;              // 1-based page number
    int pins = 0;                   // live PageRefs
    CachedPage* lruPrev = nullptr;  // neighbours in the unpinned list (pins == 0 only)
    CachedPage* lruNext = nullptr;
    CellDirectory directory;  // what the b-tree checked of these bytes
    uint8_t data[kPageSize];  // the page's bytes
};

// 4 MB of cached pages, each with its bytes and its cell directory (pinned pages may exceed it
// briefly). An export reads nearly every page of the file once, and what it reads again (the
// tables' upper levels, the indices, the folder tables) fits here many times over; a larger cache
// would only be filled once with pages never asked for again, and the first touch of each page of
// fresh memory costs more than reading the page again. With the in-memory indices the heap stays
// well below 32 MB whatever the file's size.
constexpr size_t kCachePages = (size_t(4) << 20) / sizeof(CachedPage);

// Pages read from the file in one call when a page is not cached: 16 KB. Eight such blocks are
// kept, since a walk reads several runs of pages at once (a table's leaves and the overflow
// pages of their records lie in different parts of the file); the one read from longest ago
// is replaced, so a lone page read between (an index page, an upper level) does not push out a
// run still in use.
constexpr uint32_t kReadAhead = 16;
constexpr unsigned kAheadBlocks = 8;

// All state behind a Pager. Fields past "snapshot" describe the file as the current (or last)
// read lock saw it.
struct Pager::Impl {
    std::string path;              // as given to open(); "" for the private empty database
    std::string journalPath;       // full path + "-journal"
    std::unique_ptr<OsFile> file;  // null for the private empty database
    int readLocks = 0;             // nesting count of beginRead()
    uint64_t generation = 0;       // advances at every new read lock
    std::string errMsg;            // message of the last failed beginRead()

    // snapshot
    uint32_t pageCount = 0;
    ByteOrder order;
    int32_t cookie = 0;
    int format = 0;
    bool empty = true;
    bool rescue = false;      // opened by openDamaged(): a damaged header is read around
    bool headerLost = false;  // rescue: page 1 holds no header; its fields are not read

    // hot journal view (while one is in use)
    std::unique_ptr<OsFile> journal;                   // open only while READING
    std::unordered_map<uint32_t, uint64_t> journaled;  // page number -> offset of its bytes

    // read-ahead: blocks of pages read from the file in one call each, the oldest replaced first
    struct AheadBlock {
        std::unique_ptr<uint8_t[]> pages;  // kReadAhead pages, made at the block's first use
        uint32_t first = 0;                // page number of pages[0]
        uint32_t count = 0;                // pages held; 0 when none
        uint64_t used = 0;                 // aheadClock when last read from
    };
    AheadBlock ahead[kAheadBlocks];
    uint64_t aheadClock = 0;  // counts reads served by or into the blocks

    void forgetReadAhead() {
        for (AheadBlock& b : ahead) b.count = 0;
    }

    // cache
    PageTable<CachedPage> pages;
    CachedPage* lruHead = nullptr;  // least recently used unpinned page
    CachedPage* lruTail = nullptr;

    void lruRemove(CachedPage* p) {
        (p->lruPrev ? p->lruPrev->lruNext : lruHead) = p->lruNext;
        (p->lruNext ? p->lruNext->lruPrev : lruTail) = p->lruPrev;
        p->lruPrev = p->lruNext = nullptr;
    }
    void lruAppend(CachedPage* p) {
        p->lruPrev = lruTail;
        p->lruNext = nullptr;
        (lruTail ? lruTail->lruNext : lruHead) = p;
        lruTail = p;
    }

    // Forgets every cached page; pinned ones become orphans.
    void dropCache() {
        pages.forEach([](CachedPage* p) {
            if (p->pins == 0) {
                delete p;
            } else {
                p->owner = nullptr;
            }
        });
        pages.clear();
        lruHead = lruTail = nullptr;
    }

    int fail(int rc, const char* msg) {
        errMsg = msg;
        return rc;
    }

    // Reads a page from the journal when it holds the page, else from the file. A walk reads a
    // file's pages mostly in order, so a page missing from the cache is read from the file with
    // the pages after it, and those are served from that read as long as the lock lasts.
    int readRaw(uint32_t pgno, uint8_t* buf) {
        auto it = journaled.find(pgno);
        if (it != journaled.end()) return journal->read(it->second, buf, kPageSize);
        AheadBlock* oldest = &ahead[0];
        for (AheadBlock& b : ahead) {
            if (pgno >= b.first && pgno - b.first < b.count) {
                b.used = ++aheadClock;
                std::memcpy(buf, b.pages.get() + size_t(pgno - b.first) * kPageSize, kPageSize);
                return SQLITE_OK;
            }
            if (b.used < oldest->used) oldest = &b;
        }
        const uint32_t n = pageCount - pgno < kReadAhead ? pageCount - pgno + 1 : kReadAhead;
        if (n > 1) {
            AheadBlock& b = *oldest;
            b.used = ++aheadClock;
            b.count = 0;
            if (!b.pages) b.pages.reset(new uint8_t[size_t(kReadAhead) * kPageSize]);
            if (file->read(uint64_t(pgno - 1) * kPageSize, b.pages.get(), size_t(n) * kPageSize) ==
                SQLITE_OK) {
                b.first = pgno;
                b.count = n;
                std::memcpy(buf, b.pages.get(), kPageSize);
                return SQLITE_OK;
            }
        }
        return file->read(uint64_t(pgno - 1) * kPageSize, buf, kPageSize);
    }

    int startSnapshot(Pager* self);
    int loadJournal(uint64_t size, uint32_t filePages);
    int checkHeader(Pager* self);
};

// --- PageRef ---------------------------------------------------------------------------------

PageRef::PageRef(CachedPage* page) : page_(page) {}
PageRef::PageRef(const PageRef& o) : page_(o.page_) {
    if (page_) page_->pins++;
}
PageRef& PageRef::operator=(const PageRef& o) {
    if (o.page_) o.page_->pins++;
    if (page_) release(page_);
    page_ = o.page_;
    return *this;
}
PageRef::PageRef(PageRef&& o) noexcept : page_(o.page_) { o.page_ = nullptr; }
PageRef& PageRef::operator=(PageRef&& o) noexcept {
    if (this != &o) {
        if (page_) release(page_);
        page_ = o.page_;
        o.page_ = nullptr;
    }
    return *this;
}
PageRef::~PageRef() {
    if (page_) release(page_);
}
const uint8_t* PageRef::data() const { return page_ ? page_->data : nullptr; }
uint32_t PageRef::pgno() const { return page_ ? page_->pgno : 0; }
CellDirectory* PageRef::directory() const { return page_ ? &page_->directory : nullptr; }

// --- Pager -----------------------------------------------------------------------------------

Pager::Pager() : impl_(new Impl) {}

Pager::~Pager() {
    while (impl_->readLocks > 0) endRead();
    impl_->dropCache();
}

void PageRef::release(CachedPage* p) {
    if (--p->pins > 0) return;
    if (p->owner == nullptr) {
        delete p;
        return;
    }
    p->owner->releaseUnpinned(p);
}

int Pager::open(const std::string& path, std::unique_ptr<Pager>* out, std::string* errMsg) {
    return openAs(path, false, out, errMsg);
}

int Pager::openDamaged(const std::string& path, std::unique_ptr<Pager>* out, std::string* errMsg) {
    return openAs(path, true, out, errMsg);
}

int Pager::openAs(const std::string& path, bool rescue, std::unique_ptr<Pager>* out, std::string* errMsg) {
    out->reset();
    std::unique_ptr<Pager> pager(new Pager);
    Impl& d = *pager->impl_;
    d.rescue = rescue;
    d.path = path;
    d.generation = 1;
    if (path.empty()) {
        *out = std::move(pager);
        return SQLITE_OK;
    }
    int rc = OsFile::openDatabase(path, &d.file);
    if (rc == SQLITE_CANTOPEN) {
        if (errMsg) *errMsg = "unable to open database: " + path;
        return rc;
    }
    if (rc != SQLITE_OK) {
        if (errMsg) *errMsg = kMsgIoErr;
        return rc;
    }
    d.journalPath = OsFile::fullPath(path) + "-journal";
    // Check the header now, as the library reads the schema at open. A writer holding the file
    // is not an error yet: the library's open succeeds and the first statement reports it.
    rc = pager->beginRead();
    if (rc == SQLITE_BUSY) {
        d.errMsg.clear();
    } else if (rc != SQLITE_OK) {
        if (errMsg) *errMsg = d.errMsg;
        return rc;
    } else {
        pager->endRead();
    }
    *out = std::move(pager);
    return SQLITE_OK;
}

int Pager::beginRead() {
    Impl& d = *impl_;
    if (d.readLocks > 0 || !d.file) {
        d.readLocks++;
        return SQLITE_OK;
    }
    if (!d.file->lockShared()) return d.fail(SQLITE_BUSY, kMsgLocked);
    d.readLocks = 1;
    int rc = d.startSnapshot(this);
    if (rc != SQLITE_OK) {
        d.dropCache();
        d.journaled.clear();
        d.journal.reset();
        d.readLocks = 0;
        d.file->unlockShared();
    }
    return rc;
}

void Pager::endRead() {
    Impl& d = *impl_;
    if (d.readLocks == 0) return;
    if (--d.readLocks > 0) return;
    d.journal.reset();  // looked for again at the next lock
    if (d.file) d.file->unlockShared();
}

// The one place where the cache rule (see the top of this file) is kept: a new read lock forgets
// every page of the last one and reads the header, and the journal if there is one, afresh.
int Pager::Impl::startSnapshot(Pager* self) {
    dropCache();
    forgetReadAhead();
    journaled.clear();
    journal.reset();
    generation++;
    uint64_t size = 0;
    if (file->size(&size) != SQLITE_OK) return fail(SQLITE_IOERR, kMsgIoErr);
    uint64_t pages = size / kPageSize;
    const uint32_t filePages = pages > 0xFFFFFFFEu ? 0xFFFFFFFEu : uint32_t(pages);
    pageCount = filePages;
    int rc = OsFile::openJournal(journalPath, &journal);
    if (rc == SQLITE_BUSY) return fail(SQLITE_BUSY, kMsgLocked);
    if (journal) {
        uint64_t journalSize = 0;
        if (journal->size(&journalSize) != SQLITE_OK) return fail(SQLITE_BUSY, kMsgLocked);
        rc = loadJournal(journalSize, filePages);
        if (rc != SQLITE_OK) return rc;
    }
    return checkHeader(self);
}

int Pager::Impl::loadJournal(uint64_t size, uint32_t filePages) {
    // A journal too short for its magic is one the library simply deletes: nothing to undo.
    if (size < 12) return SQLITE_OK;
    uint8_t header[20];
    if (journal->read(0, header, sizeof header) != SQLITE_OK) return fail(SQLITE_BUSY, kMsgLocked);
    if (std::memcmp(header, kJournalMagic, 7) != 0 || header[7] < 0xd4 || header[7] > 0xd6)
        return fail(SQLITE_CORRUPT, kMsgCorrupt);
    const int journalFormat = header[7] - 0xd3;
    ByteOrder native;  // format 1 wrote its integers in the writer's order
    if (journalFormat == 1) {
        uint8_t p1[kPageSize];
        if (filePages > 0 && file->read(0, p1, kPageSize) == SQLITE_OK) detectByteOrder(p1, &native);
    }
    ByteOrder big;
    big.bigEndian = true;
    const ByteOrder& ints = journalFormat == 1 ? native : big;

    uint64_t headerSize, recordSize, records;
    uint32_t seed = 0, originalPages;
    if (journalFormat == 3) {
        if (size < 20) return fail(SQLITE_BUSY, kMsgLocked);
        uint32_t count = getBE32(header + 8);
        seed = getBE32(header + 12);
        originalPages = getBE32(header + 16);
        headerSize = 20;
        recordSize = 4 + kPageSize + 4;
        records = (size - headerSize) / recordSize;
        if (count != 0xFFFFFFFFu && count < records) records = count;
    } else {
        originalPages = ints.get32(header + 8);
        headerSize = 12;
        recordSize = 4 + kPageSize;
        records = (size - headerSize) / recordSize;
    }
    // The original length is believed only as far as real pages reach: those of the database
    // file, and those the journal holds. Beyond both there is nothing a page could be read from.
    uint32_t lastReal = filePages;

    // Scan the records in batches; only page numbers and checksums are read now.
    constexpr uint64_t kBatch = 64;
    std::vector<uint8_t> buf(size_t(kBatch * recordSize));
    bool ended = false;
    for (uint64_t i = 0; i < records && !ended; i += kBatch) {
        uint64_t n = records - i < kBatch ? records - i : kBatch;
        uint64_t at = headerSize + i * recordSize;
        if (journal->read(at, buf.data(), size_t(n * recordSize)) != SQLITE_OK)
            return fail(SQLITE_BUSY, kMsgLocked);
        for (uint64_t k = 0; k < n; k++) {
            const uint8_t* rec = buf.data() + k * recordSize;
            uint32_t pgno = ints.get32(rec);
            if (pgno == 0 || (journalFormat == 3 && getBE32(rec + 4 + kPageSize) != seed + pgno)) {
                ended = true;
                break;
            }
            // The library never journals pages beyond the original size; skip such a record
            // whole (2.8.7 misreads the record after it, which only ends playback early).
            if (pgno > originalPages) continue;
            journaled[pgno] = at + k * recordSize + 4;
            if (pgno > lastReal) lastReal = pgno;
        }
    }
    pageCount = originalPages < lastReal ? originalPages : lastReal;
    if (pageCount > 0xFFFFFFFEu) pageCount = 0xFFFFFFFEu;
    return SQLITE_OK;
}

int Pager::Impl::checkHeader(Pager* self) {
    order = ByteOrder();
    cookie = 0;
    format = 0;
    empty = true;
    headerLost = false;
    if (pageCount == 0) return SQLITE_OK;  // shorter than a page: an empty database
    PageRef p1;
    int rc = self->getPage(1, &p1);
    if (rc != SQLITE_OK) return rc;
    const uint8_t* d = p1.data();
    if (std::memcmp(d, kHeaderString, sizeof kHeaderString) != 0 || !detectByteOrder(d, &order)) {
        if (!rescue || pageCount < kMasterRoot) return fail(SQLITE_CORRUPT, kMsgCorrupt);
        // A rescue reads the trees without the header: the byte order is the one in which page
        // 2 reads as a tree page (its first cell where a cell can be), little-endian when both or
        // neither do. Everything read in that order is still checked as it is read.
        headerLost = true;
        format = 4;
        order = ByteOrder();
        PageRef p2;
        rc = self->getPage(kMasterRoot, &p2);
        if (rc != SQLITE_OK) return rc;
        auto plausible = [&](const ByteOrder& o) {
            uint32_t first = o.get16(p2.data() + 4);
            return first % 4 == 0 && first >= kPageHeaderSize && first + kCellHeaderSize <= kPageSize;
        };
        ByteOrder big;
        big.bigEndian = true;
        if (!plausible(order) && plausible(big)) order = big;
    } else {
        cookie = int32_t(order.get32(d + kOffSchemaCookie));
        format = int32_t(order.get32(d + kOffFileFormat));
    }
    if (format == 1 || format == 2)
        return fail(SQLITE_ERROR,
                    "unsupported file format: the database was written by an older SQLite 2 release "
                    "and must be upgraded by the program that owns it before it can be read");
    if (format < 0 || format > 4) return fail(SQLITE_ERROR, kMsgUnsupported);
    if (pageCount >= kMasterRoot) {
        PageRef p2;
        rc = self->getPage(kMasterRoot, &p2);
        if (rc != SQLITE_OK) return rc;
        for (uint32_t i = 0; i < kPageSize; i++)
            if (p2.data()[i] != 0) {
                empty = false;
                break;
            }
    }
    return SQLITE_OK;
}

uint32_t Pager::pageCount() const { return impl_->pageCount; }

int Pager::getPage(uint32_t pgno, PageRef* out) {
    Impl& d = *impl_;
    *out = PageRef();
    if (pgno == 0 || pgno > d.pageCount) return d.fail(SQLITE_CORRUPT, kMsgCorrupt);
    if (CachedPage* p = d.pages.find(pgno)) {
        if (p->pins++ == 0) d.lruRemove(p);
        *out = PageRef(p);
        return SQLITE_OK;
    }
    if (d.readLocks == 0 || !d.file) return d.fail(SQLITE_MISUSE, "library routine called out of sequence");
    CachedPage* p;
    if (d.pages.size() >= kCachePages && d.lruHead) {
        p = d.lruHead;
        d.lruRemove(p);
        d.pages.erase(p->pgno);
    } else {
        p = new CachedPage;
    }
    if (d.readRaw(pgno, p->data) != SQLITE_OK) {
        delete p;
        return d.fail(SQLITE_IOERR, kMsgIoErr);
    }
    p->owner = this;
    p->pgno = pgno;
    p->directory.state = CellDirectory::Unchecked;
    p->pins = 1;
    d.pages.insert(pgno, p);
    *out = PageRef(p);
    return SQLITE_OK;
}

void Pager::releaseUnpinned(CachedPage* p) { impl_->lruAppend(p); }

const ByteOrder& Pager::byteOrder() const { return impl_->order; }
int32_t Pager::schemaCookie() const { return impl_->cookie; }
int Pager::fileFormat() const { return impl_->format; }
bool Pager::isEmpty() const { return impl_->empty; }
bool Pager::headerLost() const { return impl_->headerLost; }
uint64_t Pager::generation() const { return impl_->generation; }
const std::string& Pager::errorMessage() const { return impl_->errMsg; }

}  // namespace sqlite2
