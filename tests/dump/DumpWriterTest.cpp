// Both dumps beside the study program writing the file (test-db-writer): they wait for a writer
// that lets go within their wait and dump what it wrote, and give up naming the lock when it keeps
// the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump/DumpRun.h"
#include "support/TestSupport.h"
#include "support/WriterProcess.h"

namespace {

const char kScript[] =
    "CREATE TABLE question(qid INTEGER PRIMARY KEY, answer TEXT);\n"
    "INSERT INTO question VALUES(1, 'apple-AAAA');\n"
    "INSERT INTO question VALUES(2, 'pear');\n";

const struct {
    const char* name;
    bool sqlite3;
} kDumps[] = {{"plain", false}, {"sqlite3", true}};

TEST(DumpWriter, AWriterThatLetsGoWithinTheWaitIsWaitedFor) {
    for (const auto& dump : kDumps) {
        SCOPED_TRACE(dump.name);
        testsupport::TempDir dir;
        const std::string path = testsupport::buildTestDb(dir, kScript);
        const size_t at = testsupport::readFile(path).find("apple-AAAA");
        ASSERT_NE(at, std::string::npos);
        // The writer changes a row and keeps its lock a moment longer before it lets go.
        std::vector<std::string> options = testsupport::patchArgs(at, "apple-BBBB");
        options.insert(options.end(), {"--hold", "300"});
        testsupport::WriterProcess writer;
        ASSERT_TRUE(writer.start(path, options, false)) << writer.output();
        const DumpRun run = runDump(path, dump.sqlite3);
        EXPECT_EQ(run.status, 0) << run.errorText();
        EXPECT_NE(run.script.find("apple-BBBB"), std::string::npos) << run.script;
        EXPECT_EQ(writer.finish(), 0);
    }
}

TEST(DumpWriter, AWriterThatKeepsTheFileMakesTheDumpGiveUpNamingTheLock) {
    for (const auto& dump : kDumps) {
        SCOPED_TRACE(dump.name);
        testsupport::TempDir dir;
        const std::string path = testsupport::buildTestDb(dir, kScript);
        testsupport::WriterProcess writer;
        ASSERT_TRUE(writer.start(path, {})) << writer.output();
        const DumpRun run = runDump(path, dump.sqlite3);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errorText().find("database is locked"), std::string::npos) << run.errorText();
        EXPECT_EQ(run.script.find("pear"), std::string::npos) << run.script;
        EXPECT_EQ(writer.finish(), 0);
    }
}

}  // namespace
