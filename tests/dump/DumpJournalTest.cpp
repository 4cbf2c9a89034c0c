// A hot journal left by a writer that died: both dumps show the database as it was before that
// writer began, as every reader of the library does, and neither file is touched.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dump/DumpRun.h"
#include "support/TestSupport.h"

namespace {

using testsupport::TempDir;

void putBE32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char(v >> shift));
}

// A journal of the older format without checksums holding every page of the original file.
std::string journalOf(const std::string& original) {
    std::string j = "\xd9\xd5\x05\xf9\x20\xa1\x63\xd5";
    const uint32_t pages = uint32_t(original.size() / 1024);
    putBE32(j, pages);
    for (uint32_t pgno = 1; pgno <= pages; pgno++) {
        putBE32(j, pgno);
        j += original.substr(size_t(pgno - 1) * 1024, 1024);
    }
    return j;
}

TEST(DumpJournal, BothDumpsShowTheFileAsItWasBeforeTheInterruptedWrite) {
    TempDir dir;
    const char* schema = "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);\n";
    std::string before = testsupport::buildTestDb(
        dir, std::string(schema) + "INSERT INTO t VALUES(1, 'kept'), (2, '007');\n", "before.db");
    std::string after = testsupport::buildTestDb(
        dir, std::string(schema) + "INSERT INTO t VALUES(1, 'half'), (2, 'written');\n", "after.db");
    const std::string original = testsupport::readFile(before);
    const std::string halfWritten = testsupport::readFile(after);
    ASSERT_EQ(original.size(), halfWritten.size());
    const std::string journal = journalOf(original);
    ASSERT_TRUE(testsupport::writeFile(after + "-journal", journal));

    for (bool sqlite3 : {false, true}) {
        DumpRun expected = runDump(before, sqlite3);
        DumpRun run = runDump(after, sqlite3);
        EXPECT_EQ(run.status, 0) << run.errorText();
        EXPECT_EQ(run.script, expected.script);
        EXPECT_NE(run.script.find("'kept'"), std::string::npos) << run.script;
    }
    EXPECT_EQ(testsupport::readFile(after), halfWritten) << "the database was written";
    EXPECT_EQ(testsupport::readFile(after + "-journal"), journal) << "the journal was written";
}

}  // namespace
