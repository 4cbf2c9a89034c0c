// The sqlite2-dump program itself: its help in both languages, its usage errors and exit status.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/TestSupport.h"

namespace {

struct Result {
    int status = -1;
    std::string out;
};

// Runs the program with arguments (already quoted for the shell), standard error to a file.
Result runTool(const std::string& args, const std::string& errFile) {
    Result r;
    std::string command = "'" + testsupport::binDir() + "/sqlite2-dump' " + args + " 2>'" + errFile + "'";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(DumpTool, HelpIsInEnglishAndJapanese) {
    testsupport::TempDir dir;
    Result r = runTool("--help", dir.file("err"));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: sqlite2-dump DB [TABLE...]"), std::string::npos);
    EXPECT_NE(r.out.find("declared TEXT"), std::string::npos);
    EXPECT_NE(r.out.find("使い方: sqlite2-dump DB"), std::string::npos);
    EXPECT_NE(r.out.find("TEXT と宣言"), std::string::npos);
}

TEST(DumpTool, ExitStatusTellsUsageErrorsFailuresAndSuccess) {
    testsupport::TempDir dir;
    const std::string study = "'" + testsupport::fixturePath("study_small.db") + "'";
    const struct {
        std::string args;
        int status;
    } cases[] = {
        {"", 2},
        {"--sqlite3", 2},
        {"--sqlite3 " + study + " extra", 2},
        {"--bogus " + study, 2},
        {study, 0},
        {"--sqlite3 " + study, 0},
        {"'" + dir.file("missing.db") + "'", 1},
        {"--sqlite3 '" + dir.file("missing.db") + "'", 1},
        // A dump that could not be written whole is no success.
        {study + " >/dev/full", 1},
        {"--sqlite3 " + study + " >/dev/full", 1},
    };
    for (const auto& c : cases) {
        Result r = runTool(c.args, dir.file("err"));
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << testsupport::readFile(dir.file("err"));
    }
}

}  // namespace

#endif  // _WIN32
