// Value semantics of SQLite 2.8 as the engine must reproduce them: numeric versus text comparison
// decided by datatypes, arithmetic on stored text, IN as exact text, sort order with its tie rule,
// and the row orders and results that depend on the access path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SqlQuery.h"
#include "support/TestSupport.h"

namespace {

using Rows = std::vector<std::string>;

// Ten rows whose TEXT column t and numeric column n hold the same values.
const char kMixedValues[] =
    "CREATE TABLE v(t TEXT, n);\n"
    "INSERT INTO v VALUES ('10','10'), ('9','9'), ('abc','abc'), (NULL,NULL), ('1e1','1e1'),\n"
    "  ('-2.5','-2.5'), ('Abc','Abc'), ('',''), (' 5',' 5'), ('010','010');\n";

class MixedValues : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = testsupport::buildTestDb(dir_, kMixedValues);
        db_ = sqltest::open(path_);
        ASSERT_NE(db_, nullptr);
    }
    void TearDown() override { sqlite_close(db_); }
    testsupport::TempDir dir_;
    std::string path_;
    sqlite* db_ = nullptr;
};

struct Case {
    const char* sql;
    Rows rows;
};

void expectAll(sqlite* db, const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(sqltest::query(db, c.sql), c.rows) << c.sql;
}

// The same table twice: as the script makes it, and with the indices of indexScript as well.
struct PlainAndIndexed {
    PlainAndIndexed(const std::string& table, const std::string& indexScript)
        : plain(sqltest::open(testsupport::buildTestDb(dir, table, "plain.db"))),
          indexed(sqltest::open(testsupport::buildTestDb(dir, table + indexScript, "indexed.db"))) {}
    ~PlainAndIndexed() {
        sqlite_close(plain);
        sqlite_close(indexed);
    }
    testsupport::TempDir dir;
    sqlite* plain;
    sqlite* indexed;
};

TEST_F(MixedValues, ComparesByDatatype) {
    expectAll(db_, {
                       {"SELECT rowid FROM v WHERE t = 10", {"1", "5", "10"}},
                       {"SELECT rowid FROM v WHERE t = '10'", {"1"}},
                       {"SELECT rowid FROM v WHERE t < '9'", {"1", "5", "6", "8", "9", "10"}},
                       {"SELECT rowid FROM v WHERE n < '9'", {"6"}},
                       {"SELECT rowid FROM v WHERE n > 9", {"1", "3", "5", "7", "8", "9", "10"}},
                       {"SELECT rowid FROM v WHERE n = 10", {"1", "5", "10"}},
                       {"SELECT rowid FROM v WHERE t IS NULL", {"4"}},
                       {"SELECT rowid FROM v WHERE n NOTNULL AND n <> 10", {"2", "3", "6", "7", "8", "9"}},
                       {"SELECT rowid FROM v WHERE t BETWEEN '9' AND '11'", {"1", "2", "5", "10"}},
                       {"SELECT rowid FROM v WHERE t LIKE 'ab%'", {"3", "7"}},
                       {"SELECT rowid FROM v WHERE t GLOB '[A-Z]*'", {"7"}},
                   });
}

TEST_F(MixedValues, InIsExactTextMembership) {
    expectAll(db_, {
                       {"SELECT rowid FROM v WHERE n IN (10)", {"1"}},
                       {"SELECT rowid FROM v WHERE n IN (10.0, '1e1')", {"5"}},
                       {"SELECT rowid FROM v WHERE n IN (9, NULL)", {"2", "8"}},
                       {"SELECT rowid FROM v WHERE n NOT IN (9, NULL)", {"1", "3", "5", "6", "7", "9", "10"}},
                       {"SELECT rowid FROM v WHERE n+0 IN (SELECT '10')", {"1", "5", "10"}},
                       {"SELECT rowid FROM v WHERE rowid IN (3,1,2,10,5)", {"5", "2", "10", "1", "3"}},
                       {"SELECT rowid FROM v WHERE rowid IN (5, '5.0')", {"5", "5"}},
                       {"SELECT rowid FROM v WHERE rowid = '5.0'", {"5"}},
                       {"SELECT rowid FROM v WHERE rowid = ' 5'", {}},
                   });
}

