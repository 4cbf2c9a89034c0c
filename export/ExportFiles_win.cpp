#include "export/ExportFiles.h"

#include <shellapi.h>
#include <shlobj.h>

bool getSpecialFolderPath(int csidl, wchar_t* out) {
    IMalloc* shellMalloc = nullptr;
    if (FAILED(SHGetMalloc(&shellMalloc)) || !shellMalloc) return false;

    bool ok = false;
    LPITEMIDLIST idList = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(GetDesktopWindow(), csidl, &idList)) && idList) {
        // SHGetPathFromIDListW writes at most MAX_PATH characters, terminator included.
        wchar_t path[kExportPathCapacity] = {};
        if (SHGetPathFromIDListW(idList, path) && path[0] != L'\0') {
            lstrcpynW(out, path, static_cast<int>(kExportPathCapacity));
            ok = true;
        }
        shellMalloc->Free(idList);
    }
    shellMalloc->Release();
    return ok;
}

bool pathExists(const wchar_t* path) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(path, &data);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

bool isLinkEntry(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool renameEntry(const std::wstring& from, const std::wstring& to, bool* held) {
    // 30 tries 100 ms apart. Access denied is retried too: Windows reports a folder whose files
    // another program has open that way.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), 0)) return true;
        const DWORD error = GetLastError();
        const bool refused =
            error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
        if (!refused || attempt == 29) {
            if (held) *held = refused;
            return false;
        }
        Sleep(100);
    }
}

bool sendToRecycleBin(const std::wstring& path, HWND owner) {
    // A volume without a Recycle Bin (a network share, some removable drives) fails the query; the
    // shell would delete the folder for good there.
    SHQUERYRBINFO bin = {};
    bin.cbSize = sizeof(bin);
    if (FAILED(SHQueryRecycleBinW(path.c_str(), &bin))) return false;

    std::wstring from = path;
    from.push_back(L'\0');  // the list of names ends with an empty one
    SHFILEOPSTRUCTW operation = {};
    operation.hwnd = owner;
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // FOF_WANTNUKEWARNING overrides FOF_NOCONFIRMATION exactly where the item would not go to the
    // bin; everything else stays silent.
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_WANTNUKEWARNING | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationW(&operation);
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}
