/*
** The operating-system layer of the reader: one database file opened for reading only, positioned
** reads, the file's size, and the reader lock the SQLite 2.8 library takes so that a writer in
** another process waits for us and we never see its half-written pages.
**
** POSIX (os_file_posix.cpp): a shared fcntl() lock over the whole file. Such locks belong to the
** process, and closing ANY descriptor of the file drops all of the process's locks on it. So the
** files of one inode share one lock count, and a descriptor closed while that inode is locked is
** kept open until the last reader of the inode has unlocked.
**
** Windows (os_file_win.cpp): the library's lock bytes far beyond any data. A guard byte is taken
** exclusively around each lock change, and the read lock is a shared lock over the range after it.
**
** Nothing here writes, creates or deletes a file.
*/
#ifndef QUORVANE_SQLITE2_FILE_OS_FILE_H
#define QUORVANE_SQLITE2_FILE_OS_FILE_H

#ifndef QUORVANE_LAYER_SQLITE2_FILE
#error "os_file.h is inside the engine: only code that links sqlite2_file may include it"
#endif

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sqlite2 {

// One open file. Opened only through the static functions below; closed by the destructor.
class OsFile {
public:
    // Opens an existing database file for reading: SQLITE_OK, SQLITE_CANTOPEN (missing, no
    // permission) or SQLITE_IOERR (a folder or another kind of non-file).
    static int openDatabase(const std::string& path, std::unique_ptr<OsFile>* out);
    // Opens a rollback journal for reading: SQLITE_OK, SQLITE_NOTFOUND when there is none, or
    // SQLITE_BUSY when one exists but cannot be read. Asked at every new read lock, and there is
    // almost never a journal, so its absence is found without opening anything.
    static int openJournal(const std::string& path, std::unique_ptr<OsFile>* out);
    // path made absolute with the current folder, as the library names its journal.
    static std::string fullPath(const std::string& path);

    ~OsFile();

    // The file's length in bytes: SQLITE_OK or SQLITE_IOERR.
    int size(uint64_t* out);
    // Reads n bytes at offset. Bytes beyond the end of the file read as zero; *got (when not
    // null) is the number that existed. SQLITE_OK or SQLITE_IOERR.
    int read(uint64_t offset, void* buf, size_t n, size_t* got = nullptr);

    // The reader lock, non-blocking: false when a writer holds the file.
    bool lockShared();
    void unlockShared();

    OsFile(const OsFile&) = delete;
    OsFile& operator=(const OsFile&) = delete;

    struct Impl;

private:
    explicit OsFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_FILE_OS_FILE_H
