// Running a program of the build as its user runs it: a real process with real arguments, its
// standard streams in files, its exit status; on Windows also in a console window of its own,
// reading back what the console shows.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

// The path of a program of the build (binDir()/name, with ".exe" and, under Wine, drive Z:).
std::string programPath(const std::string& name);

struct ProcessResult {
    int exitCode = -1;  // -1 when it could not be started or did not end normally
    std::string out;    // everything it wrote to standard output
    std::string err;    // everything it wrote to standard error
};

// Runs program with args (each reaches it as one argument, whatever it holds) and input as its
// standard input. Its output goes through files in dir. env: variables set for it alone.
ProcessResult runProcess(const std::string& program, const std::vector<std::wstring>& args,
                         const TempDir& dir, const std::string& input = std::string(),
                         const std::vector<std::pair<std::string, std::string>>& env = {});

// The last line of text without its line end: a tool's own line comes last.
std::string lastLine(const std::string& text);
// The lines of a tool's output, each without its line end (LF or CR LF).
std::vector<std::string> linesOf(const std::string& text);

#ifdef _WIN32
// The same for a command line written out whole (cmd.exe reads its own differently).
ProcessResult runCommandLine(const std::wstring& commandLine, const TempDir& dir,
                             const std::string& input = std::string());

struct ConsoleResult {
    int exitCode = -1;
    std::wstring screen;    // the console's lines up to the cursor, trailing blanks removed, joined by "\n"
    std::string err;        // standard error (a file)
    unsigned codePage = 0;  // the console's output code page while the program ran
};

// Runs program in a console window made for it: its standard output is the console, its standard
// error goes to a file. codePage, when not 0, is set as the console's output code page first
// (the user's `chcp`). outFile, when not empty, takes its standard output instead, so that the
// program runs with a console but writes to a file, as under cmd's `>` or `for /f`.
ConsoleResult runInConsole(const std::string& program, const std::vector<std::wstring>& args,
                           const TempDir& dir, unsigned codePage = 0,
                           const std::string& outFile = std::string());
#endif

}  // namespace testsupport
