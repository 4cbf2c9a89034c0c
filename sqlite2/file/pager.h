/*
** The pager: a read-only view of one SQLite 2.8 database file as numbered 1024-byte pages.
**
** It never writes, never creates a file and never deletes one. Between beginRead() and the
** matching endRead() it holds the reader lock the genuine library takes (a shared fcntl lock over
** the whole file on POSIX; the shared LockFileEx range on Windows) and offers a consistent
** snapshot: when a hot journal (<full path>-journal) is present, the original pages recorded in
** it are served from memory instead of the half-written ones in the file, and the database is
** as long as the journal says it was, as far as real pages reach. A snapshot lasts one read lock:
** every first beginRead() drops the cached pages and advances generation(), so that caches built
** above on file content know to drop theirs. Nothing read under an earlier lock is ever served,
** because a writer may have changed any page in between and a 2.8 file has no way to tell.
**
** Pages are cached up to a fixed budget; a PageRef pins its page while it lives.
*/
#ifndef QUORVANE_SQLITE2_FILE_PAGER_H
#define QUORVANE_SQLITE2_FILE_PAGER_H

#ifndef QUORVANE_LAYER_SQLITE2_FILE
#error "pager.h is inside the engine: only code that links sqlite2_file may include it"
#endif

#include <cstdint>
#include <memory>
#include <string>

#include "format.h"

namespace sqlite2 {

class Pager;
struct CachedPage;

// What the b-tree found when it first checked a page as a tree page: its cells in key order and
// the checks that depend on the page alone. Kept with the cached page, so it lives exactly as long
// as the bytes it was made from: at most one read lock, since every new lock empties the cache.
struct CellDirectory {
    enum State : uint8_t { Unchecked, Valid, Malformed };
    State state = Unchecked;
    bool leaf = true;                     // every child pointer is 0
    bool spaceOk = false;                 // cells and free blocks account for every byte of the page
    bool allZero = false;                 // every byte is 0 (an empty table never written, as a root)
    uint8_t nCell = 0;                    // entries in cell[]
    uint32_t rightChild = 0;              // 0 on a leaf
    uint8_t cell[kMaxCellsPerPage] = {};  // cell offsets / 4, in key (chain) order

    uint32_t offset(int i) const { return uint32_t(cell[i]) * 4; }
};

// Pins one page of the cache; the bytes stay valid while the reference lives.
class PageRef {
public:
    PageRef() = default;
    PageRef(const PageRef&);
    PageRef& operator=(const PageRef&);
    PageRef(PageRef&&) noexcept;
    PageRef& operator=(PageRef&&) noexcept;
    ~PageRef();

    const uint8_t* data() const;  // kPageSize bytes
    uint32_t pgno() const;
    // The page's directory, filled in by the first b-tree cursor that enters the page.
    CellDirectory* directory() const;
    explicit operator bool() const { return page_ != nullptr; }

private:
    friend class Pager;
    explicit PageRef(CachedPage* page);
    static void release(CachedPage* page);  // drops one pin
    CachedPage* page_ = nullptr;
};

class Pager {
public:
    // Opens path read-only. A missing file fails (SQLITE_CANTOPEN, "unable to open database: "
    // + path); a folder gives SQLITE_IOERR. The empty path gives an empty private database
    // backed by no file. Reads and checks page 1 under a brief read lock: a file of at least one
    // page without the header string and magic is SQLITE_CORRUPT; file format 1 or 2 (which the
    // library would rewrite) and formats above 4 are refused with their own messages.
    static int open(const std::string& path, std::unique_ptr<Pager>* out, std::string* errMsg);
    // The same for a rescue of a damaged file (salvage.h): a file of two pages or more whose page
    // 1 holds no header opens too, with headerLost() set, no schema cookie and the byte order in
    // which page 2 reads as a tree page. The library refuses such a file; only a rescue reads it.
    static int openDamaged(const std::string& path, std::unique_ptr<Pager>* out, std::string* errMsg);
    ~Pager();

    // Reader lock, counted: the first call takes the lock (non-blocking; SQLITE_BUSY when a writer
    // holds the file or a hot journal cannot be read) and refreshes the snapshot; the last
    // endRead() releases it. Returns SQLITE_OK, SQLITE_BUSY, SQLITE_CORRUPT or SQLITE_IOERR.
    int beginRead();
    void endRead();

    // The remaining calls are valid between beginRead() and endRead().
    uint32_t pageCount() const;
    // Page pgno in 1..pageCount(); SQLITE_CORRUPT for 0 or beyond the end.
    int getPage(uint32_t pgno, PageRef* out);

    const ByteOrder& byteOrder() const;
    int32_t schemaCookie() const;
    int fileFormat() const;   // 0 (no table yet, read as 4), 3 or 4
    bool isEmpty() const;     // fewer than two pages, or page 2 all zero: no tables
    bool headerLost() const;  // openDamaged() only: page 1 holds no header (its fields unread)

    // Advances at every new read lock (the first beginRead() after the last endRead()). Anything
    // built from the pages of one generation is valid while generation() keeps that value and
    // stale once it moves: within one held lock nothing changes, across two anything may.
    uint64_t generation() const;

    // The message for the last failed beginRead() ("database is locked", "unsupported file
    // format", ...).
    const std::string& errorMessage() const;

    Pager(const Pager&) = delete;
    Pager& operator=(const Pager&) = delete;

private:
    friend class PageRef;
    Pager();
    static int openAs(const std::string& path, bool rescue, std::unique_ptr<Pager>* out, std::string* errMsg);
    void releaseUnpinned(CachedPage* page);  // a page's last pin went away
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_FILE_PAGER_H
