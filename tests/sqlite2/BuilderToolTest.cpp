// The sqlite2-build command: its exit status, its messages and the files it leaves, run as a user
// runs it (script on standard input, or the generator).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "BuilderFileCheck.h"
#include "support/TestSupport.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

using testsupport::TempDir;

struct ToolRun {
    int status;
    // status is the tool's exit code, or -1 on POSIX when the process did not exit normally.
    std::string errors;  // what it wrote to standard error
};

// Runs sqlite2-build with arguments (already quoted as needed) and an optional script on stdin.
ToolRun runTool(const TempDir& dir, const std::string& args, const std::string* script) {
#ifdef _WIN32
    const std::string exe = testsupport::binDir() + "\\sqlite2-build.exe";
#else
    const std::string exe = testsupport::binDir() + "/sqlite2-build";
#endif
    // The executable path is quoted so that a directory with spaces still runs.
    std::string cmd = "\"" + exe + "\" " + args;
    if (script) {
        // The script goes into a file inside the temporary directory and reaches the tool through
        // shell redirection of standard input.
        EXPECT_TRUE(testsupport::writeFile(dir.file("in.sql"), *script));
        cmd += " < \"" + dir.file("in.sql") + "\"";
    }
    cmd += " 2> \"" + dir.file("err.txt") + "\"";
#ifdef _WIN32
    cmd = "\"" + cmd + "\"";  // cmd.exe strips one outer pair of quotes
#endif
    int rc = std::system(cmd.c_str());
#ifndef _WIN32
    // On POSIX, std::system returns a wait status, which has to be decoded before it can be
    // compared with an exit code.
    rc = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
#endif
    ToolRun run{rc, testsupport::readFile(dir.file("err.txt"))};
    // The helper files are removed, so the directory is left with only what the tool itself wrote.
    std::filesystem::remove(dir.file("err.txt"));
    std::filesystem::remove(dir.file("in.sql"));
    return run;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

TEST(BuilderToolTest, BuildsFromStandardInputKeepingCrLf) {
    TempDir dir;
    // CR LF appears both between the statements and inside the quoted literal.
    std::string script = "CREATE TABLE t(a TEXT);\r\nINSERT INTO t VALUES('one\r\ntwo');\r\n";
    ToolRun run = runTool(dir, quoted(dir.file("out.db")), &script);
    EXPECT_EQ(run.status, 0) << run.errors;
    auto report = buildercheck::checkDatabaseFile(dir.file("out.db"));
    EXPECT_TRUE(report.problems.empty()) << buildercheck::describe(report);
    // The record holds the literal's CR LF byte for byte.
    EXPECT_NE(testsupport::readFile(dir.file("out.db")).find(std::string("one\r\ntwo\0", 9)),
              std::string::npos);
}

TEST(BuilderToolTest, RefusedScriptReportsTheLineAndWritesNothing) {
    TempDir dir;
    std::string script = "CREATE TABLE t(a);\nINSERT INTO t VALUES(1);\nDROP TABLE t;\n";
    ToolRun run = runTool(dir, quoted(dir.file("out.db")), &script);
    // Exit status 1 marks a refused script, as opposed to 2 for a usage error.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("line 3: expected CREATE TABLE, CREATE INDEX or INSERT INTO, found \"DROP\""),
              std::string::npos)
        << run.errors;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.db")));
}

TEST(BuilderToolTest, GeneratesStudyDatabasesWithAndWithoutIndices) {
    struct Case {
        const char* options;
        size_t trees;  // sqlite_master + tables + indices
    };
    // The trailing space in "--no-index " separates the option from the quoted output path.
    for (const Case& c : {Case{"", 8}, Case{"--no-index ", 5}}) {
        TempDir dir;
        ToolRun run = runTool(
            dir, std::string("--generate-pstudy 500 ") + c.options + quoted(dir.file("g.db")), nullptr);
        EXPECT_EQ(run.status, 0) << run.errors;
        auto report = buildercheck::checkDatabaseFile(dir.file("g.db"));
        EXPECT_TRUE(report.problems.empty()) << buildercheck::describe(report);
        EXPECT_EQ(report.trees.size(), c.trees) << c.options;
        ASSERT_NE(report.tree("question"), nullptr);
        EXPECT_EQ(report.tree("question")->entries, 500u);
    }
}

TEST(BuilderToolTest, UsageErrorsExitWithTwo) {
    TempDir dir;
    // The cases are: no arguments; a count and output path both missing; a non-numeric count; a
    // count with no output path; an unknown option; and two output paths.
    for (const char* args : {"", "--generate-pstudy", "--generate-pstudy many x.db", "--generate-pstudy 5",
                             "--frobnicate x.db", "a.db b.db"}) {
        ToolRun run = runTool(dir, args, nullptr);
        EXPECT_EQ(run.status, 2) << args;
        // Each usage message must name the program.
        EXPECT_NE(run.errors.find("sqlite2-build"), std::string::npos) << args;
    }
}

}  // namespace
