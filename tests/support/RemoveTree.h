// Removing a folder the tests made, with everything in it: what a test leaves on its desktop, in
// its temporary folders or in Wine's Recycle Bin. The product never deletes by walking a folder
// (export/ExportJob_win.cpp says why); the tests may, but not through a link. Windows (Wine) only.
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <string>

#include "export/ExportFiles.h"

namespace testsupport {

inline void clearReadOnlyAttribute(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
}

// Deletes the folder path with everything in it, depth first; nonzero when the folder itself was
// removed. clearReadOnly == 1 clears the read-only attribute of each entry first. A junction or
// symbolic link is removed itself; what it points to is never entered or touched.
inline int removeDirectoryTree(const wchar_t* path, int clearReadOnly) {
    std::wstring folder(path ? path : L"");
    // A path that no longer fits the system's path limit cannot be searched safely; leaving it
    // in place keeps the parent non-empty, so the caller reports the failure.
    if (folder.empty() || folder.size() + 4 >= kExportPathCapacity) return 0;

    // A junction or symbolic link to a folder: remove the link itself, never what it points to.
    if (isLinkEntry(folder)) {
        if (clearReadOnly == 1) clearReadOnlyAttribute(folder);
        return RemoveDirectoryW(folder.c_str()) ? 1 : 0;
    }

    std::wstring pattern = folder + L"\\*.*";
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        if (lstrcmpW(entry.cFileName, L".") == 0 || lstrcmpW(entry.cFileName, L"..") == 0) continue;
        std::wstring child = folder + L"\\" + entry.cFileName;
        if (child.size() >= kExportPathCapacity) continue;  // passed over; the removal then fails
        bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isFolder && (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            if (clearReadOnly == 1) clearReadOnlyAttribute(child);
            RemoveDirectoryW(child.c_str());
        } else if (isFolder) {
            removeDirectoryTree(child.c_str(), clearReadOnly);
        } else {
            if (clearReadOnly == 1) clearReadOnlyAttribute(child);
            DeleteFileW(child.c_str());
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);

    if (clearReadOnly == 1) clearReadOnlyAttribute(folder);
    return RemoveDirectoryW(folder.c_str()) ? 1 : 0;
}

}  // namespace testsupport

#endif  // _WIN32
