/*
** The Windows side of os_file.h.
**
** The SQLite 2.8 library locks a region far beyond any real data: a guard byte G = 0xFFFFD800 and
** the range R of 10,239 bytes after it. Every lock change takes G exclusively first (up to 100
** attempts, 1 ms apart) and releases it at the end; a reader holds a shared lock over all of R;
** a writer holds R exclusively. We take the reader side exactly so, never blocking on R: when a
** writer holds R the read fails at once and the caller reports "busy".
**
** The file is opened for reading with read and write sharing, as the library opens it, so that
** the program that owns the database can go on writing it while we have it open. Paths are
** narrow strings in the ANSI code page, the encoding the library's C API uses.
*/
#ifdef _WIN32

#include "os_file.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "result_codes.h"

namespace sqlite2 {

namespace {

constexpr DWORD kGuardByte = 0xFFFFD800;    // G
constexpr DWORD kSharedFirst = 0xFFFFD801;  // first byte of R
constexpr DWORD kSharedBytes = 10239;       // R runs to 0xFFFFFFFF

bool lockRange(HANDLE h, DWORD offset, DWORD bytes, bool exclusive) {
    OVERLAPPED ov;
    std::memset(&ov, 0, sizeof ov);
    ov.Offset = offset;
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(h, flags, 0, bytes, 0, &ov) != 0;
}

void unlockRange(HANDLE h, DWORD offset, DWORD bytes) {
    OVERLAPPED ov;
    std::memset(&ov, 0, sizeof ov);
    ov.Offset = offset;
    UnlockFileEx(h, 0, bytes, 0, &ov);
}

bool takeGuard(HANDLE h) {
    for (int attempt = 0; attempt < 100; attempt++) {
        if (lockRange(h, kGuardByte, 1, true)) return true;
        Sleep(1);
    }
    return false;
}

HANDLE openForReading(const std::string& path, DWORD share) {
    return CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
}

}  // namespace

// One open file handle.
struct OsFile::Impl {
    HANDLE handle = INVALID_HANDLE_VALUE;  // opened for reading only
    bool locked = false;                   // holding the shared lock on R
};

OsFile::OsFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

int OsFile::openDatabase(const std::string& path, std::unique_ptr<OsFile>* out) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return SQLITE_IOERR;
    HANDLE h = openForReading(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (h == INVALID_HANDLE_VALUE) return SQLITE_CANTOPEN;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return SQLITE_IOERR;
    }
    auto impl = std::make_unique<Impl>();
    impl->handle = h;
    out->reset(new OsFile(std::move(impl)));
    return SQLITE_OK;
}

int OsFile::openJournal(const std::string& path, std::unique_ptr<OsFile>* out) {
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return SQLITE_NOTFOUND;
    }
    HANDLE h = openForReading(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        return (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) ? SQLITE_NOTFOUND : SQLITE_BUSY;
    }
    auto impl = std::make_unique<Impl>();
    impl->handle = h;
    out->reset(new OsFile(std::move(impl)));
    return SQLITE_OK;
}

std::string OsFile::fullPath(const std::string& path) {
    DWORD n = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::vector<char> buf(n + 1);
    n = GetFullPathNameA(path.c_str(), DWORD(buf.size()), buf.data(), nullptr);
    if (n == 0 || n >= buf.size()) return path;
    return std::string(buf.data(), n);
}

OsFile::~OsFile() {
    if (impl_->locked) unlockShared();
    CloseHandle(impl_->handle);
}

// Asked at every new read lock. GetFileInformationByHandle would also fetch the volume's serial
// number, which costs more than the whole rest of the lock round under Wine (some 600 us).
int OsFile::size(uint64_t* out) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(impl_->handle, &size)) return SQLITE_IOERR;
    *out = uint64_t(size.QuadPart);
    return SQLITE_OK;
}

// The handle is synchronous and used by one connection at a time, so its file pointer is ours:
// seek, then read. A read given an OVERLAPPED position instead also posts a completion for the
// handle, which under Wine is a round trip to its server for every read.
int OsFile::read(uint64_t offset, void* buf, size_t n, size_t* got) {
    uint8_t* p = static_cast<uint8_t*>(buf);
    size_t done = 0;
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(offset);
    if (!SetFilePointerEx(impl_->handle, at, nullptr, FILE_BEGIN)) return SQLITE_IOERR;
    while (done < n) {
        DWORD chunk = DWORD(n - done > 0x40000000 ? 0x40000000 : n - done);
        DWORD read = 0;
        if (!ReadFile(impl_->handle, p + done, chunk, &read, nullptr)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return SQLITE_IOERR;
        }
        if (read == 0) break;
        done += read;
    }
    if (done < n) std::memset(p + done, 0, n - done);
    if (got) *got = done;
    return SQLITE_OK;
}

bool OsFile::lockShared() {
    if (impl_->locked) return true;
    HANDLE h = impl_->handle;
    if (!takeGuard(h)) return false;
    bool ok = lockRange(h, kSharedFirst, kSharedBytes, false);
    unlockRange(h, kGuardByte, 1);
    impl_->locked = ok;
    return ok;
}

void OsFile::unlockShared() {
    if (!impl_->locked) return;
    HANDLE h = impl_->handle;
    bool guard = takeGuard(h);
    unlockRange(h, kSharedFirst, kSharedBytes);
    if (guard) unlockRange(h, kGuardByte, 1);
    impl_->locked = false;
}

}  // namespace sqlite2

#endif  // _WIN32
