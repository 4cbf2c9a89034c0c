/*
 * Starts test-db-writer as a child whose standard input and output are pipes kept by the
 * WriterProcess object, and reads its output line by line until it reports "locked" or "busy". The
 * object holds the child and both pipe ends from start() until finish(). finish() closes the
 * writer's input, which ends a --hold-stdin wait, reads its remaining output, waits for it and
 * returns its exit code. Every byte read is also kept in output_ for the test to inspect.
 */
#include "support/WriterProcess.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>

#include "support/TestSupport.h"

namespace testsupport {

namespace {

// Same rule as programPath: a Unix-form bin folder gets drive Z: under Wine.
std::string writerPath() {
    std::string dir = binDir();
#ifdef _WIN32
    if (!dir.empty() && dir[0] == '/') dir = "Z:" + dir;  // Wine: drive Z: is the Unix root
    return (std::filesystem::path(dir) / "test-db-writer.exe").string();
#else
    return (std::filesystem::path(dir) / "test-db-writer").string();
#endif
}

}  // namespace

// Each byte becomes two lowercase hex digits, high half first: offset 100 with bytes 0x01 0xFF
// gives {"--patch", "100", "01ff"}.
std::vector<std::string> patchArgs(unsigned long long offset, const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return {"--patch", std::to_string(offset), hex};
}

// After a finish() every handle is reset, so finishing again only returns -1.
WriterProcess::~WriterProcess() { finish(); }

// With holdUntilFinish the writer keeps the lock until finish() closes its input; without it the
// writer releases and exits by itself after printing.
bool WriterProcess::start(const std::string& db, const std::vector<std::string>& options,
                          bool holdUntilFinish) {
    std::vector<std::string> args{db};
    args.insert(args.end(), options.begin(), options.end());
    if (holdUntilFinish) args.push_back("--hold-stdin");
#ifdef _WIN32
    // Each argument is wrapped in plain quotes, so a path with spaces stays one argument.
    std::wstring commandLine = L"\"" + widen(writerPath()) + L"\"";
    for (const std::string& a : args) commandLine += L" \"" + widen(a) + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr, toChild = nullptr, fromChild = nullptr;
    if (!CreatePipe(&childIn, &toChild, &inherit, 0)) return false;
    if (!CreatePipe(&fromChild, &childOut, &inherit, 0)) {
        CloseHandle(childIn);
        CloseHandle(toChild);
        return false;
    }
    // Our ends stay ours: a child that inherited them would keep the pipe open.
    SetHandleInformation(toChild, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(fromChild, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childIn;
    si.hStdOutput = childOut;
    // Standard error is the test's own, so the writer's error messages show in the test's output,
    // not in output_.
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    BOOL started =
        CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // The child's ends are closed once it holds its copies; otherwise the read end would not reach
    // end of file after the writer exits.
    CloseHandle(childIn);
    CloseHandle(childOut);
    if (!started) {
        CloseHandle(toChild);
        CloseHandle(fromChild);
        return false;
    }
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    toChild_ = toChild;
    fromChild_ = fromChild;
#else
    int in[2], out[2];
    if (pipe(in) != 0) return false;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    std::string exe = writerPath();
    std::vector<std::string> argvText{exe};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // The child moves the pipe ends onto 0 and 1 and closes all four originals, so only those
        // two descriptors keep the pipes open in it.
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    // The child's ends are closed before pid is checked, so both the success and the fork-failure
    // paths keep only this side's ends.
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    pid_ = pid;
    toChild_ = in[1];
    fromChild_ = out[0];
#endif
    // Other lines are skipped; output that ends without either word, as on a usage or I/O error,
    // gives false while the child stays recorded for finish().
    std::string line;
    while (readLine(&line)) {
        if (line == "locked") return true;
        if (line == "busy") return false;
    }
    return false;
}

// One byte at a time, so nothing past the line end is taken from the pipe; a CR is dropped from
// the line but kept in output_. False at end of output or with no pipe, leaving any partial line
// in *line.
bool WriterProcess::readLine(std::string* line) {
    line->clear();
    for (;;) {
        char c = 0;
#ifdef _WIN32
        DWORD got = 0;
        if (!fromChild_ || !ReadFile(static_cast<HANDLE>(fromChild_), &c, 1, &got, nullptr) || got != 1)
            return false;
#else
        if (fromChild_ < 0 || read(fromChild_, &c, 1) != 1) return false;
#endif
        output_ += c;
        if (c == '\n') return true;
        if (c != '\r') *line += c;
    }
}

// Closing the input first lets a --hold-stdin writer release and exit; the wait comes only after
// its output has ended.
int WriterProcess::finish() {
    int code = -1;
#ifdef _WIN32
    if (toChild_) CloseHandle(static_cast<HANDLE>(toChild_));
    toChild_ = nullptr;
    if (process_) {
        // Keeps reading what it says, so a full pipe never holds it up.
        std::string line;
        while (readLine(&line)) {
        }
        WaitForSingleObject(static_cast<HANDLE>(process_), INFINITE);
        DWORD exitCode = 0;
        if (GetExitCodeProcess(static_cast<HANDLE>(process_), &exitCode)) code = static_cast<int>(exitCode);
        CloseHandle(static_cast<HANDLE>(process_));
        process_ = nullptr;
    }
    if (fromChild_) CloseHandle(static_cast<HANDLE>(fromChild_));
    fromChild_ = nullptr;
#else
    if (toChild_ >= 0) close(toChild_);
    toChild_ = -1;
    if (pid_ > 0) {
        std::string line;
        while (readLine(&line)) {
        }
        int status = 0;
        // A writer ended by a signal gives -1.
        if (waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) code = WEXITSTATUS(status);
        pid_ = -1;
    }
    if (fromChild_ >= 0) close(fromChild_);
    fromChild_ = -1;
#endif
    return code;
}

// The start result is not checked; finish() still returns the writer's exit code, such as 3 when
// the database was busy.
int runWriter(const std::string& db, const std::vector<std::string>& options) {
    WriterProcess writer;
    writer.start(db, options, false);
    return writer.finish();
}

}  // namespace testsupport
