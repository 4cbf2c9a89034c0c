#include "export/ExportFiles.h"

#include <shellapi.h>
#include <shlobj.h>

#include "export/DisplayText.h"

namespace {

void replaceAll(std::wstring& text, wchar_t from, wchar_t to) {
    for (wchar_t& c : text) {
        if (c == from) c = to;
    }
}

bool equalsAsciiNoCase(const std::wstring& text, const wchar_t* ascii) {
    size_t i = 0;
    for (; ascii[i]; ++i) {
        if (i >= text.size()) return false;
        wchar_t c = text[i];
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
        if (c != ascii[i]) return false;
    }
    return i == text.size();
}

// The digits Windows accepts after COM and LPT in a device name: 0-9 and the superscripts 1-3.
bool isDeviceDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || c == 0x00B9 || c == 0x00B2 || c == 0x00B3;
}

// CON, PRN, AUX, NUL, COM0-9 and LPT0-9 (also with a superscript 1, 2 or 3) name devices whatever
// extension follows them.
bool isReservedDeviceName(const std::wstring& name) {
    std::wstring base = name.substr(0, name.find(L'.'));
    // Windows also ignores trailing spaces of the base name when it looks for a device.
    while (!base.empty() && base.back() == L' ') base.pop_back();
    static const wchar_t* const kPlain[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    for (const wchar_t* device : kPlain) {
        if (equalsAsciiNoCase(base, device)) return true;
    }
    if (base.size() == 4 && isDeviceDigit(base[3])) {
        std::wstring stem = base.substr(0, 3);
        if (equalsAsciiNoCase(stem, L"COM") || equalsAsciiNoCase(stem, L"LPT")) return true;
    }
    return false;
}

// A letter or digit in its full-width form (U+FF01..U+FF5E mirror U+0021..U+007E).
wchar_t fullWidth(wchar_t c) {
    return (c >= 0x21 && c <= 0x7E) ? static_cast<wchar_t>(c - 0x21 + 0xFF01) : c;
}

}  // namespace

void prepareFolderName(std::wstring& name) {
    // The look-alike passes, in this order; none of the replacements is touched by a later pass.
    replaceAll(name, L'\\', 0xFFE5);
    replaceAll(name, L'/', 0xFF0F);
    replaceAll(name, L':', 0xFF1A);
    replaceAll(name, L'*', 0xFF0A);
    replaceAll(name, L'?', 0xFF1F);
    replaceAll(name, L'"', 0x201D);
    replaceAll(name, L'<', 0xFF1C);
    replaceAll(name, L'>', 0xFF1E);
    replaceAll(name, L'|', 0xFF5C);

    // Names that would address something other than a new folder on the desktop.
    for (wchar_t& c : name) c = controlPicture(c);
    // Windows drops dots and spaces at the end of a name, so "A." would be "A" and ".." the parent.
    for (size_t i = name.size(); i > 0; --i) {
        wchar_t& c = name[i - 1];
        if (c == L'.') {
            c = 0xFF0E;
        } else if (c == L' ') {
            c = 0x3000;
        } else {
            break;
        }
    }
    if (isReservedDeviceName(name)) name[0] = fullWidth(name[0]);
    if (name.empty()) name = L"_";
}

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

namespace {

void clearReadOnlyAttribute(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
}

bool isLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

bool isLinkEntry(const std::wstring& path) { return isLink(GetFileAttributesW(path.c_str())); }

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

int removeDirectoryTree(const wchar_t* path, int clearReadOnly) {
    std::wstring folder(path ? path : L"");
    // A path that no longer fits the system's path limit cannot be searched safely; leaving it
    // in place keeps the parent non-empty, so the caller reports the failure.
    if (folder.empty() || folder.size() + 4 >= kExportPathCapacity) return 0;

    // A junction or symbolic link to a folder: remove the link itself, never what it points to.
    if (isLink(GetFileAttributesW(folder.c_str()))) {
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
        if (isFolder && isLink(entry.dwFileAttributes)) {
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
