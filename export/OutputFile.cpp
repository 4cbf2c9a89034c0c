#include "export/OutputFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

#include <filesystem>

#include "platform/TextConvert.h"

namespace {

// What is at OUT now.
struct OutputKind {
    bool replace = true;  // absent or a regular file: write beside, then rename
    bool readOnly = false;
    std::wstring path;  // the name to replace: OUT, or the file a link at OUT leads to
#ifdef _WIN32
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
#else
    struct stat info = {};
    bool existed = false;
#endif
};

// Where the document is written before it takes OUT's place: a new, empty file in the folder of
// path (so the rename stays on one volume), created here so that it is ours alone. The name is
// never an existing file or a link someone left there, and on POSIX only we can read the file
// until it gets OUT's mode. The name is short, so OUT's own may be as long as the system allows.
// Empty when no name could be taken (a folder we cannot write to): the write then fails as it
// would have.
enum class Create { Created, NameTaken, Failed };
Create createExclusive(const std::wstring& path);

std::wstring reserveTemporaryBeside(const std::wstring& path) {
#ifdef _WIN32
    const unsigned long id = GetCurrentProcessId();
#else
    const unsigned long id = static_cast<unsigned long>(getpid());
#endif
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = L".pssdb-export." + std::to_wstring(id);
        if (attempt > 0) name += L"." + std::to_wstring(attempt);
        const std::wstring candidate = (folder / (name + L".tmp")).wstring();
        switch (createExclusive(candidate)) {
        case Create::Created: return candidate;
        case Create::NameTaken: continue;
        case Create::Failed: return std::wstring();
        }
    }
    return std::wstring();
}

#ifdef _WIN32

Create createExclusive(const std::wstring& path) {
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return Create::Created;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Create::NameTaken : Create::Failed;
}

OutputKind inspect(const std::wstring& out) {
    OutputKind kind;
    kind.path = out;
    HANDLE h =
        CreateFileW(out.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Absent: a new file. Anything else that cannot be looked at (CON without a console,
        // a file locked against us) is written straight, exactly as a direct write would try.
        kind.replace = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return kind;
    }
    const DWORD type = GetFileType(h);
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool known = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (type != FILE_TYPE_DISK || !known) {
        kind.replace = false;  // NUL, CON, COM1, a pipe
        return kind;
    }
    kind.attributes = info.dwFileAttributes;
    kind.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return kind;
}

bool replaceWith(const std::wstring& temporary, const OutputKind& kind) {
    if (kind.attributes != INVALID_FILE_ATTRIBUTES) {
        const DWORD kept = kind.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        SetFileAttributesW(temporary.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL);
    }
    return MoveFileExW(temporary.c_str(), kind.path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void removeTemporary(const std::wstring& temporary) {
    SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temporary.c_str());
}

#else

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
    if (stat(native.c_str(), &kind.info) != 0) return kind;  // absent (or unreachable: the write says)
    kind.existed = true;
    if (!S_ISREG(kind.info.st_mode)) {
        kind.replace = false;  // a device, a pipe, a socket
        return kind;
    }
    // No write permission at all, or none for us: the file is meant to stay as it is, even for root.
    kind.readOnly = (kind.info.st_mode & 0222) == 0 || access(native.c_str(), W_OK) != 0;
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
    if (kind.existed) {
        // The owner first: a change of owner may clear the set-id bits that chmod then restores.
        if (chown(from.c_str(), kind.info.st_uid, kind.info.st_gid) != 0) {
            // Only root may give a file away; the mode below is still kept.
        }
        chmod(from.c_str(), kind.info.st_mode & 07777);
    } else {
        // A new OUT gets the mode a direct write would have given it.
        const mode_t mask = umask(0);
        umask(mask);
        chmod(from.c_str(), 0666 & ~mask);
    }
    return std::rename(from.c_str(), sqliteplus::toUtf8(kind.path).c_str()) == 0;
}

void removeTemporary(const std::wstring& temporary) { std::remove(sqliteplus::toUtf8(temporary).c_str()); }

#endif

}  // namespace

OutputResult writeOutputFile(const std::wstring& out, const std::function<bool(const std::wstring&)>& write) {
    const OutputKind kind = inspect(out);
    if (!kind.replace) return write(out) ? OutputResult::Written : OutputResult::WriteFailed;
    if (kind.readOnly) return OutputResult::ReadOnly;

    const std::wstring temporary = reserveTemporaryBeside(kind.path);
    if (temporary.empty()) return OutputResult::WriteFailed;
    if (!write(temporary)) {
        removeTemporary(temporary);  // the writer removes what it wrote; not the empty file it never opened
        return OutputResult::WriteFailed;
    }
    if (!replaceWith(temporary, kind)) {
        removeTemporary(temporary);
        return OutputResult::ReplaceFailed;
    }
    return OutputResult::Written;
}
