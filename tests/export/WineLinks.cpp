/*
 * Looks up Wine's export for turning Windows paths into Unix paths, then runs the Unix ln or rm as
 * a process started from a Z: drive path. Each call then polls the Windows path until the link
 * appears or disappears. Any missing step makes makeUnixLink return false and makes removeUnixLink
 * return without acting.
 */
#ifdef _WIN32

#include "WineLinks.h"

#include <windows.h>

#include "support/TestSupport.h"

namespace exporttest {

namespace {

using ToUnixName = char*(CDECL*)(LPCWSTR);

// GetProcAddress gives null when kernel32 has no such export, and both callers take that to mean
// the test is not running under Wine.
ToUnixName wineUnixName() {
    return reinterpret_cast<ToUnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
}

std::wstring unixName(ToUnixName toUnix, const std::wstring& path) {
    char* name = toUnix(path.c_str());
    if (!name) return std::wstring();
    std::wstring result = testsupport::widen(name);
    // The text is widened before its buffer goes back to the process heap. Callers treat the empty
    // result from a null name as failure.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

bool runUnixTool(const wchar_t* tool, std::wstring command) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // command is the full command line, with the tool's own name as argument zero. It is taken by
    // value because CreateProcessW may write into that buffer.
    if (!CreateProcessW(tool, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    // Waits at most 10 seconds and ignores how that wait ends, so true means only that the process
    // started.
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}

// The Unix process is not a Windows one: its effect is waited for rather than its handle.
bool waitUntil(const std::wstring& path, bool present) {
    // 100 tries 50 ms apart give about 5 seconds in all.
    for (int i = 0; i < 100; ++i) {
        if ((GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) == present) return true;
        Sleep(50);
    }
    return false;
}

}  // namespace

bool makeUnixLink(const std::wstring& link, const std::wstring& target) {
    ToUnixName toUnix = wineUnixName();
    if (!toUnix) return false;
    // Splits at the last backslash so that the existing folder is translated and the last name is
    // appended in Unix form. For example, C:\t\l becomes the Unix name of C:\t followed by /l.
    const size_t slash = link.rfind(L'\\');
    const std::wstring unixTarget = unixName(toUnix, target);
    const std::wstring unixFolder = unixName(toUnix, link.substr(0, slash));  // the link does not exist yet
    if (unixTarget.empty() || unixFolder.empty()) return false;
    const std::wstring unixLink = unixFolder + L"/" + link.substr(slash + 1);
    if (!runUnixTool(L"Z:\\bin\\ln", L"ln -s \"" + unixTarget + L"\" \"" + unixLink + L"\"")) return false;
    // The link counts as made only once Windows sees something at that path.
    return waitUntil(link, true);
}

void removeUnixLink(const std::wstring& link) {
    ToUnixName toUnix = wineUnixName();
    if (!toUnix) return;
    const std::wstring unixLink = unixName(toUnix, link);
    if (unixLink.empty()) return;
    runUnixTool(L"Z:\\bin\\rm", L"rm -f \"" + unixLink + L"\"");
    waitUntil(link, false);
}

}  // namespace exporttest

#endif
