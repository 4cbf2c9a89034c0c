// The plain dump: the 2.8 shell's text, checked by hand for names and values that need quoting,
// and its behaviour on files it cannot read.
#include <gtest/gtest.h>

#include <string>

#include "dump/DumpRun.h"
#include "support/TestSupport.h"

namespace {

using testsupport::TempDir;

const char kQuotingScript[] =
    "CREATE TABLE b_t(v, w TEXT);\n"
    "INSERT INTO b_t VALUES('1.50', 1.50), ('+5', '+5'), (' 12', '12 '), ('1e5', '1E-5'), ('0x10', '-.5'),\n"
    "  ('1.', '.5'), ('', NULL), ('-0', 'it''s'), ('a''''b', 'x\r\ny'), ('\xE6\x97\xA5\xE6\x9C\xAC', '1,2');\n"
    "CREATE TABLE 'Odd Name'(\"first col\" varchar(20), [it's] INT);\n"
    "INSERT INTO 'Odd Name' VALUES('O''Brien', 12), (NULL, '007');\n"
    "CREATE TABLE a_1(id INTEGER PRIMARY KEY, t);\n"
    "INSERT INTO a_1 VALUES(-2147483648, 'low'), (2147483647, 'high');\n"
    "CREATE INDEX a_1_t ON a_1(t);\n"
    "CREATE TABLE \"it's\"(u UNIQUE);\n"
    "INSERT INTO \"it's\" VALUES('q');\n";

// Tables by name in byte order ('O' before 'a' before 'b' before 'i'), then indices; the
// automatic index of "it's" has no text and no line.
const char kQuotingDump[] =
    "BEGIN TRANSACTION;\n"
    "CREATE TABLE 'Odd Name'(\"first col\" varchar(20), [it's] INT);\n"
    "INSERT INTO 'Odd Name' VALUES('O''Brien',12);\n"
    "INSERT INTO 'Odd Name' VALUES(NULL,007);\n"
    "CREATE TABLE a_1(id INTEGER PRIMARY KEY, t);\n"
    "INSERT INTO a_1 VALUES(-2147483648,'low');\n"
    "INSERT INTO a_1 VALUES(2147483647,'high');\n"
    "CREATE TABLE b_t(v, w TEXT);\n"
    "INSERT INTO b_t VALUES(1.50,1.50);\n"
    "INSERT INTO b_t VALUES(+5,+5);\n"
    "INSERT INTO b_t VALUES(' 12','12 ');\n"
    "INSERT INTO b_t VALUES(1e5,1E-5);\n"
    "INSERT INTO b_t VALUES('0x10','-.5');\n"
    "INSERT INTO b_t VALUES('1.','.5');\n"
    "INSERT INTO b_t VALUES('',NULL);\n"
    "INSERT INTO b_t VALUES(-0,'it''s');\n"
    "INSERT INTO b_t VALUES('a''''b','x\r\ny');\n"
    "INSERT INTO b_t VALUES('\xE6\x97\xA5\xE6\x9C\xAC','1,2');\n"
    "CREATE TABLE \"it's\"(u UNIQUE);\n"
    "INSERT INTO 'it''s' VALUES('q');\n"
    "CREATE INDEX a_1_t ON a_1(t);\n"
    "COMMIT;\n";

TEST(PlainDump, WritesTheShellTextWithNamesAndValuesQuotedAsItDid) {
    TempDir dir;
    std::string db = testsupport::buildTestDb(dir, kQuotingScript);
    DumpRun run = runDump(db, false);
    EXPECT_EQ(run.status, 0) << run.errorText();
    EXPECT_EQ(run.script, kQuotingDump);
    EXPECT_TRUE(run.errors.empty()) << run.errorText();
}

TEST(PlainDump, NamedTablesAreMatchedWithLikeAndDumpedInTheOrderGiven) {
    TempDir dir;
    std::string db = testsupport::buildTestDb(dir, kQuotingScript);
    DumpRun run = runDump(db, false, {"A_1", "odd%", "none"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.script,
              "BEGIN TRANSACTION;\n"
              "CREATE TABLE a_1(id INTEGER PRIMARY KEY, t);\n"
              "INSERT INTO a_1 VALUES(-2147483648,'low');\n"
              "INSERT INTO a_1 VALUES(2147483647,'high');\n"
              "CREATE INDEX a_1_t ON a_1(t);\n"
              "CREATE TABLE 'Odd Name'(\"first col\" varchar(20), [it's] INT);\n"
              "INSERT INTO 'Odd Name' VALUES('O''Brien',12);\n"
              "INSERT INTO 'Odd Name' VALUES(NULL,007);\n"
              "COMMIT;\n");
}

TEST(PlainDump, EmptyAndShortFilesDumpAsEmptyDatabases) {
    for (const char* name : {"zero_length.db", "short_garbage.db"}) {
        DumpRun run = runDump(testsupport::fixturePath(name), false);
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.script, "BEGIN TRANSACTION;\nCOMMIT;\n") << name;
    }
}

TEST(PlainDump, AFileThatIsNoDatabaseWritesNothingAndFails) {
    for (const char* name : {"not_a_database_random.db", "not_a_database_sqlite3.db"}) {
        DumpRun run = runDump(testsupport::fixturePath(name), false);
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_EQ(run.script, "") << name;
        ASSERT_EQ(run.errors.size(), 1u) << name;
        EXPECT_EQ(run.errors[0], "sqlite2-dump: database disk image is malformed") << name;
    }
}

}  // namespace
