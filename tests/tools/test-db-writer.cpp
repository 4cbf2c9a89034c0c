/*
** test-db-writer: another program writing the database while ours reads it, as the study
** program does through the SQLite 2.8 library. The tests start it beside the engine to see what
** a real writer does to a reader: a lock that makes reads busy, and pages changed in place.
**
**   test-db-writer DB [--patch OFFSET HEX]... [--keep-time] [--hold MS | --hold-stdin]
**                     [--wait MS]
**
** It takes the write lock exactly as the library does:
**   POSIX    fcntl(F_SETLK, F_WRLCK) over the whole file (start 0, length 0), never blocking;
**   Windows  under an exclusive lock of the guard byte 0xFFFFD800 (up to 100 tries, 1 ms apart),
**            an exclusive LockFile of the 10,239 bytes after it; the guard is then let go.
** A lock held by a reader is retried every millisecond for --wait MS (default 5000); after that
** the program prints "busy" and exits 3.
**
** With --patch it then runs one write transaction: a rollback journal ("<full path>-journal",
** format 3: magic, record count, checksum seed, original page count, then one record per page
** touched) is written and flushed, the bytes are written into the database in place and flushed,
** and the journal is deleted: a reader never sees the journal outside the lock. --keep-time sets
** the file's modification time back to what it was before the write, as a coarse or delayed
** timestamp would leave it.
**
** It then prints "locked" (the lock is held and the patches are in the file), holds the lock for
** --hold MS or until its standard input ends (--hold-stdin), drops it, prints "released" and
** exits 0. Errors: 2 usage, 3 busy, 4 I/O.
*/
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kPageSize = 1024;

struct Patch {
    uint64_t offset = 0;
    std::string bytes;
};

struct Options {
    std::string db;
    std::vector<Patch> patches;
    bool keepTime = false;
    int holdMs = 0;
    bool holdStdin = false;
    int waitMs = 5000;
};

int usage() {
    std::fprintf(stderr,
                 "usage: test-db-writer DB [--patch OFFSET HEX]... [--keep-time] [--hold MS | --hold-stdin] "
                 "[--wait MS]\n");
    return 2;
}

bool parseHex(const std::string& text, std::string* out) {
    if (text.size() % 2) return false;
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        long v = std::strtol(pair, &end, 16);
        if (end != pair + 2) return false;
        out->push_back(static_cast<char>(v));
    }
    return true;
}

bool parseArgs(const std::vector<std::string>& args, Options* o) {
    if (args.empty()) return false;
    o->db = args[0];
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        if (a == "--patch" && i + 2 < args.size()) {
            Patch p;
            p.offset = std::strtoull(args[i + 1].c_str(), nullptr, 10);
            if (!parseHex(args[i + 2], &p.bytes) || p.bytes.empty()) return false;
            o->patches.push_back(p);
            i += 2;
        } else if (a == "--keep-time") {
            o->keepTime = true;
        } else if (a == "--hold" && hasValue) {
            o->holdMs = std::atoi(args[++i].c_str());
        } else if (a == "--hold-stdin") {
            o->holdStdin = true;
        } else if (a == "--wait" && hasValue) {
            o->waitMs = std::atoi(args[++i].c_str());
        } else {
            return false;
        }
    }
    return true;
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void putBe32(std::string* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>((v >> shift) & 0xFF));
}

//--- The file and its lock, per system

#ifdef _WIN32

const DWORD kGuardByte = 0xFFFFD800;
const DWORD kRangeStart = 0xFFFFD801;
const DWORD kRangeLength = 10239;

std::wstring wide(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &w[0], n);
    return w;
}

struct File {
    HANDLE h = INVALID_HANDLE_VALUE;
    FILETIME created{}, accessed{}, written{};

    bool open(const std::string& path) {
        h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return h != INVALID_HANDLE_VALUE;
    }
    void close() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
    bool tryWriteLock() {
        bool guard = false;
        for (int i = 0; i < 100 && !guard; ++i) {
            guard = LockFile(h, kGuardByte, 0, 1, 0) != 0;
            if (!guard) Sleep(1);
        }
        if (!guard) return false;
        bool locked = LockFile(h, kRangeStart, 0, kRangeLength, 0) != 0;
        UnlockFile(h, kGuardByte, 0, 1, 0);
        return locked;
    }
    void unlock() {
        for (int i = 0; i < 100 && !LockFile(h, kGuardByte, 0, 1, 0); ++i) Sleep(1);
        UnlockFile(h, kRangeStart, 0, kRangeLength, 0);
        UnlockFile(h, kGuardByte, 0, 1, 0);
    }
    bool size(uint64_t* out) {
        LARGE_INTEGER s;
        if (!GetFileSizeEx(h, &s)) return false;
        *out = static_cast<uint64_t>(s.QuadPart);
        return true;
    }
    bool readAt(uint64_t offset, char* buf, size_t n) {
        OVERLAPPED ov{};
        ov.Offset = static_cast<DWORD>(offset);
        ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(h, buf, static_cast<DWORD>(n), &got, &ov)) got = 0;
        std::memset(buf + got, 0, n - got);
        return true;
    }
    bool writeAt(uint64_t offset, const std::string& bytes) {
        OVERLAPPED ov{};
        ov.Offset = static_cast<DWORD>(offset);
        ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD put = 0;
        return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, &ov) && put == bytes.size();
    }
    bool sync() { return FlushFileBuffers(h) != 0; }
    bool saveTime() { return GetFileTime(h, &created, &accessed, &written) != 0; }
    bool restoreTime() { return SetFileTime(h, &created, &accessed, &written) != 0; }
};

