#include "export/OutputFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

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

// A name in the folder of path (so the rename stays on one volume) that no other run uses. It is
// short, so that OUT's own name may be as long as the system allows.
std::wstring temporaryPathBeside(const std::wstring& path) {
#ifdef _WIN32
    const unsigned long id = GetCurrentProcessId();
#else
    const unsigned long id = static_cast<unsigned long>(getpid());
#endif
    std::filesystem::path out(path);
    return (out.parent_path() / (L".pssdb-export." + std::to_wstring(id) + L".tmp")).wstring();
}

#ifdef _WIN32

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

    // The writer leaves nothing behind when it fails; the temporary file is ours only after it
    // succeeded.
    const std::wstring temporary = temporaryPathBeside(kind.path);
    if (!write(temporary)) return OutputResult::WriteFailed;
    if (!replaceWith(temporary, kind)) {
        removeTemporary(temporary);
        return OutputResult::ReplaceFailed;
    }
    return OutputResult::Written;
}