// Statements that differ only in their integer literals run one after another on one connection,
// as a caller filling in ids does; each must give what it gives alone on a fresh connection, names
// of the result columns included, whatever role its literals play.
TEST_F(MixedValues, StatementsOfOneShapeKeepTheirOwnLiterals) {
    const char* const statements[] = {
        "SELECT t FROM v WHERE rowid = 3",
        "SELECT t FROM v WHERE rowid = 7",
        "SELECT t FROM v WHERE rowid = 007",
        "SELECT t FROM v WHERE rowid = -1",
        "SELECT t FROM v WHERE rowid = - 2",
        "SELECT t FROM v WHERE rowid = 2147483648",
        "SELECT t FROM v WHERE rowid = -0",
        "SELECT t FROM v WHERE rowid = 0",
        "SELECT rowid FROM v WHERE n > -2147483648",
        "SELECT rowid FROM v WHERE n > -2147483649",
        "SELECT rowid FROM v WHERE t = 10",
        "SELECT rowid FROM v WHERE t = 010",
        "SELECT rowid FROM v WHERE n = 9",
        "SELECT rowid FROM v WHERE n = 09",
        "SELECT rowid FROM v WHERE n + 1 = 11",
        "SELECT rowid FROM v WHERE n + 2 = 11",
        "SELECT 5, t FROM v WHERE rowid = 1",
        "SELECT 6, t FROM v WHERE rowid = 1",
        "SELECT t FROM v WHERE rowid IN (1, 2)",
        "SELECT t FROM v WHERE rowid IN (3, 4)",
        "SELECT t FROM v LIMIT 2",
        "SELECT t FROM v LIMIT 3",
        "SELECT t FROM v WHERE rowid > 8 LIMIT 1",
        "SELECT t FROM v WHERE rowid > 2 LIMIT 5",
        "SELECT t, n FROM v ORDER BY 1",
        "SELECT t, n FROM v ORDER BY 2",
        "SELECT t FROM v ORDER BY 1",
        "SELECT t FROM v ORDER BY 2",
        "SELECT t FROM v WHERE rowid = (SELECT 3)",
        "SELECT t FROM v WHERE rowid = (SELECT 4)",
        "SELECT t FROM v WHERE rowid BETWEEN 2 AND 4",
        "SELECT t FROM v WHERE rowid BETWEEN 5 AND 6",
        "SELECT t FROM v WHERE t1 = 1",
        "SELECT t FROM v WHERE rowid = 1 ; SELECT 2",
        "SELECT t FROM v WHERE rowid = 1 ; SELECT 3",
    };
    // The first column's name and every row, or the failure.
    auto run = [](sqlite* db, const char* sql) {
        Rows out;
        sqlite_vm* vm = nullptr;
        char* err = nullptr;
        int rc = sqlite_compile(db, sql, nullptr, &vm, &err);
        if (rc != SQLITE_OK) {
            out.push_back("E: " + std::string(err ? err : ""));
            sqlite_freemem(err);
            return out;
        }
        int n = 0;
        const char** values = nullptr;
        const char** names = nullptr;
        while ((rc = sqlite_step(vm, &n, &values, &names)) == SQLITE_ROW) {
            std::string line = std::string(names[0]) + ":";
            for (int i = 0; i < n; i++) line += std::string("|") + (values[i] ? values[i] : "\\N");
            out.push_back(line);
        }
        out.push_back("rc " + std::to_string(sqlite_finalize(vm, nullptr)));
        return out;
    };
    for (int round = 0; round < 2; round++) {
        for (const char* sql : statements) {
            sqlite* alone = sqltest::open(path_);
            ASSERT_NE(alone, nullptr);
            EXPECT_EQ(run(db_, sql), run(alone, sql)) << sql;
            sqlite_close(alone);
        }
    }
    // A statement left in the middle of its rows, sorted or not, leaves nothing to the next one.
    for (const char* sql :
         {"SELECT t FROM v WHERE rowid > 1 ORDER BY t", "SELECT t FROM v WHERE rowid > 1"}) {
        sqlite_vm* vm = nullptr;
        ASSERT_EQ(sqlite_compile(db_, sql, nullptr, &vm, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite_step(vm, nullptr, nullptr, nullptr), SQLITE_ROW);
        EXPECT_EQ(sqlite_finalize(vm, nullptr), SQLITE_OK);
    }
    expectAll(db_, {
                       {"SELECT t FROM v WHERE rowid > 7 ORDER BY t", {"", " 5", "010"}},
                       {"SELECT t FROM v WHERE rowid > 7", {"", " 5", "010"}},
                   });
    // And a few whose rows are known.
    expectAll(db_, {
                       {"SELECT rowid FROM v WHERE t = 10", {"1", "5", "10"}},
                       {"SELECT rowid FROM v WHERE t = 010", {"1", "5", "10"}},
                       {"SELECT t FROM v WHERE rowid = 3", {"abc"}},
                       {"SELECT t FROM v WHERE rowid = 6", {"-2.5"}},
                       {"SELECT t FROM v WHERE rowid = -6", {}},
                       {"SELECT 6 FROM v WHERE rowid = 2", {"6"}},
                       {"SELECT 7 FROM v WHERE rowid = 2", {"7"}},
                   });
}

TEST_F(MixedValues, SortsNullsFirstAndTiesInReverseScanOrder) {
    auto column = [&](const std::string& sql) {
        Rows r = sqltest::query(db_, sql);
        std::string s;
        for (const std::string& x : r) s += (s.empty() ? "" : " ") + x;
        return s;
    };
    EXPECT_EQ(column("SELECT rowid FROM v ORDER BY t"), "4 8 9 6 10 1 5 2 7 3");
    EXPECT_EQ(column("SELECT rowid FROM v ORDER BY n"), "4 6 2 10 5 1 8 9 7 3");
    EXPECT_EQ(column("SELECT rowid FROM v ORDER BY n DESC"), "3 7 9 8 10 5 1 2 6 4");
    EXPECT_EQ(column("SELECT rowid FROM v ORDER BY t COLLATE NUMERIC"), "4 6 2 10 5 1 8 9 7 3");
    EXPECT_EQ(column("SELECT rowid FROM v ORDER BY 1 DESC LIMIT 3 OFFSET 1"), "9 8 7");
}

// COLLATE decides how a column compares and sorts: declared on a column, it sets the column's
// class, which index keys were encoded with and lookups must use; after an ORDER BY term it
// decides that term's sort, and then no index serves the order.
TEST(SqlSemantics, CollateOnColumnsAndOrderByTerms) {
    const std::string table =
        "CREATE TABLE c(n INTEGER COLLATE TEXT, s CHAR(3) COLLATE NUMERIC);\n"
        "INSERT INTO c VALUES ('10','10'), ('10.0','10.0'), ('1e1','1e1'), ('9','9');\n";
    PlainAndIndexed dbs(table, "CREATE INDEX cn ON c(n);\nCREATE INDEX cs ON c(s);\n");
    ASSERT_NE(dbs.plain, nullptr);
    ASSERT_NE(dbs.indexed, nullptr);
    const struct {
        const char* sql;
        Rows plain, indexed;
    } cases[] = {
        // n is text: its index holds c10, c10.0, c1e1, and "= 10" compares as numbers only
        // without the index.
        {"SELECT rowid FROM c WHERE n = 10", {"1", "2", "3"}, {"1"}},
        // s is numeric: the three tens share one key.
        {"SELECT rowid FROM c WHERE s = '10'", {"1", "2", "3"}, {"1", "2", "3"}},
        {"SELECT rowid FROM c ORDER BY n", {"1", "2", "3", "4"}, {"1", "2", "3", "4"}},
        // Sorted: equal keys in reverse scan order; through the index: by rowid.
        {"SELECT rowid FROM c ORDER BY s", {"4", "3", "2", "1"}, {"4", "1", "2", "3"}},
        {"SELECT rowid FROM c ORDER BY s COLLATE text", {"1", "2", "3", "4"}, {"1", "2", "3", "4"}},
        {"SELECT rowid FROM c ORDER BY n COLLATE numeric", {"4", "3", "2", "1"}, {"4", "3", "2", "1"}},
        {"SELECT rowid FROM c ORDER BY n COLLATE numeric DESC", {"3", "2", "1", "4"}, {"3", "2", "1", "4"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sqltest::query(dbs.plain, c.sql), c.plain) << c.sql;
        EXPECT_EQ(sqltest::query(dbs.indexed, c.sql), c.indexed) << c.sql << " (indexed)";
    }
}

// In a format 3 file every column sorts as a number, but an explicit COLLATE still decides.
TEST(SqlSemantics, CollateDecidesAlsoInAFormat3File) {
    testsupport::TempDir dir;
    std::string path =
        testsupport::buildTestDb(dir,
                                 "CREATE TABLE t(w INTEGER, t TEXT);\n"
                                 "INSERT INTO t VALUES (4,'4'), (121,'121'), (9,'9'), (10201,'10201'), "
                                 "(16,'16');\n");
    std::string bytes = testsupport::readFile(path);
    ASSERT_GE(bytes.size(), 1024u);
    bytes[64] = 3;  // the file format, a little-endian integer as written on Windows
    ASSERT_TRUE(testsupport::writeFile(path, bytes));
    sqlite* db = sqltest::open(path);
    ASSERT_NE(db, nullptr);
    expectAll(db, {
                      {"SELECT w FROM t ORDER BY t", {"4", "9", "16", "121", "10201"}},
                      {"SELECT w FROM t ORDER BY w COLLATE text", {"10201", "121", "16", "4", "9"}},
                      {"SELECT w FROM t ORDER BY t COLLATE TEXT DESC", {"9", "4", "16", "121", "10201"}},
                      {"SELECT w FROM t ORDER BY w*1 COLLATE text", {"10201", "121", "16", "4", "9"}},
                  });
    sqlite_close(db);
}

TEST(SqlSemantics, ComputesLikeTheLibrary) {
    testsupport::TempDir dir;
    sqlite* db = sqltest::open(testsupport::buildTestDb(dir,
                                                        "CREATE TABLE x(n);\n"
                                                        "INSERT INTO x VALUES (7);\n"));
    ASSERT_NE(db, nullptr);
    expectAll(
        db,
        {
            {"SELECT 7/2, n/2, 1.0/3, 7.0, 7.0+0, 1e20+0 FROM x", {"3|3.5|0.333333333333333|7.0|7|1e+20"}},
            {"SELECT 2147483647+1, 'abc'+1, '12abc'+1, 1/0, 5%0, -(-5), -1.50",
             {"-2147483648|1|13|\\N|\\N|5|-1.50"}},
            {"SELECT '10'=10, '10.0'=10, '1e1'=10, '007'=7, '-0'=0, '+5'=5, ' 5'=5", {"1|1|1|1|1|1|0"}},
            {"SELECT 'abc'<5, '10'='10.0', 'abc'='ABC', NULL=NULL, 'a' || 1 || NULL", {"0|0|0|\\N|\\N"}},
            {"SELECT length('日本語'), upper('abc'), substr('日本語', 2, 1), ifnull(NULL, 'z')",
             {"3|ABC|本|z"}},
        });
    sqlite_close(db);
}

// Results that depend on the index a lookup goes through, as the library gives them.
TEST(SqlSemantics, IndexLookupsKeepTheLibrarysQuirks) {
    const std::string table =
        "CREATE TABLE s(s TEXT, n INTEGER);\n"
        "INSERT INTO s VALUES ('10','10'), ('9','9'), ('10.0','x'), ('x','x'), ('1e1','1e1'),\n"
        "  ('a','a'), ('b','b'), ('c','c'), ('d','d'), ('e','010');\n";
    PlainAndIndexed dbs(table, "CREATE INDEX si ON s(s);\nCREATE INDEX ni ON s(n);\n");
    sqlite* plain = dbs.plain;
    sqlite* indexed = dbs.indexed;
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(indexed, nullptr);
    const char* sTen = "SELECT rowid FROM s WHERE s = 10";
    EXPECT_EQ(sqltest::query(plain, sTen), (Rows{"1", "3", "5"}));
    EXPECT_EQ(sqltest::query(indexed, sTen), (Rows{"1"}));
    const char* inList = "SELECT rowid FROM s WHERE n IN (10, '1e1', '010', 9)";
    EXPECT_EQ(sqltest::query(plain, inList), (Rows{"1", "2", "5", "10"}));
    EXPECT_EQ(sqltest::query(indexed, inList), (Rows{"1", "5", "10", "2", "1", "5", "10", "1", "5", "10"}));
    // An index serves ORDER BY: no sort, equal keys by rowid (reversed for DESC).
    EXPECT_EQ(sqltest::query(indexed, "SELECT rowid FROM s WHERE n = 10 ORDER BY n DESC"),
              (Rows{"10", "5", "1"}));
    EXPECT_EQ(sqltest::query(plain, "SELECT rowid FROM s WHERE n = 10 ORDER BY n DESC"),
              (Rows{"10", "5", "1"}));
    EXPECT_EQ(sqltest::query(indexed, "SELECT rowid FROM s WHERE n > 9 AND n < 11"), (Rows{"1", "5", "10"}));
}

// Unindexed equality lookups go through an in-memory index, kept for as long as one lock is held
// (here an outer statement holds it, so the second round uses the indices the first built); they
// must give exactly what a full scan gives ("+col" is no plain column, so it always scans).
TEST(SqlSemantics, InMemoryIndexMatchesFullScan) {
    testsupport::TempDir dir;
    std::string script =
        "CREATE TABLE q(qid INTEGER, t TEXT, n);\n"
        "INSERT INTO q VALUES (5,'5','5'), (5,'05','05'), (6,'5.0','5.0'), (7,' 5',' 5'),\n"
        "  (-1,'abc','abc'), (0,'-0','-0'), (NULL,NULL,NULL), (2147483647,'','');\n";
    sqlite* db = sqltest::open(testsupport::buildTestDb(dir, script));
    ASSERT_NE(db, nullptr);
    sqlite_vm* holder = nullptr;
    ASSERT_EQ(sqlite_compile(db, "SELECT * FROM sqlite_master", nullptr, &holder, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite_step(holder, nullptr, nullptr, nullptr), SQLITE_ROW);
    const char* columns[] = {"qid", "t", "n"};
    const char* values[] = {"5",    "'5'",  "'05'", "5.0",        "' 5'", "'abc'", "0",
                            "'-0'", "NULL", "''",   "2147483647", "'x'",  "-1"};
    for (int round = 0; round < 2; round++) {
        for (const char* c : columns) {
            for (const char* v : values) {
                std::string indexed = std::string("SELECT rowid, * FROM q WHERE ") + c + " = " + v;
                // Compared with 1, the comparison leaves no column to look up: a scan.
                std::string scanned = std::string("SELECT rowid, * FROM q WHERE (") + c + " = " + v + ") = 1";
                EXPECT_EQ(sqltest::query(db, indexed), sqltest::query(db, scanned)) << indexed;
            }
        }
    }
    // A join whose inner table has no index.
    EXPECT_EQ(sqltest::query(db, "SELECT a.rowid, b.rowid FROM q a, q b WHERE b.t = a.n"),
              sqltest::query(db, "SELECT a.rowid, b.rowid FROM q a, q b WHERE (b.t = a.n) = 1"));
    sqlite_finalize(holder, nullptr);
    sqlite_close(db);
}

// A file replaced between statements is read afresh: rows, schema and in-memory indices.
TEST(SqlSemantics, SeesTheFileAsItIsAtEachRead) {
    testsupport::TempDir dir;
    std::string path = testsupport::buildTestDb(dir,
                                                "CREATE TABLE q(qid INTEGER, a TEXT);\n"
                                                "INSERT INTO q VALUES (1,'one');\n");
    sqlite* db = sqltest::open(path);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(sqltest::query(db, "SELECT a FROM q WHERE qid = 1"), (Rows{"one"}));
    std::string other =
        testsupport::buildTestDb(dir,
                                 "CREATE TABLE extra(x);\n"
                                 "CREATE TABLE q(qid INTEGER, b TEXT, a TEXT);\n"
                                 "INSERT INTO q VALUES (2,'b','two'), (1,'b','uno'), (1,'c','eins');\n",
                                 "other.db");
    ASSERT_TRUE(testsupport::writeFile(path, testsupport::readFile(other)));
    EXPECT_EQ(sqltest::query(db, "SELECT a FROM q WHERE qid = 1"), (Rows{"uno", "eins"}));
    EXPECT_EQ(sqltest::query(db, "SELECT count FROM extra"), (Rows{"E: 1 no such column: count"}));
    sqlite_close(db);
}

// One row read a column at a time, as the study program's records are: every statement finds the
// row as the file holds it at its own lock, also after a writer changed the row in place between
// two locks without changing the file's size.
TEST(SqlSemantics, ReadsARowColumnByColumnAsTheFileHoldsItAtEachLock) {
    testsupport::TempDir dir;
    const char kTable[] = "CREATE TABLE q(qid INTEGER PRIMARY KEY, a TEXT, b TEXT);\n";
    std::string path = testsupport::buildTestDb(
        dir, std::string(kTable) + "INSERT INTO q VALUES (1,'one','x'), (2,'two','y');\n");
    std::string changed = testsupport::buildTestDb(
        dir, std::string(kTable) + "INSERT INTO q VALUES (1,'uno','z'), (2,'dos','w');\n", "changed.db");
    const std::string image = testsupport::readFile(changed);
    ASSERT_EQ(image.size(), testsupport::readFile(path).size());
    sqlite* db = sqltest::open(path);
    ASSERT_NE(db, nullptr);
    auto row = [&](int qid) {
        const std::string id = std::to_string(qid);
        Rows a = sqltest::query(db, "SELECT a FROM q WHERE qid=" + id);
        Rows b = sqltest::query(db, "SELECT b FROM q WHERE qid=" + id);
        Rows both = sqltest::query(db, "SELECT a, b FROM q WHERE qid=" + id);
        a.insert(a.end(), b.begin(), b.end());
        a.insert(a.end(), both.begin(), both.end());
        return a;
    };
    // Under one held lock, as the export reads: a statement kept on its first row.
    sqlite_vm* hold = nullptr;
    ASSERT_EQ(sqlite_compile(db, "SELECT name FROM sqlite_master", nullptr, &hold, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite_step(hold, nullptr, nullptr, nullptr), SQLITE_ROW);
    EXPECT_EQ(row(1), (Rows{"one", "x", "one|x"}));
    EXPECT_EQ(row(2), (Rows{"two", "y", "two|y"}));
    EXPECT_EQ(row(1), (Rows{"one", "x", "one|x"}));
    EXPECT_EQ(sqltest::query(db, "SELECT a FROM q WHERE qid IN (SELECT qid FROM q WHERE b = 'y')"),
              Rows{"two"});
    EXPECT_EQ(sqlite_finalize(hold, nullptr), SQLITE_OK);
    // Each statement with a lock of its own, the row rewritten in place in between.
    EXPECT_EQ(sqltest::query(db, "SELECT a FROM q WHERE qid=1"), Rows{"one"});
    const char kByB[] = "SELECT a FROM q WHERE qid IN (SELECT qid FROM q WHERE b = 'y')";
    EXPECT_EQ(sqltest::query(db, kByB), Rows{"two"});
    ASSERT_TRUE(testsupport::writeFile(path, image));
    EXPECT_EQ(sqltest::query(db, kByB), Rows{});
    EXPECT_EQ(sqltest::query(db, "SELECT b FROM q WHERE qid=1"), Rows{"z"});
    EXPECT_EQ(row(1), (Rows{"uno", "z", "uno|z"}));
    EXPECT_EQ(row(2), (Rows{"dos", "w", "dos|w"}));
    // The same pages laid out anew: more cells, at other places.
    std::string relaid = testsupport::buildTestDb(
        dir, std::string(kTable) + "INSERT INTO q VALUES (3,'tres','v'), (1,'eins','u'), (2,'zwei','t');\n",
        "relaid.db");
    ASSERT_TRUE(testsupport::writeFile(path, testsupport::readFile(relaid)));
    ASSERT_EQ(testsupport::readFile(path).size(), image.size());
    EXPECT_EQ(row(1), (Rows{"eins", "u", "eins|u"}));
    EXPECT_EQ(row(3), (Rows{"tres", "v", "tres|v"}));
    EXPECT_EQ(sqltest::query(db, "SELECT qid, a FROM q"), (Rows{"1|eins", "2|zwei", "3|tres"}));
    sqlite_close(db);
}

}  // namespace