std::string fullPath(const std::string& path) {
    std::wstring w = wide(path);
    DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(w.c_str(), n, &full[0], nullptr);
    full.resize(n);
    int m = WideCharToMultiByte(CP_UTF8, 0, full.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(m > 0 ? m - 1 : 0, '\0');
    if (m > 1) WideCharToMultiByte(CP_UTF8, 0, full.c_str(), -1, &out[0], m, nullptr, nullptr);
    return out;
}

bool writeWholeFile(const std::string& path, const std::string& bytes) {
    // No sharing: while the writer has its journal open nobody else can open it.
    HANDLE j = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (j == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    bool ok = WriteFile(j, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
              put == bytes.size() && FlushFileBuffers(j);
    CloseHandle(j);
    return ok;
}

bool removeFile(const std::string& path) { return DeleteFileW(wide(path).c_str()) != 0; }

void waitForStdinEnd() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char buf[64];
    DWORD got = 0;
    while (ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0) {
    }
}

#else

struct File {
    int fd = -1;
    struct stat before {};

    bool open(const std::string& path) {
        fd = ::open(path.c_str(), O_RDWR);
        return fd >= 0;
    }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    bool tryWriteLock() {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        return fcntl(fd, F_SETLK, &lock) == 0;
    }
    void unlock() {
        struct flock lock = {};
        lock.l_type = F_UNLCK;
        lock.l_whence = SEEK_SET;
        fcntl(fd, F_SETLK, &lock);
    }
    bool size(uint64_t* out) {
        struct stat st;
        if (fstat(fd, &st) != 0) return false;
        *out = static_cast<uint64_t>(st.st_size);
        return true;
    }
    bool readAt(uint64_t offset, char* buf, size_t n) {
        ssize_t got = pread(fd, buf, n, static_cast<off_t>(offset));
        if (got < 0) return false;
        std::memset(buf + got, 0, n - static_cast<size_t>(got));
        return true;
    }
    bool writeAt(uint64_t offset, const std::string& bytes) {
        return pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
               static_cast<ssize_t>(bytes.size());
    }
    bool sync() { return fsync(fd) == 0; }
    bool saveTime() { return fstat(fd, &before) == 0; }
    bool restoreTime() {
        struct timespec times[2] = {before.st_atim, before.st_mtim};
        return futimens(fd, times) == 0;
    }
};

std::string fullPath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

bool writeWholeFile(const std::string& path, const std::string& bytes) {
    int j = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (j < 0) return false;
    bool ok = write(j, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(j) == 0;
    ::close(j);
    return ok;
}

bool removeFile(const std::string& path) { return unlink(path.c_str()) == 0; }

void waitForStdinEnd() {
    char buf[64];
    while (read(0, buf, sizeof buf) > 0) {
    }
}

#endif

//--- The write transaction

// The journal of a transaction that touches the pages of patches: every page that existed before
// it, with its original bytes.
bool writeJournal(File& file, const std::string& journalPath, const std::vector<Patch>& patches) {
    uint64_t size = 0;
    if (!file.size(&size)) return false;
    const uint32_t originalPages = static_cast<uint32_t>(size / kPageSize);
    std::map<uint32_t, bool> pages;  // 1-based page numbers, in order
    for (const Patch& p : patches) {
        uint64_t first = p.offset / kPageSize, last = (p.offset + p.bytes.size() - 1) / kPageSize;
        for (uint64_t pg = first; pg <= last; ++pg) {
            if (pg < originalPages) pages[static_cast<uint32_t>(pg + 1)] = true;
        }
    }
    const uint32_t seed = 0x5eed1234;
    std::string journal("\xd9\xd5\x05\xf9\x20\xa1\x63\xd6", 8);
    putBe32(&journal, static_cast<uint32_t>(pages.size()));
    putBe32(&journal, seed);
    putBe32(&journal, originalPages);
    char page[kPageSize];
    for (const auto& entry : pages) {
        if (!file.readAt(uint64_t(entry.first - 1) * kPageSize, page, kPageSize)) return false;
        putBe32(&journal, entry.first);
        journal.append(page, kPageSize);
        putBe32(&journal, seed + entry.first);
    }
    return writeWholeFile(journalPath, journal);
}

int run(const Options& o) {
    File file;
    if (!file.open(o.db)) {
        std::fprintf(stderr, "test-db-writer: cannot open %s\n", o.db.c_str());
        return 4;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(o.waitMs);
    while (!file.tryWriteLock()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            say("busy");
            file.close();
            return 3;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    int rc = 0;
    if (!o.patches.empty()) {
        const std::string journalPath = fullPath(o.db) + "-journal";
        bool ok = file.saveTime() && writeJournal(file, journalPath, o.patches);
        for (size_t i = 0; ok && i < o.patches.size(); ++i)
            ok = file.writeAt(o.patches[i].offset, o.patches[i].bytes);
        ok = ok && file.sync();
        ok = removeFile(journalPath) && ok;
        if (ok && o.keepTime) ok = file.restoreTime();
        if (!ok) {
            std::fprintf(stderr, "test-db-writer: the write transaction failed\n");
            rc = 4;
        }
    }
    if (rc == 0) {
        say("locked");
        if (o.holdStdin) {
            waitForStdinEnd();
        } else if (o.holdMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(o.holdMs));
        }
    }
    file.unlock();
    file.close();
    if (rc == 0) say("released");
    return rc;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string a(n > 0 ? n - 1 : 0, '\0');
        if (n > 1) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, &a[0], n, nullptr, nullptr);
        args.push_back(a);
    }
#else
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
#endif
    Options o;
    if (!parseArgs(args, &o)) return usage();
    return run(o);
}
