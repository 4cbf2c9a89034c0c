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
        // Options may follow the path; one the tool does not know is refused there too.
        {study + " --sqlite3", 0},
        {study + " --bogus", 2},
        {study + " -", 2},
        {study + " element_info --sqlite3", 2},
        {"--sqlite3 " + study + " --sqlite3", 2},
        {study + " -- -element_info", 0},
        {"-- --sqlite3", 1},  // a database of that name, which is not there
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

TEST(DumpTool, AnOptionAfterThePathDoesWhatItDoesBeforeIt) {
    testsupport::TempDir dir;
    const std::string study = "'" + testsupport::fixturePath("study_small.db") + "'";
    for (const char* option : {"--sqlite3", "--"}) {
        Result before = runTool(std::string(option) + " " + study, dir.file("err"));
        Result after = runTool(study + " " + option, dir.file("err"));
        EXPECT_EQ(after.status, 0) << option;
        EXPECT_EQ(after.out, before.out) << option;
        EXPECT_NE(after.out.find("CREATE TABLE "), std::string::npos) << option;
    }
    EXPECT_NE(runTool(study + " --sqlite3", dir.file("err")).out.find("CREATE TABLE \"folder\""),
              std::string::npos);
    Result r = runTool(study + " --bogus", dir.file("err"));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(testsupport::readFile(dir.file("err")).find("usage: sqlite2-dump DB [TABLE...]"), 0u);
}

}  // namespace

#endif  // _WIN32
