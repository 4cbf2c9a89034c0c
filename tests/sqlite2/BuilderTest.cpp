// The database builder and its script language, checked on the files they write: every file must
// pass the independent structural check (BuilderFileCheck), hold the trees the rows call for, and
// every refused script must name its line and leave no file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "BuilderFileCheck.h"
#include "sqlite2/builder/builder.h"
#include "sqlite2/builder/script.h"
#include "support/TestSupport.h"
#include "tools/common/StudyGenerator.h"

namespace {

using buildercheck::checkDatabaseFile;
using buildercheck::describe;
using testsupport::TempDir;

// Builds a literal of exactly n copies of c, so the tests can set a payload length to the byte.
std::string repeat(char c, size_t n) { return std::string(n, c); }

TEST(BuilderTest, CheckerAcceptsTheLibrarysOwnStudyFile) {
    // The checker stands in for the library's integrity check, so it must pass what the library made.
    auto report = checkDatabaseFile(testsupport::fixturePath("study_small.db"));
    EXPECT_TRUE(report.problems.empty()) << describe(report);
    ASSERT_NE(report.tree("question"), nullptr);
    // The fixture's question table is expected to hold 45 rows, one tree entry per row.
    EXPECT_EQ(report.tree("question")->entries, 45u);
}

TEST(BuilderTest, EmptyTablesGetEmptyRootsInDeclarationOrder) {
    TempDir dir;
    std::string path =
        testsupport::buildTestDb(dir,
                                 "CREATE TABLE a(x INTEGER PRIMARY KEY, y TEXT UNIQUE, z, PRIMARY KEY(z));\n"
                                 "CREATE TABLE b(p);\n"
                                 "CREATE INDEX b_p ON b(p);\n");
    // Every object here is empty, so each tree is a single root page with no cells.
    auto report = checkDatabaseFile(path);
    EXPECT_TRUE(report.problems.empty()) << describe(report);
    // Page 2 holds sqlite_master, then one root per object in sqlite_master order.
    std::vector<std::pair<std::string, uint32_t>> expected = {
        {"sqlite_master", 2}, {"a", 3}, {"(a autoindex 1)", 4}, {"(a autoindex 2)", 5}, {"b", 6}, {"b_p", 7}};
    // Asserting the size first keeps the loop below from indexing past the end of report.trees.
    ASSERT_EQ(report.trees.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(report.trees[i].name, expected[i].first);
        EXPECT_EQ(report.trees[i].root, expected[i].second);
    }
    // Seven pages means page 1 plus the six one-page roots, with no free or spare page after the
    // last root at page 7.
    EXPECT_EQ(report.pageCount, 7u);
}

TEST(BuilderTest, PayloadsAroundEveryBoundaryKeepTheFileSound) {
    // One text column: the record is off0 off1 text NUL, so with 1-byte offsets the payload is
    // 4 (key) + 3 + length. Lengths around 229/230 straddle the 236-byte local payload, around
    // 252/253 the 1-to-2-byte offset width, around 65530/65531 the 2-to-3-byte width, and 1245
    // fills one overflow page exactly.
    const size_t lengths[] = {0,    1,    228,  229,  230,   231,   252,   253,   254,   1244,
                              1245, 1246, 2265, 2266, 65529, 65530, 65531, 65532, 200000};
    std::string script = "CREATE TABLE t(body TEXT);\nCREATE INDEX t_body ON t(body);\n";
    // Each length becomes its own single-row INSERT, so every boundary case is a separate row and
    // a separate index key.
    for (size_t n : lengths) script += "INSERT INTO t VALUES('" + repeat('x', n) + "');\n";
    TempDir dir;
    auto report = checkDatabaseFile(testsupport::buildTestDb(dir, script));
    EXPECT_TRUE(report.problems.empty()) << describe(report);
    ASSERT_NE(report.tree("t"), nullptr);
    // One table entry per listed length, 19 in all.
    EXPECT_EQ(report.tree("t")->entries, std::size(lengths));
    // The index key is the whole text, so the long texts must spill into overflow pages in the
    // index tree as well as in the table.
    EXPECT_GT(report.tree("t_body")->overflowPages, 0u);
}

TEST(BuilderTest, ManyRowsBuildDeepBalancedTrees) {
    // 252-byte cells (overflowing rows) fit four to a page, so 700 rows need depth 4 in the table
    // and the index on the same long texts.
    std::string script =
        "CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT, n);\nCREATE INDEX t_body ON t(body);\n"
        "CREATE INDEX t_n ON t(n);\n";
    for (int i = 0; i < 700; i++) {
        // The rowid is i*3-1000, so keys run from -1000 up to 1097 and include negatives. The body
        // starts with i%97, so body order differs from rowid order, and its 300 to 349 y's keep
        // every row over the local payload. For n, 7919 mod 1000 is 919, which shares no factor
        // with 1000, so the 700 values of (i*7919)%1000 are all distinct but scattered.
        script += "INSERT INTO t VALUES(" + std::to_string(i * 3 - 1000) + ", '" + std::to_string(i % 97) +
                  repeat('y', 300 + size_t(i % 50)) + "', " + std::to_string((i * 7919) % 1000) + ");\n";
    }
    TempDir dir;
    auto report = checkDatabaseFile(testsupport::buildTestDb(dir, script));
    EXPECT_TRUE(report.problems.empty()) << describe(report);
    EXPECT_GE(report.tree("t")->depth, 3);
    EXPECT_GE(report.tree("t_body")->depth, 3);
    EXPECT_EQ(report.tree("t_n")->entries, 700u);
    // The short integer keys of t_n fit many to a page, so only a non-zero depth is asked of that
    // index.
    EXPECT_GE(report.tree("t_n")->depth, 1);
}

TEST(BuilderTest, LevelCountsThatEndOnALiftedEntryStillBalance) {
    // Small rows of a fixed size: 63 cells per page. Counts around multiples of 64 make the
    // greedy cut end exactly on an entry meant for the level above.
    for (int n : {62, 63, 64, 65, 127, 128, 129, 4095, 4096, 4097}) {
        std::string script = "CREATE TABLE t(a);\nINSERT INTO t VALUES(1)";
        // One INSERT carries all n rows: for n = 3 the statement is VALUES(1),(1),(1).
        for (int i = 1; i < n; i++) script += ",(1)";
        script += ";\n";
        TempDir dir;
        auto report = checkDatabaseFile(testsupport::buildTestDb(dir, script));
        // The row count goes into the message, so a failure shows which of the counts broke the
        // balance.
        EXPECT_TRUE(report.problems.empty()) << n << " rows:\n" << describe(report);
        EXPECT_EQ(report.tree("t")->entries, size_t(n));
    }
}

TEST(BuilderTest, GeneratedStudyDatabasesAreSoundAndRepeatable) {
    for (bool indexed : {true, false}) {
        studygen::PStudyShape shape;
        shape.questions = 2000;
        shape.indexed = indexed;
        std::string images[2];
        // A fresh builder for each image, so the two images come from two independent runs over
        // the same shape.
        for (std::string& image : images) {
            sqlite2::DatabaseBuilder b;
            std::string err;
            ASSERT_TRUE(studygen::addPStudyContent(&b, shape, &err)) << err;
            // image() returns the whole file in memory, which lets the two runs be compared byte
            // for byte before anything is written.
            ASSERT_TRUE(b.image(&image, &err)) << err;
        }
        EXPECT_EQ(images[0], images[1]);
        TempDir dir;
        ASSERT_TRUE(testsupport::writeFile(dir.file("g.db"), images[0]));
        auto report = checkDatabaseFile(dir.file("g.db"));
        EXPECT_TRUE(report.problems.empty()) << describe(report);
        EXPECT_EQ(report.tree("question")->entries, 2000u);
        EXPECT_EQ(report.tree("section")->entries, 2000u);
        // The section_sid index tree exists only in the indexed shape.
        EXPECT_EQ(report.tree("section_sid") != nullptr, indexed);
        // The indexed shape has three more trees than the plain one, 8 against 5, counting
        // sqlite_master.
        EXPECT_EQ(report.trees.size(), indexed ? 8u : 5u);
    }
}

TEST(BuilderTest, RefusedScriptsNameTheLineAndLeaveNoFile) {
    struct Case {
        std::string script;
        const char* message;
    };
    // Messages are matched as substrings, so some cases check only a prefix, and the two
    // uniqueness cases carry no line number. The cases expect these outcomes: '01' becomes rowid 1
    // and collides with the first row. The NULLs in a UNIQUE column never collide, so rowids 1 and
    // 4 are named. In the two-column unique index, 1 and 1.0, and 2 and '2', count as equal.
    const Case cases[] = {
        {"SELECT 1;", "line 1: expected CREATE TABLE, CREATE INDEX or INSERT INTO, found \"SELECT\""},
        {"CREATE TABLE t(a);\n\nINSERT INTO u VALUES(1);", "line 3: no such table: u"},
        {"CREATE TABLE t(a);\nINSERT INTO t VALUES('abc);\n", "line 2: unterminated quoted text"},
        {"CREATE TABLE t(a);\nINSERT INTO t VALUES(1 + 2);",
         "line 2: expected ',' or ')' after a value, found \"+\""},
        {"CREATE TABLE t(a);\nINSERT INTO t VALUES(a);", "line 2: expected a value"},
        {"CREATE TABLE t(a);\nINSERT INTO t VALUES(\"a\");", "line 2: expected a value"},
        {"CREATE TABLE t(a, b);\nINSERT INTO t VALUES(1);", "line 2: 1 values for 2 columns of table t"},
        {"CREATE TABLE t(a, b);\nINSERT INTO t(a, c) VALUES(1, 2);", "line 2: table t has no column named c"},
        {"CREATE TABLE t(a, b);\nINSERT INTO t(a, a) VALUES(1, 2);", "line 2: column a is listed twice"},
        {"CREATE TABLE t(a);\nINSERT INTO t VALUES(1)\n,\n(2, 3);", "line 4: 2 values for 1 columns"},
        {"CREATE TABLE t(a);\nINSERT INTO t VALUES(1) (2);",
         "line 2: unexpected \"(\" after a row of values"},
        {"CREATE TABLE t(a);\nINSERT t VALUES(1);", "line 2: expected INTO after INSERT"},
        {"CREATE TABLE t(a);\nINSERT INTO t SELECT 1;", "line 2: expected VALUES, found \"SELECT\""},
        {"CREATE TABLE t(k INTEGER PRIMARY KEY);\nINSERT INTO t VALUES(1);\nINSERT INTO t VALUES('01');",
         "line 3: PRIMARY KEY must be unique: rowid 1 is already used in table t"},
        {"CREATE TABLE t(k INTEGER PRIMARY KEY);\nINSERT INTO t VALUES('abc');",
         "line 2: datatype mismatch: k is an INTEGER PRIMARY KEY and \"abc\" is not an integer"},
        {"CREATE TABLE t(k INTEGER PRIMARY KEY);\nINSERT INTO t VALUES(2147483648);",
         "line 2: datatype mismatch"},
        {"CREATE TABLE t(k INTEGER PRIMARY KEY);\nINSERT INTO t VALUES(2147483647);\nINSERT INTO t "
         "VALUES(NULL);",
         "line 3: table t has no rowid left above 2147483647"},
        {"CREATE TABLE t(a TEXT UNIQUE);\nINSERT INTO t VALUES('x'),(NULL),(NULL),('x');",
         "column a is not unique in table t (rowids 1 and 4)"},
        {"CREATE TABLE t(a INTEGER, b);\nCREATE UNIQUE INDEX u ON t(a, b);\nINSERT INTO t VALUES(1, 2),(1.0, "
         "'2');",
         "columns a, b are not unique in table t"},
        {"CREATE TABLE t(a);\nCREATE TABLE T(b);", "line 2: table T already exists"},
        {"CREATE TABLE t(a);\nCREATE INDEX i ON nosuch(a);", "line 2: no such table: nosuch"},
        {"CREATE TABLE t(a);\nCREATE INDEX i ON t(zz);", "line 2: table t has no column named zz"},
        {"CREATE TABLE t(a);\nCREATE INDEX i ON t(a);\nCREATE INDEX I ON t(a);",
         "line 3: index I already exists"},
        {"CREATE TABLE sqlite_x(a);", "line 1: object name reserved for internal use: sqlite_x"},
        {"CREATE TEMP TABLE t(a);", "line 1: temporary tables are not stored"},
        {"CREATE VIEW v AS SELECT 1;", "line 1: expected TABLE or INDEX after CREATE, found \"VIEW\""},
        {"\n\nCREATE TABLE t(a;", "line 3: the column list is not closed"},
        {"CREATE TABLE t(a) garbage;", "line 1: unexpected \"garbage\" after the table's column list"},
        {"CREATE TABLE t(a);\n  # ;", "line 2: unrecognized token: \"#\""},
        {"CREATE TABLE t(a);\nINSERT INTO t VALUES(",
         "line 2: a value is missing at the end of the statement"},
        {"CREATE TABLE t(a);\nINSERT INTO t VALUES(1",
         "line 2: expected ',' or ')' after a value, found the end"},
        {std::string("CREATE TABLE t(a);\nINSERT INTO t VALUES('a") + '\0' + "b');",
         "line 2: the script holds a NUL byte"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string err;
        EXPECT_FALSE(sqlite2::buildDatabaseFromScript(c.script, dir.file("x.db"), &err)) << c.script;
        // find() accepts the expected text anywhere in err, so a longer message with the same
        // words still passes.
        EXPECT_NE(err.find(c.message), std::string::npos) << c.script << "\n  gave: " << err;
        // No file may remain in the directory, neither the output nor any partly written or
        // temporary file.
        EXPECT_EQ(dir.entryCount(), 0u) << c.script;
    }
}

TEST(BuilderTest, AcceptedScriptLanguage) {
    // Everything the language allows in one script: comments, several rows per INSERT, column
    // lists, signed numbers, '' escapes, NULL in UNIQUE columns, ON CONFLICT after an index,
    // no ';' after the last statement, CR LF inside a literal.
    const std::string script =
        "-- a comment\n"
        "CREATE TABLE t(k INTEGER PRIMARY KEY, s TEXT UNIQUE, n NUMERIC); /* another */\n"
        "CREATE UNIQUE INDEX t_n ON t(n DESC) ON CONFLICT REPLACE;\n"
        "INSERT INTO t VALUES(NULL, 'it''s', -1.50), (7, NULL, +3), ('9', NULL, 007);\n"
        "INSERT INTO t(n) VALUES(1e3);\n"
        "INSERT INTO t(s, k) VALUES('line 1\r\nline 2', -2147483648)";
    TempDir dir;
    auto report = checkDatabaseFile(testsupport::buildTestDb(dir, script));
    EXPECT_TRUE(report.problems.empty()) << describe(report);
    // Five rows: three from the multi-row INSERT and one from each single-row INSERT.
    EXPECT_EQ(report.tree("t")->entries, 5u);
    // The n values are -1.50, 3, 7, 1000 and NULL, all distinct, so ON CONFLICT REPLACE never
    // drops a row and the index keeps all five.
    EXPECT_EQ(report.tree("t_n")->entries, 5u);
    // The autoindex for the UNIQUE column s holds an entry for every row, the NULL ones included.
    EXPECT_EQ(report.tree("(t autoindex 1)")->entries, 5u);
}

TEST(BuilderTest, WriteReplacesAnExistingFileAndLeavesNothingElse) {
    TempDir dir;
    // A file is already in place, so the build must overwrite it rather than refuse or append.
    ASSERT_TRUE(testsupport::writeFile(dir.file("out.db"), "old content"));
    std::string err;
    ASSERT_TRUE(sqlite2::buildDatabaseFromScript("CREATE TABLE t(a);", dir.file("out.db"), &err)) << err;
    // Only out.db remains, so no temporary file is left beside it.
    EXPECT_EQ(dir.entryCount(), 1u);
    // Three pages of 1024 bytes: page 1, the sqlite_master root and the root of t. The old content
    // is gone.
    EXPECT_EQ(testsupport::readFile(dir.file("out.db")).size(), 3u * 1024u);
    // The parent directory does not exist, so the write must fail.
    EXPECT_FALSE(sqlite2::buildDatabaseFromScript("CREATE TABLE t(a);", dir.file("missing/out.db"), &err));
    // The failed write creates nothing, not even the missing directory.
    EXPECT_EQ(dir.entryCount(), 1u);
}

}  // namespace
