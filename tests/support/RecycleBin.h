// The Recycle Bin as the tests see it under Wine: the Unix trash of the user (XDG), where a folder
// sent to the bin keeps its name in files/ and gets a note in info/. The tests look there for
// what an export recycled, and take out what they put in. Windows (Wine) only.
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <cwchar>
#include <string>

#include "support/RemoveTree.h"

namespace testsupport {

// The path of the folder called name in Wine's Recycle Bin, or "" when this is not Wine.
inline std::wstring recycledFolder(const std::wstring& name) {
    wchar_t home[MAX_PATH] = {};  // Wine names the Unix home folder as \??\Z:\home\user
    if (!GetEnvironmentVariableW(L"WINEHOMEDIR", home, MAX_PATH) || wcsncmp(home, L"\\??\\", 4) != 0)
        return std::wstring();
    std::wstring trash = std::wstring(home + 4) + L"/.local/share/Trash/files/" + name;
    for (wchar_t& c : trash) {
        if (c == L'/') c = L'\\';
    }
    return trash;
}

// Removes the folder called name, and its note, from Wine's Recycle Bin.
inline void emptyFromRecycleBin(const std::wstring& name) {
    const std::wstring folder = recycledFolder(name);
    if (folder.empty()) return;
    removeDirectoryTree(folder.c_str(), 1);
    const std::wstring info =
        folder.substr(0, folder.rfind(L"\\files\\")) + L"\\info\\" + name + L".trashinfo";
    DeleteFileW(info.c_str());
}

}  // namespace testsupport

#endif
