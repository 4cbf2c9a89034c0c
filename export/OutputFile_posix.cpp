// The POSIX side of OutputTarget.h. A regular file is S_ISREG after following links, so a link
// to a regular file has its target replaced; the replacement keeps OUT's mode and, where we may
// give it, its owner. The temporary file is created 0600 and gets OUT's mode only at the end.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "export/OutputTarget.h"
#include "platform/TextConvert.h"

namespace outputfile {

struct OutputKind::Kept {
    struct stat info;
};

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

Create createExclusive(const std::wstring& path) {
    const int fd =
        open(sqliteplus::toUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        return Create::Created;
    }
    return errno == EEXIST ? Create::NameTaken : Create::Failed;
}

OutputKind inspect(const std::wstring& out) {
    OutputKind kind;
    kind.path = out;
    const std::string native = sqliteplus::toUtf8(out);
    struct stat info = {};
    if (stat(native.c_str(), &info) != 0) return kind;  // absent (or unreachable: the write says)
    kind.kept = std::make_shared<const OutputKind::Kept>(OutputKind::Kept{info});
    if (!S_ISREG(info.st_mode)) {
        kind.replace = false;  // a device, a pipe, a socket
        return kind;
    }
    // No write permission at all, or none for us: the file is meant to stay as it is, even for root.
    kind.readOnly = (info.st_mode & 0222) == 0 || access(native.c_str(), W_OK) != 0;
    struct stat link = {};
    if (lstat(native.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::canonical(std::filesystem::path(native), ec);
        if (!ec) kind.path = sqliteplus::fromUtf8(target.string().c_str());
    }
    return kind;
}

bool replaceWith(const std::wstring& temporary, const OutputKind& kind) {
    const std::string from = sqliteplus::toUtf8(temporary);
    if (kind.kept) {
        const struct stat& info = kind.kept->info;
        // The owner first: a change of owner may clear the set-id bits that chmod then restores.
        if (chown(from.c_str(), info.st_uid, info.st_gid) != 0) {
            // Only root may give a file away; the mode below is still kept.
        }
        chmod(from.c_str(), info.st_mode & 07777);
    } else {
        // A new OUT gets the mode a direct write would have given it.
        const mode_t mask = umask(0);
        umask(mask);
        chmod(from.c_str(), 0666 & ~mask);
    }
    return std::rename(from.c_str(), sqliteplus::toUtf8(kind.path).c_str()) == 0;
}

void removeTemporary(const std::wstring& temporary) { std::remove(sqliteplus::toUtf8(temporary).c_str()); }

}  // namespace outputfile

#endif  // !_WIN32
