/*
** The POSIX side of os_file.h.
**
** The read lock is fcntl(F_SETLK, F_RDLCK) from offset 0 with length 0 (to the end of the file and
** beyond), exactly the lock the SQLite 2.8 library takes, so a writer using the library sees us.
** It never blocks: a refusal means a writer holds the file, and the caller reports "busy".
**
** POSIX record locks have two traps for a reader that may share a process with other users of
** the same file (two handles on one database, say):
**   - locks belong to the process, not the descriptor, so two readers of one inode must count
**     their locks together and only the last one may unlock;
**   - closing any descriptor of the file releases every lock the process holds on it.
** Hence the table of inodes below: each open database file joins the entry of its inode, the
** entry counts the readers holding the lock, and a descriptor closed while readers remain is
** parked in the entry and closed when the last reader unlocks.
*/
#ifndef _WIN32

#include "os_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "result_codes.h"

namespace sqlite2 {

namespace {

// All open database files of one inode in this process.
struct InodeEntry {
    dev_t dev = 0;  // device and inode identify the file
    ino_t ino = 0;
    int users = 0;               // OsFile objects attached to this entry
    int readers = 0;             // of them, the ones holding the read lock
    std::vector<int> parkedFds;  // closed by their owner while the lock was held
};

std::mutex gInodeMutex;
std::vector<InodeEntry*> gInodes;  // few entries: one per database file open in the process

InodeEntry* attachInode(const struct stat& st) {
    for (InodeEntry* e : gInodes)
        if (e->dev == st.st_dev && e->ino == st.st_ino) {
            e->users++;
            return e;
        }
    InodeEntry* e = new InodeEntry;
    e->dev = st.st_dev;
    e->ino = st.st_ino;
    e->users = 1;
    gInodes.push_back(e);
    return e;
}

// Takes (F_RDLCK) or gives back (F_UNLCK) the lock over the whole file, never waiting.
bool setWholeFileLock(int fd, short type) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return fcntl(fd, F_SETLK, &lock) == 0;
}

void closeParked(InodeEntry* e) {
    for (int fd : e->parkedFds) ::close(fd);
    e->parkedFds.clear();
}

int openReadOnly(const std::string& path) {
    int fd;
    // O_NONBLOCK keeps a FIFO at that path from hanging the open; such files are refused below.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

// One open file: its descriptor, and for a database file the entry of its inode.
struct OsFile::Impl {
    int fd = -1;                  // read-only descriptor
    InodeEntry* inode = nullptr;  // null for a journal, which is never locked
    bool locked = false;          // this file counts among inode->readers
};

OsFile::OsFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

namespace {

// Opens path for reading when it is a regular file: the descriptor, or -1 with errno telling why
// the open failed (0 when it opened something that is not a regular file).
int openRegularFile(const std::string& path, struct stat* st) {
    int fd = openReadOnly(path);
    if (fd < 0) return -1;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        errno = 0;
        return -1;
    }
    return fd;
}

}  // namespace

int OsFile::openDatabase(const std::string& path, std::unique_ptr<OsFile>* out) {
    struct stat st;
    int fd = openRegularFile(path, &st);
    if (fd < 0) return (errno == EISDIR || errno == 0) ? SQLITE_IOERR : SQLITE_CANTOPEN;
    auto impl = std::make_unique<Impl>();
    impl->fd = fd;
    {
        std::lock_guard<std::mutex> guard(gInodeMutex);
        impl->inode = attachInode(st);
    }
    out->reset(new OsFile(std::move(impl)));
    return SQLITE_OK;
}

int OsFile::openJournal(const std::string& path, std::unique_ptr<OsFile>* out) {
    if (::access(path.c_str(), F_OK) != 0 && (errno == ENOENT || errno == ENOTDIR)) return SQLITE_NOTFOUND;
    struct stat st;
    int fd = openRegularFile(path, &st);
    if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? SQLITE_NOTFOUND : SQLITE_BUSY;
    auto impl = std::make_unique<Impl>();
    impl->fd = fd;
    out->reset(new OsFile(std::move(impl)));
    return SQLITE_OK;
}

std::string OsFile::fullPath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::vector<char> buf(4096);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE || buf.size() > (1u << 20)) return path;
        buf.resize(buf.size() * 2);
    }
    std::string dir(buf.data());
    if (dir.empty() || dir.back() != '/') dir.push_back('/');
    return dir + path;
}

OsFile::~OsFile() {
    if (impl_->locked) unlockShared();
    if (impl_->inode == nullptr) {
        ::close(impl_->fd);
        return;
    }
    std::lock_guard<std::mutex> guard(gInodeMutex);
    InodeEntry* e = impl_->inode;
    if (e->readers > 0) {
        e->parkedFds.push_back(impl_->fd);  // closing it now would drop the others' lock
    } else {
        ::close(impl_->fd);
    }
    if (--e->users == 0) {
        closeParked(e);
        for (size_t i = 0; i < gInodes.size(); i++)
            if (gInodes[i] == e) {
                gInodes.erase(gInodes.begin() + long(i));
                break;
            }
        delete e;
    }
}

int OsFile::size(uint64_t* out) {
    struct stat st;
    if (fstat(impl_->fd, &st) != 0) return SQLITE_IOERR;
    *out = uint64_t(st.st_size);
    return SQLITE_OK;
}

int OsFile::read(uint64_t offset, void* buf, size_t n, size_t* got) {
    uint8_t* p = static_cast<uint8_t*>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(impl_->fd, p + done, n - done, off_t(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return SQLITE_IOERR;
        }
        if (r == 0) break;  // end of file
        done += size_t(r);
    }
    if (done < n) std::memset(p + done, 0, n - done);
    if (got) *got = done;
    return SQLITE_OK;
}

bool OsFile::lockShared() {
    if (impl_->locked) return true;
    if (impl_->inode == nullptr) return false;
    std::lock_guard<std::mutex> guard(gInodeMutex);
    InodeEntry* e = impl_->inode;
    if (e->readers == 0 && !setWholeFileLock(impl_->fd, F_RDLCK)) return false;
    e->readers++;
    impl_->locked = true;
    return true;
}

void OsFile::unlockShared() {
    if (!impl_->locked) return;
    std::lock_guard<std::mutex> guard(gInodeMutex);
    InodeEntry* e = impl_->inode;
    impl_->locked = false;
    if (--e->readers == 0) {
        setWholeFileLock(impl_->fd, F_UNLCK);
        closeParked(e);
    }
}

}  // namespace sqlite2

#endif  // !_WIN32
