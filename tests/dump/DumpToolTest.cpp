// The sqlite2-dump program itself: its help in both languages, its usage errors and exit status.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/TestSupport.h"
#include "support/ToolProcess.h"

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
    EXPECT_NE(r.out.find("sqlite2-dump --sqlite2 DB NEW.db"), std::string::npos);
    EXPECT_NE(r.out.find("修復したコピー"), std::string::npos);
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
        {"--sqlite2 " + study, 2},
        {"--sqlite2 " + study + " '" + dir.file("a.db") + "' extra", 2},
        {"--sqlite2 " + study + " '" + dir.file("b.db") + "'", 0},
        {"--sqlite2 '" + dir.file("missing.db") + "' '" + dir.file("c.db") + "'", 1},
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

// The repaired copy goes to a new file only: an existing one is refused, so swapped arguments
// never overwrite the database being rescued. A damaged file's copy exits with 1 and a summary.
TEST(DumpTool, TheRepairedCopyIsWrittenToANewFileAndTheDamagedOneStaysAsItWas) {
    testsupport::TempDir dir;
    std::string bytes = testsupport::readFile(testsupport::fixturePath("study_small.db"));
    std::fill(bytes.begin() + 3 * 1024, bytes.begin() + 4 * 1024, '\x5a');  // a page overwritten
    const std::string damaged = dir.file("damaged.db");
    ASSERT_TRUE(testsupport::writeFile(damaged, bytes));

    Result r = runTool("--sqlite2 '" + damaged + "' '" + dir.file("copy.db") + "'", dir.file("err"));
    std::string err = testsupport::readFile(dir.file("err"));
    EXPECT_EQ(r.status, 1) << err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(err.find("sqlite2-dump: table \""), std::string::npos) << err;
    EXPECT_NE(testsupport::lastLine(err).find(" rows written; lost: "), std::string::npos) << err;
    EXPECT_EQ(testsupport::readFile(damaged), bytes);
    const std::string copy = testsupport::readFile(dir.file("copy.db"));
    EXPECT_EQ(copy.compare(0, 47, "** This file contains an SQLite 2.1 database **"), 0);

    // Both names taken: refused, neither file changes.
    r = runTool("--sqlite2 '" + dir.file("copy.db") + "' '" + damaged + "'", dir.file("err"));
    err = testsupport::readFile(dir.file("err"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(err.find("exists already"), std::string::npos) << err;
    EXPECT_EQ(testsupport::readFile(damaged), bytes);
    EXPECT_EQ(testsupport::readFile(dir.file("copy.db")), copy);
}

}  // namespace

#endif  // _WIN32
