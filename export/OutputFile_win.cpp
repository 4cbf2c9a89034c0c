// The Windows side of OutputTarget.h. A regular file is one on a disk (GetFileType); the
// replacement keeps OUT's hidden, system, archive and not-indexed attributes, and a read-only OUT
// is refused before anything is written.
#ifdef _WIN32

#include <windows.h>

#include "export/OutputTarget.h"

namespace outputfile {

struct OutputKind::Kept {
    DWORD attributes;
};

unsigned long processId() { return GetCurrentProcessId(); }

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
    kind.kept = std::make_shared<const OutputKind::Kept>(OutputKind::Kept{info.dwFileAttributes});
    kind.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return kind;
}

bool replaceWith(const std::wstring& temporary, const OutputKind& kind) {
    if (kind.kept) {
        const DWORD kept =
            kind.kept->attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        SetFileAttributesW(temporary.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL);
    }
    return MoveFileExW(temporary.c_str(), kind.path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void removeTemporary(const std::wstring& temporary) {
    SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temporary.c_str());
}

}  // namespace outputfile

#endif  // _WIN32
