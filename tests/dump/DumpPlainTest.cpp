// The plain dump: the 2.8 shell's text, checked by hand for names and values that need quoting,
// and its behaviour on files it cannot read.
#include <gtest/gtest.h>

#include <string>

#include "dump/DumpRun.h"
#include "support/TestSupport.h"

namespace {

using testsupport::TempDir;

// Values chosen to sit on the edge of looking numeric, in an untyped column and a TEXT column
// alike; the expected dump shows each text written bare when it reads as a number (1.50, +5, 1e5,
// -0) and quoted otherwise (' 12', '0x10', '1.'), with embedded quotes doubled and CR LF kept as
// it is.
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

// The whole script is compared byte for byte, and a clean file must leave the error stream empty.
TEST(PlainDump, WritesTheShellTextWithNamesAndValuesQuotedAsItDid) {
    TempDir dir;
    std::string db = testsupport::buildTestDb(dir, kQuotingScript);
    DumpRun run = runDump(db, false);
    EXPECT_EQ(run.status, 0) << run.errorText();
    EXPECT_EQ(run.script, kQuotingDump);
    EXPECT_TRUE(run.errors.empty()) << run.errorText();
}

// Names are matched with LIKE, so "A_1" finds a_1 regardless of case and "odd%" finds 'Odd Name';
// "none" matches nothing and still leaves the status at 0. Each table's index follows it here,
// where a full dump puts every index last.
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

// A file of zero length or too short to hold a header is taken as an empty database: status 0 and
// only the transaction's two lines.
TEST(PlainDump, EmptyAndShortFilesDumpAsEmptyDatabases) {
    for (const char* name : {"zero_length.db", "short_garbage.db"}) {
        DumpRun run = runDump(testsupport::fixturePath(name), false);
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.script, "BEGIN TRANSACTION;\nCOMMIT;\n") << name;
    }
}

// A file of full size that is not a database yields an empty script, status 1 and a single error
// line carrying the program's prefix and the library's text.
TEST(PlainDump, AFileThatIsNoDatabaseWritesNothingAndFails) {
    for (const char* name : {"not_a_database_random.db", "not_a_database_sqlite3.db"}) {
        DumpRun run = runDump(testsupport::fixturePath(name), false);
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_EQ(run.script, "") << name;
        ASSERT_EQ(run.errors.size(), 1u) << name;
        EXPECT_EQ(run.errors[0], "sqlite2-dump: database disk image is malformed") << name;
    }
}

// Three tables, the middle one's root page overwritten with noise (pages: 1 header, 2 schema, 3 a,
// 4 b, 5 c, 6 ci), or one of them with a column named in brackets.
std::string threeTables(const TempDir& dir, const char* middle) {
    // The middle text is placed between a and c, so b's table is created second and takes page 4,
    // as the layout above lists.
    return testsupport::buildTestDb(
        dir, std::string("CREATE TABLE a(x);\nINSERT INTO a VALUES(1), ('two');\n") + middle +
                 "CREATE TABLE c(z);\nINSERT INTO c VALUES('c1');\n"
                 "CREATE INDEX ci ON c(z);\n");
}

// Three outcomes for table b: an unreadable root, a bracketed column name that the shell's SELECT
// * cannot handle, and the same name in double quotes, which dumps normally. Only the first two
// are failures.
TEST(PlainDump, ATableThatCannotBeReadStopsAndTheDumpGoesOnWithTheOthersAndTheSchema) {
    TempDir dir;
    const struct {
        const char* name;
        const char* middle;  // table b
        bool noise;          // b's root page overwritten
        std::string bRows;   // what the dump holds of b after its line
        const char* said;    // a piece of the error stream's line about b
    } cases[] = {
        {"a root page of noise", "CREATE TABLE b(y);\nINSERT INTO b VALUES('b1');\n", true, "",
         "sqlite2-dump: table b: the read stopped after 0 rows: database disk image is malformed; the dump holds "
         "this table's rows up to there and goes on"},
        {"a column named [br]", "CREATE TABLE b(y, \"[br]\");\nINSERT INTO b VALUES('b1', 2);\n", false, "",
         "sqlite2-dump: table b: no rows dumped: its column [br] is named in brackets, on which the 2.8 shell's "
         "SELECT * fails"},
        {"a column named \"br\"", "CREATE TABLE b(y, \"br\");\nINSERT INTO b VALUES('b1', 2);\n", false,
         "INSERT INTO b VALUES('b1',2);\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = threeTables(dir, c.middle);
        if (c.noise) {
            std::string file = testsupport::readFile(path);
            // Page n starts at (n - 1) * 1024, so offset 3 * 1024 = 3072 is the start of page 4,
            // b's root; the formula gives a fixed, non-zero byte pattern in place of the page.
            for (size_t i = 0; i < 1024; i++) file[3 * 1024 + i] = char((i * 151 + 7) & 0xff);
            ASSERT_TRUE(testsupport::writeFile(path, file));
        }
        // Everything up to and including the first ";\n" of the middle text, e.g. "CREATE TABLE
        // b(y);\n": b's CREATE line is expected in the dump even when none of its rows are.
        std::string bLine = std::string(c.middle).substr(0, std::string(c.middle).find(";\n") + 2);
        DumpRun run = runDump(path, false);
        // a and c must come out whole around b whatever happened to b, and the index of c still
        // follows at the end.
        EXPECT_EQ(run.script,
                  "BEGIN TRANSACTION;\n"
                  "CREATE TABLE a(x);\n"
                  "INSERT INTO a VALUES(1);\n"
                  "INSERT INTO a VALUES('two');\n" +
                      bLine + c.bRows +
                      "CREATE TABLE c(z);\n"
                      "INSERT INTO c VALUES('c1');\n"
                      "CREATE INDEX ci ON c(z);\n"
                      "COMMIT;\n");
        // The exit status is 1 exactly in the cases that expect an error line.
        EXPECT_EQ(run.status, c.said ? 1 : 0);
        if (c.said) {
            ASSERT_EQ(run.errors.size(), 1u) << run.errorText();
            // A result of 0 from find means the error line begins with the expected text, not
            // merely contains it.
            EXPECT_EQ(run.errors[0].find(c.said), 0u) << run.errors[0];
            // The line about b must not contain the phrase "as the 2.8 shell did".
            EXPECT_EQ(run.errors[0].find("as the 2.8 shell did"), std::string::npos);
        } else {
            EXPECT_TRUE(run.errors.empty()) << run.errorText();
        }
    }
}

}  // namespace
