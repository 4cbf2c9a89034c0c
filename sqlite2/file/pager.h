/*
** The pager: a read-only view of one SQLite 2.8 database file as numbered 1024-byte pages.
**
** It never writes, never creates a file and never deletes one. Between beginRead() and the
** matching endRead() it holds the reader lock the genuine library takes (a shared fcntl lock over
** the whole file on POSIX; the shared LockFileEx range on Windows) and offers a consistent
** snapshot: when a hot journal (<full path>-journal) is present, the original pages recorded in
** it are served from memory instead of the half-written ones in the file, and the database is
** as long as the journal says it was. At every first beginRead() it checks whether the file may
** have changed since the last read (size, modification time, page 1) and, if so, drops its cached
** pages and advances generation(), so caches built above on file content know to drop theirs.
**
** Pages are cached up to a fixed budget; a PageRef pins its page while it lives.
*/
#ifndef QUORVANE_SQLITE2_FILE_PAGER_H
#define QUORVANE_SQLITE2_FILE_PAGER_H

#include <cstdint>
#include <memory>
#include <string>

#include "format.h"

namespace sqlite2 {

class Pager;
struct CachedPage;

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
    int fileFormat() const;  // 0 (no table yet, read as 4), 3 or 4
    bool isEmpty() const;    // fewer than two pages, or page 2 all zero: no tables

    // Advances whenever a new read lock found the file possibly changed.
    uint64_t generation() const;

    // The message for the last failed beginRead() ("database is locked", "unsupported file
    // format", ...).
    const std::string& errorMessage() const;

    Pager(const Pager&) = delete;
    Pager& operator=(const Pager&) = delete;

private:
    friend class PageRef;
    Pager();
    void releaseUnpinned(CachedPage* page);  // a page's last pin went away
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_FILE_PAGER_H
