// The C API as callers see it: compile outcomes and messages, tails, column names and types,
// the statement life cycle, several statements open at once, a schema that changes after open,
// and statements that are refused because the engine never changes a database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SqlQuery.h"
#include "support/TestSupport.h"

namespace {

using Rows = std::vector<std::string>;

// Each test gets its own connection to the study_small.db fixture, opened in SetUp and closed in
// TearDown, so no statement state carries from one test to the next.
class StudySmall : public ::testing::Test {
protected:
    void SetUp() override {
        // sqltest::open frees any error message itself, so a failed open shows up here only as a
        // null handle.
        db_ = sqltest::open(testsupport::fixturePath("study_small.db"));
        ASSERT_NE(db_, nullptr);
    }
    void TearDown() override { sqlite_close(db_); }
    sqlite* db_ = nullptr;
};

TEST_F(StudySmall, CompileErrorsUseTheLibrarysMessages) {
    const struct {
        const char* sql;
        const char* error;
    } cases[] = {
        {"SELECT * FROM nosuch", "E: 1 no such table: nosuch"},
        {"SELECT zz FROM folder", "E: 1 no such column: zz"},
        {"SELECT x.fid FROM folder", "E: 1 no such column: x.fid"},
        {"SELECT eid FROM folder, element_info", "E: 1 ambiguous column name: eid"},
        {"SELECT rowid FROM folder, section", "E: 1 ambiguous column name: rowid"},
        {"selec 1", "E: 1 near \"selec\": syntax error"},
        {"SELECT * FROM folder WHERE", "E: 1 near \"WHERE\": syntax error"},
        {"SELECT * FROM folder WHERE ", "E: 1 near \" \": syntax error"},
        {"SELECT * FROM folder WHERE /* c */", "E: 1 near \"/* c */\": syntax error"},
        {"select", "E: 1 near \"select\": syntax error"},
        {"SELECT fid FROM folder WHERE eid = ;", "E: 1 near \";\": syntax error"},
        {"SELECT # FROM folder", "E: 1 unrecognized token: \"#\""},
        {"SELECT 1 2 FROM folder #", "E: 1 near \"2\": syntax error"},
        {"SELECT 'a' 'b' FROM folder #", "E: 1 unrecognized token: \"#\""},
        {"SELECT fid FROM folder WHERE eid IN (SELECT fid, eid FROM folder)",
         "E: 1 only a single result allowed for a SELECT that is part of an expression"},
        {"SELECT fid FROM folder WHERE 1 IN (eid)", "E: 1 right-hand side of IN operator must be constant"},
        {"SELECT fid FROM folder ORDER BY 3",
         "E: 1 ORDER BY column number 3 out of range - should be between 1 and 1"},
        {"SELECT nosuchfn(1)", "E: 1 no such function: nosuchfn"},
        {"SELECT count(*) FROM folder", "E: 1 aggregate functions are not supported: count()"},
        {"SELECT 1 UNION SELECT 2",
         "E: 1 compound SELECT statements (UNION, INTERSECT, EXCEPT) are not supported"},
    };
    // Each case expects exactly one line because query() turns a failed compile into a single "E:
    // <code> <message>" line; every case here fails with code 1, and the message text must match
    // the library's wording exactly.
    for (const auto& c : cases) EXPECT_EQ(sqltest::query(db_, c.sql), Rows{c.error}) << c.sql;
}

// Every statement that is not a SELECT must be refused at compile time with code 1 and the
// read-only message. The fixture's bytes are read before and after, so any write to the file would
// fail the final check.
TEST_F(StudySmall, RefusesEveryStatementThatIsNotASelect) {
    const std::string path = testsupport::fixturePath("study_small.db");
    const std::string before = testsupport::readFile(path);
    const char* statements[] = {"INSERT INTO folder VALUES (1, 2)",
                                "UPDATE folder SET fid = 0",
                                "DELETE FROM folder",
                                "CREATE TABLE t(a)",
                                "DROP TABLE folder",
                                "PRAGMA integrity_check",
                                "BEGIN",
                                "COMMIT",
                                "ROLLBACK",
                                "VACUUM",
                                "ATTACH 'x.db' AS x",
                                "REPLACE INTO folder VALUES (1,2)",
                                "EXPLAIN SELECT 1",
                                "COPY folder FROM 'x'",
                                "detach x",
                                "end"};
    for (const char* sql : statements) {
        Rows r = sqltest::query(db_, sql);
        ASSERT_EQ(r.size(), 1u) << sql;
        // rfind with start position 0 is a starts-with test: the single line must begin with "E: 1
        // ".
        EXPECT_EQ(r[0].rfind("E: 1 ", 0), 0u) << sql;
        EXPECT_NE(r[0].find("not supported: the database is only read"), std::string::npos) << r[0];
    }
    // A byte-for-byte comparison, so even a header or journal change made while refusing would be
    // caught.
    EXPECT_EQ(testsupport::readFile(path), before);
}

// Each case gives whether compiling yields a statement at all and the tail left after the first
// statement and its semicolon. For example, in ";; select 1; x" the leading empty statements are
// skipped, "select 1" is compiled, and the tail is " x".
TEST_F(StudySmall, CompilesOnlyTheFirstStatementAndReportsTheTail) {
    const struct {
        const char* sql;
        bool statement;
        const char* tail;
    } cases[] = {
        {"select 1; select 2", true, " select 2"},
        {"select 1", true, ""},
        {"select 1;", true, ""},
        {";; select 1; x", true, " x"},
        {"", false, ""},
        {"   ", false, ""},
        {";", false, ""},
        {"-- only a comment", false, ""},
        {"/* c */ ; ;", false, ""},
    };
    for (const auto& c : cases) {
        // The handle is preset to a non-null dummy, so the check below proves that compile writes
        // nullptr when the text holds only blanks, semicolons or comments.
        sqlite_vm* vm = reinterpret_cast<sqlite_vm*>(1);
        const char* tail = nullptr;
        char* err = nullptr;
        ASSERT_EQ(sqlite_compile(db_, c.sql, &tail, &vm, &err), SQLITE_OK) << c.sql;
        EXPECT_EQ(err, nullptr);
        EXPECT_EQ(vm != nullptr, c.statement) << c.sql;
        // The tail is also set when no statement was found; in those cases it must point at an
        // empty string.
        EXPECT_STREQ(tail, c.tail) << c.sql;
        if (vm) {
            EXPECT_EQ(sqlite_finalize(vm, nullptr), SQLITE_OK);
        }
    }
    // Whatever follows the first statement is never read, even when it is not SQL.
    EXPECT_EQ(sqltest::query(db_, "SELECT type FROM element_info WHERE eid=5; #$%"), Rows{"1"});
}

// After a step, cols holds 2n entries: the n column names come first, then the n declared types.
// Names keep the written spelling, with brackets, quotes and table prefixes, and runs of spaces
// collapse, so "fid   +   1" is named "fid + 1". An arithmetic expression is typed NUMERIC; a
// literal and a concatenation are typed TEXT.
TEST_F(StudySmall, NamesAndTypesTheResultColumns) {
    const struct {
        const char* sql;
        std::vector<const char*> names;
        std::vector<const char*> types;  // nullptr: no declared type
    } cases[] = {
        {"SELECT * FROM folder", {"fid", "eid"}, {"INTEGER", "INTEGER"}},
        {"SELECT rowid, [eid], \"fid\", f.eid FROM folder f",
         {"rowid", "[eid]", "\"fid\"", "f.eid"},
         {"INTEGER", "INTEGER", "INTEGER", "INTEGER"}},
        {"SELECT f.eid AS 'the id', fid   +   1, 'lit', name || 'x' FROM folder f, element_info LIMIT 1",
         {"the id", "fid + 1", "'lit'", "name || 'x'"},
         {"INTEGER", "NUMERIC", "TEXT", "TEXT"}},
        {"SELECT * FROM folder f, section",
         {"f.fid", "f.eid", "section.sid", "section.qid"},
         {"INTEGER", "INTEGER", "INTEGER", "INTEGER"}},
        {"SELECT * FROM sqlite_master LIMIT 0",
         {"type", "name", "tbl_name", "rootpage", "sql"},
         {"text", "text", "text", "integer", "text"}},
    };
    for (const auto& c : cases) {
        sqlite_vm* vm = nullptr;
        ASSERT_EQ(sqlite_compile(db_, c.sql, nullptr, &vm, nullptr), SQLITE_OK) << c.sql;
        int n = 0;
        const char** values = nullptr;
        const char** cols = nullptr;
        int rc = sqlite_step(vm, &n, &values, &cols);
        // A statement such as the LIMIT 0 query yields no row, so its first step returns DONE, yet
        // names and types must still be filled in.
        ASSERT_TRUE(rc == SQLITE_ROW || rc == SQLITE_DONE) << c.sql;
        ASSERT_EQ(n, int(c.names.size())) << c.sql;
        for (int i = 0; i < n; i++) {
            EXPECT_STREQ(cols[i], c.names[i]) << c.sql;
            EXPECT_STREQ(cols[n + i], c.types[i]) << c.sql;
        }
        sqlite_finalize(vm, nullptr);
    }
}

// The first step gives ROW with the single fid value, and the second gives DONE. At DONE, values
// is nullptr while n and the column names are still reported. Any further step is SQLITE_MISUSE,
// and finalize still succeeds with no message.
TEST_F(StudySmall, FollowsTheStatementLifeCycle) {
    sqlite_vm* vm = nullptr;
    ASSERT_EQ(sqlite_compile(db_, "SELECT fid FROM folder WHERE eid = 4", nullptr, &vm, nullptr), SQLITE_OK);
    int n = -1;
    const char** values = nullptr;
    const char** cols = nullptr;
    ASSERT_EQ(sqlite_step(vm, &n, &values, &cols), SQLITE_ROW);
    EXPECT_STREQ(values[0], "1");
    ASSERT_EQ(sqlite_step(vm, &n, &values, &cols), SQLITE_DONE);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(values, nullptr);
    ASSERT_NE(cols, nullptr);
    EXPECT_STREQ(cols[0], "fid");
    EXPECT_EQ(sqlite_step(vm, &n, &values, &cols), SQLITE_MISUSE);
    char* err = nullptr;
    EXPECT_EQ(sqlite_finalize(vm, &err), SQLITE_OK);
    EXPECT_EQ(err, nullptr);

    // Finalized before its end; out parameters may be NULL.
    ASSERT_EQ(sqlite_compile(db_, "SELECT * FROM question", nullptr, &vm, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite_step(vm, nullptr, nullptr, nullptr), SQLITE_ROW);
    EXPECT_EQ(sqlite_finalize(vm, nullptr), SQLITE_OK);
}

// The folder tree reads nested folders while the outer statement is in the middle of its rows.
TEST_F(StudySmall, RunsSeveralStatementsAtOnce) {
    std::vector<std::string> lines;
    // walk lists one folder's children sorted by name. While its own statement sits between rows,
    // it recurses into each child of type "0", so one statement per level is open at once on db_.
    // Depth sets the indent; a child of the root's first folder is printed with one leading space.
    std::function<void(int, int)> walk = [&](int fid, int depth) {
        std::string sql =
            "SELECT e.eid, type, name FROM element_info as e, folder as f "
            "WHERE e.eid = f.eid AND f.fid = " +
            std::to_string(fid) + " ORDER BY name";
        sqlite_vm* vm = nullptr;
        ASSERT_EQ(sqlite_compile(db_, sql.c_str(), nullptr, &vm, nullptr), SQLITE_OK);
        int n = 0;
        const char** v = nullptr;
        // Column names are not requested here, so nullptr is passed for them.
        while (sqlite_step(vm, &n, &v, nullptr) == SQLITE_ROW) {
            lines.push_back(std::string(depth, ' ') + v[2]);
            if (std::strcmp(v[1], "0") == 0) walk(std::atoi(v[0]), depth + 1);
        }
        EXPECT_EQ(sqlite_finalize(vm, nullptr), SQLITE_OK);
    };
    walk(0, 0);
    // The tree must have at least 24 entries, and the first line is the root folder's child that
    // sorts first by name.
    ASSERT_GE(lines.size(), 24u);
    EXPECT_EQ(lines[0], "Misc & <Tests>");
    // The deepest section sits five levels below the root, four below the top folder.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "    最深セクション"), lines.end());
}

// Closing the connection while a compiled statement is still open must not invalidate it: the
// statement still steps to its first row and finalizes with OK.
TEST(SqlApi, CloseWaitsForTheLastStatement) {
    sqlite* db = sqltest::open(testsupport::fixturePath("study_small.db"));
    ASSERT_NE(db, nullptr);
    sqlite_vm* vm = nullptr;
    ASSERT_EQ(sqlite_compile(db, "SELECT eid FROM folder", nullptr, &vm, nullptr), SQLITE_OK);
    sqlite_close(db);
    int n = 0;
    const char** v = nullptr;
    EXPECT_EQ(sqlite_step(vm, &n, &v, nullptr), SQLITE_ROW);
    EXPECT_STREQ(v[0], "1");
    EXPECT_EQ(sqlite_finalize(vm, nullptr), SQLITE_OK);
}

// Another program may add tables and columns to the file while it is open here (each change moves
// the schema cookie). A statement naming one compiles against the schema as it is now, also when
// the name is inside a subquery, and a statement compiled before the change is compiled again at
// its first step.
TEST(SqlApi, FollowsTheSchemaAnotherProgramChanged) {
    testsupport::TempDir dir;
    const std::string path =
        testsupport::buildTestDb(dir, "CREATE TABLE t(a); INSERT INTO t VALUES(1);", "db");
    sqlite* db = sqltest::open(path);
    ASSERT_NE(db, nullptr);
    sqlite_vm* early = nullptr;
    // Compiled while t has only column a; it is stepped only after the file has been replaced
    // three times.
    ASSERT_EQ(sqlite_compile(db, "SELECT * FROM t", nullptr, &early, nullptr), SQLITE_OK);

    // Each schema script extends the previous one, so every later file still holds t(a, b) with
    // its row (1, 2) plus each table added before it.
    const std::string t = "CREATE TABLE t(a, b); CREATE INDEX t_b ON t(b); INSERT INTO t VALUES(1, 2);";
    const std::string u = t + " CREATE TABLE u(x); INSERT INTO u VALUES(3);";
    const std::string v = u + " CREATE TABLE v(y); INSERT INTO v VALUES(1);";
    struct Case {
        std::string schema;  // what the file holds from now on
        const char* sql;
        Rows rows;
    };
    const Case cases[] = {
        {t, "SELECT b FROM t", {"2"}},
        {u, "SELECT x FROM u", {"3"}},
        {v, "SELECT a FROM t WHERE a IN (SELECT y FROM v)", {"1"}},
    };
    for (const Case& c : cases) {
        // Builds the next file under the name "next" in the same directory, then overwrites the
        // open database's bytes in place, so the connection discovers the new schema on its next
        // read.
        std::string image = testsupport::readFile(testsupport::buildTestDb(dir, c.schema, "next"));
        ASSERT_TRUE(testsupport::writeFile(path, image)) << c.sql;  // in place, as a writer does
        EXPECT_EQ(sqltest::query(db, c.sql), c.rows) << c.sql;
    }
    int n = 0;
    const char** values = nullptr;
    // The early statement now yields two columns, and b is 2 from the rewritten file, so it was
    // compiled again against the current schema at its first step.
    ASSERT_EQ(sqlite_step(early, &n, &values, nullptr), SQLITE_ROW);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(values[1], "2");
    EXPECT_EQ(sqlite_finalize(early, nullptr), SQLITE_OK);
    // A name that the new schema lacks as well is still an error.
    EXPECT_EQ(sqltest::query(db, "SELECT z FROM t"), Rows{"E: 1 no such column: z"});
    sqlite_close(db);
}

// A missing file makes open return null with a message naming the path, which the caller frees
// with sqlite_freemem; afterwards the file is still unreadable, showing open created nothing.
TEST(SqlApi, OpenFailuresCarryAMessageToFree) {
    testsupport::TempDir dir;
    const std::string missing = dir.file("missing.db");
    char* err = nullptr;
    EXPECT_EQ(sqlite_open(missing.c_str(), 0, &err), nullptr);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(std::string(err), "unable to open database: " + missing);
    sqlite_freemem(err);
    EXPECT_EQ(testsupport::readFile(missing), "");  // and nothing was created
    err = nullptr;
    // A file that exists but is not a database this engine reads fails with the malformed-image
    // message.
    EXPECT_EQ(sqlite_open(testsupport::fixturePath("not_a_database_sqlite3.db").c_str(), 0, &err), nullptr);
    ASSERT_NE(err, nullptr);
    EXPECT_STREQ(err, "database disk image is malformed");
    sqlite_freemem(err);

    // An empty filename opens a usable database whose two master tables hold no rows.
    sqlite* empty = sqlite_open("", 0, &err);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(sqltest::query(empty, "SELECT * FROM sqlite_master"), Rows{});
    EXPECT_EQ(sqltest::query(empty, "SELECT * FROM sqlite_temp_master"), Rows{});
    sqlite_close(empty);
    // sqlite_error_string maps a known code to the library's text and any unknown code to "unknown
    // error".
    EXPECT_STREQ(sqlite_error_string(SQLITE_BUSY), "database is locked");
    EXPECT_STREQ(sqlite_error_string(12345), "unknown error");
}

}  // namespace
