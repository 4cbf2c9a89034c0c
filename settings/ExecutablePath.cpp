#include <windows.h>

#include <cstdio>
#include <string>

#include "settings/AppSettings.h"

namespace {

// The module path can exceed MAX_PATH when the program runs from a long path; the buffer grows
// until the whole path fits rather than taking a cut path's folder for the real one.
std::wstring executablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        DWORD n = GetModuleFileNameW(nullptr, &buffer[0], size);
        if (n == 0) return std::wstring();
        // A full buffer means the path was cut (older systems do not even report the error).
        if (n < size) return buffer.substr(0, n);
        if (size >= 32768) return std::wstring();  // beyond the longest path the system allows
        buffer.assign(static_cast<size_t>(size) * 2, L'\0');
    }
}

}  // namespace

std::wstring pathBesideExecutable(const wchar_t* name) {
    std::wstring exe = executablePath();
    // The folder is everything up to the last separator (or the drive's colon).
    size_t cut = exe.find_last_of(L"\\/:");
    if (cut == std::wstring::npos) {
        // A bare name would send the INI functions to the Windows folder.
        std::fputs("pathBesideExecutable: the executable's folder is unknown\n", stderr);
        return std::wstring();
    }
    std::wstring path = exe.substr(0, cut + 1);
    if (path.back() == L':') path += L'\\';  // "C:" alone names the drive's current folder
    path += name ? name : L"";
    return path;
}
