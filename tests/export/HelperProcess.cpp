/*
 * Runs test-export-helper.exe as a child whose standard input and output are pipes held by this
 * object. start builds the quoted command line and the pipes, readLine takes the child's output
 * one line at a time, and finish closes the input pipe so the child sees end of input, then
 * collects its exit code. kill terminates the child and then runs finish.
 */
#ifdef _WIN32

#include "HelperProcess.h"

#include "support/TestSupport.h"

namespace exporttest {

HelperProcess::~HelperProcess() {
    // A helper still running when the object goes away is terminated, not waited for.
    if (process) kill();
}

bool HelperProcess::start(const std::vector<std::wstring>& args) {
    std::string dir = testsupport::binDir();
    if (!dir.empty() && dir[0] == '/') dir = "Z:" + dir;  // Wine: drive Z: is the Unix root
    std::wstring exe = testsupport::widen(dir + "/test-export-helper.exe");
    for (wchar_t& c : exe) {
        if (c == L'/') c = L'\\';
    }
    std::wstring command = L"\"" + exe + L"\"";
    for (const std::wstring& a : args) command += L" \"" + a + L"\"";

    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    if (!CreatePipe(&childIn, &toChild, &inherit, 0)) return false;
    if (!CreatePipe(&fromChild, &childOut, &inherit, 0)) return false;
    // The parent's ends must not be inherited: if the child held toChild too, closing it in finish
    // would never end the child's input.
    SetHandleInformation(toChild, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(fromChild, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &info);
    // The child's ends are closed here, so once the child exits, ReadFile on fromChild fails
    // instead of blocking forever.
    CloseHandle(childIn);
    CloseHandle(childOut);
    if (!started) return false;
    CloseHandle(info.hThread);
    process = info.hProcess;
    return true;
}

std::string HelperProcess::readLine() {
    std::string line;
    char c = 0;
    DWORD got = 0;
    // It reads one byte at a time so nothing past the newline is consumed, and it drops CR:
    // "held\r\n" reads as "held".
    while (fromChild && ReadFile(fromChild, &c, 1, &got, nullptr) && got == 1) {
        if (c == '\n') break;
        if (c != '\r') line += c;
    }
    return line;
}

int HelperProcess::finish() {
    if (!process) return -1;
    if (toChild) CloseHandle(toChild);
    toChild = nullptr;
    // It waits at most 60000 ms, one minute.
    WaitForSingleObject(process, 60000);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    process = nullptr;
    if (fromChild) CloseHandle(fromChild);
    fromChild = nullptr;
    return static_cast<int>(code);
}

void HelperProcess::kill() {
    if (process) {
        TerminateProcess(process, 9);
        WaitForSingleObject(process, 60000);
    }
    finish();
}

bool startHolding(HelperProcess& helper, const std::wstring& folder, const std::wstring& pattern,
                  const wchar_t* share, int ms) {
    // The helper must print "waiting" and then "held". A failed start skips both reads, and any
    // other first line skips the second read.
    return helper.start({L"hold", folder, pattern, share, std::to_wstring(ms)}) &&
           helper.readLine() == "waiting" && helper.readLine() == "held";
}

}  // namespace exporttest

#endif
