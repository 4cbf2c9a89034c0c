/*
 * Runs a build program as a child process whose standard input, output and error are files in a
 * TempDir, waits for it, and returns its exit code and captured streams. On Windows the arguments
 * are joined into one command line quoted for the run-time library's parser, the child inherits
 * handles opened on those files, and environment variables are set in this process for the length
 * of the call. runInConsole instead gives the child a new console and reads the screen back
 * afterwards. On POSIX the child is forked, its descriptors are replaced by the files, and execv
 * runs the program with the variables set only in the child.
 */
#include "support/ToolProcess.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>

namespace testsupport {

// Under Wine a bin folder in Unix form such as /build/bin becomes Z:/build/bin so the Windows side
// can open it.
std::string programPath(const std::string& name) {
    std::string dir = binDir();
#ifdef _WIN32
    if (!dir.empty() && dir[0] == '/') dir = "Z:" + dir;  // Wine: drive Z: is the Unix root
    return (std::filesystem::path(dir) / (name + ".exe")).string();
#else
    return (std::filesystem::path(dir) / name).string();
#endif
}

// Trailing line ends go first, so a final newline does not leave an empty last line: "a\nb\r\n"
// gives "b".
std::string lastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    const size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// A final newline adds no empty line, but inner blank lines stay: "a\r\nb\n" gives {"a", "b"},
// "a\n\nb" gives {"a", "", "b"}, and "" gives none.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

#ifdef _WIN32

namespace {

// One argument as the run-time library's parser reads it back: quoted, with the backslashes
// before a quote (and before the closing quote) doubled.
std::wstring quoteArgument(const std::wstring& arg) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The program name is quoted the same way, so a path with spaces stays the first token.
std::wstring commandLineOf(const std::string& program, const std::vector<std::wstring>& args) {
    std::wstring line = quoteArgument(widen(program));
    for (const std::wstring& a : args) line += L" " + quoteArgument(a);
    return line;
}

// The handle is created inheritable so a child started with handle inheritance can use it as a
// standard handle; writing creates or truncates, reading needs the file to exist.
HANDLE openInherited(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    return CreateFileW(widen(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts the command with the given standard handles and waits for its end; its exit code.
int runAndWait(std::wstring commandLine, HANDLE in, HANDLE out, HANDLE err) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    // STARTF_USESTDHANDLES makes the child take exactly the three given handles rather than this
    // process's own.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line buffer, hence the by-value copy passed as a
    // mutable pointer; a process that cannot start gives -1.
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    // No time limit: the exit code is read only after the process has ended, and both its handles
    // are closed since the caller keeps neither.
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

// Sets the variables for the life of the object, then puts back what was there.
class ScopedEnvironment {
public:
    // Each old value is saved before the new one is set; an unset or empty variable is recorded as
    // absent.
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& env) {
        for (const auto& [name, value] : env) {
            const std::wstring wideName = widen(name);
            wchar_t old[32767];
            const DWORD n = GetEnvironmentVariableW(wideName.c_str(), old, 32767);
            saved_.push_back({wideName, n > 0 && n < 32767, std::wstring(old, n < 32767 ? n : 0)});
            SetEnvironmentVariableW(wideName.c_str(), widen(value).c_str());
        }
    }
    // A variable that was absent before is deleted by passing null.
    ~ScopedEnvironment() {
        for (const Saved& s : saved_)
            SetEnvironmentVariableW(s.name.c_str(), s.had ? s.value.c_str() : nullptr);
    }

private:
    struct Saved {
        std::wstring name;
        bool had;
        std::wstring value;
    };
    std::vector<Saved> saved_;
};

}  // namespace

// The variables are set in this process, so the child inherits them; the scope ends after
// runCommandLine has waited, putting them back.
ProcessResult runProcess(const std::string& program, const std::vector<std::wstring>& args,
                         const TempDir& dir, const std::string& input,
                         const std::vector<std::pair<std::string, std::string>>& env) {
    ScopedEnvironment scoped(env);
    return runCommandLine(commandLineOf(program, args), dir, input);
}

// The three files have fixed names in dir, so later runs in the same dir overwrite earlier ones.
// When input cannot be written nothing runs and exitCode stays -1 with empty out and err.
ProcessResult runCommandLine(const std::wstring& commandLine, const TempDir& dir, const std::string& input) {
    ProcessResult result;
    const std::string inPath = dir.file("process-in.txt"), outPath = dir.file("process-out.txt"),
                      errPath = dir.file("process-err.txt");
    if (!writeFile(inPath, input)) return result;
    HANDLE in = openInherited(inPath, false), out = openInherited(outPath, true),
           err = openInherited(errPath, true);
    // The child runs only when all three handles opened; whichever did open is closed either way,
    // before the output files are read back.
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE)
        result.exitCode = runAndWait(commandLine, in, out, err);
    for (HANDLE h : {in, out, err}) {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

ConsoleResult runInConsole(const std::string& program, const std::vector<std::wstring>& args,
                           const TempDir& dir, unsigned codePage, const std::string& outFile) {
    // A process has at most one console, so the current one is detached before AllocConsole makes
    // a new one, and AllocConsole changes the standard handles, which is why they are saved first
    // and set back at the end.
    ConsoleResult result;
    // A console of our own for the run; the test's own standard handles are put back afterwards
    // (the run-time library's streams keep writing where they did).
    const HANDLE savedIn = GetStdHandle(STD_INPUT_HANDLE), savedOut = GetStdHandle(STD_OUTPUT_HANDLE),
                 savedErr = GetStdHandle(STD_ERROR_HANDLE);
    FreeConsole();
    if (!AllocConsole()) return result;
    if (codePage != 0) SetConsoleOutputCP(codePage);
    // Read back after setting, so it records the page the console actually uses, also when
    // codePage is 0.
    result.codePage = GetConsoleOutputCP();
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    // CONOUT$ opens the new console's screen buffer inheritably; the handle serves as the child's
    // output and for reading the screen afterwards.
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, OPEN_EXISTING, 0, nullptr);
    const std::string inPath = dir.file("console-in.txt"), errPath = dir.file("console-err.txt");
    // An empty input file gives the child a standard input that ends at once.
    writeFile(inPath, "");
    HANDLE in = openInherited(inPath, false), err = openInherited(errPath, true);
    HANDLE out = outFile.empty() ? console : openInherited(outFile, true);
    if (console != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
        out != INVALID_HANDLE_VALUE) {
        result.exitCode = runAndWait(commandLineOf(program, args), in, out, err);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        // Each row from the top through the cursor's row is read at full buffer width and stripped
        // of trailing blanks; a program that printed "hi\n" leaves the cursor on row 1, so screen
        // is "hi\n".
        if (GetConsoleScreenBufferInfo(console, &info)) {
            std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
            for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
                DWORD got = 0;
                ReadConsoleOutputCharacterW(console, &row[0], static_cast<DWORD>(row.size()), COORD{0, y},
                                            &got);
                std::wstring line = row.substr(0, got);
                while (!line.empty() && (line.back() == L' ' || line.back() == L'\0')) line.pop_back();
                if (y > 0) result.screen += L'\n';
                result.screen += line;
            }
        }
    }
    // The console handle is closed only once, even when it also served as standard output.
    if (out != console && out != INVALID_HANDLE_VALUE) CloseHandle(out);
    for (HANDLE h : {console, in, err}) {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    FreeConsole();
    SetStdHandle(STD_INPUT_HANDLE, savedIn);
    SetStdHandle(STD_OUTPUT_HANDLE, savedOut);
    SetStdHandle(STD_ERROR_HANDLE, savedErr);
    result.err = readFile(errPath);
    return result;
}

#else

// argv points into strings that live past execv; argv[0] is the program path itself.
ProcessResult runProcess(const std::string& program, const std::vector<std::wstring>& args,
                         const TempDir& dir, const std::string& input,
                         const std::vector<std::pair<std::string, std::string>>& env) {
    ProcessResult result;
    const std::string inPath = dir.file("process-in.txt"), outPath = dir.file("process-out.txt"),
                      errPath = dir.file("process-err.txt");
    if (!writeFile(inPath, input)) return result;
    std::vector<std::string> text{program};
    for (const std::wstring& a : args) text.push_back(narrow(a));
    std::vector<char*> argv;
    for (std::string& a : text) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const pid_t pid = fork();
    // In the child the three files go onto descriptors 0, 1 and 2; a failed open, or an execv that
    // returns, ends the child with 127, which the parent then reports as its exit code.
    if (pid == 0) {
        const int in = open(inPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // setenv changes only the child's environment, which execv passes on.
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    // A failed fork, a failed wait or a child ended by a signal leaves exitCode at -1.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

#endif

}  // namespace testsupport
