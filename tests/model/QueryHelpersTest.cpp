// The query helpers: one integer, one string or a list per statement, failures as values, and
// the bounded statement text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/DbTestSupport.h"
#include "model/ModelTestSupport.h"
#include "model/QueryHelpers.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Key 3 holds NULLs, key 4 has two rows, and one text is Japanese, so the cases can show how each
// of these reads.
const char* const kRows =
    "CREATE TABLE n(k INTEGER, v INTEGER, s TEXT);\n"
    "INSERT INTO n VALUES(1, 42, 'forty-two');\n"
    "INSERT INTO n VALUES(2, -1, 'minus one');\n"
    "INSERT INTO n VALUES(3, NULL, NULL);\n"
    "INSERT INTO n VALUES(4, 7, '日本語の値');\n"
    "INSERT INTO n VALUES(4, 8, 'second row');\n";

class QueryHelpersTest : public modeltest::StudyDbTest {
protected:
    void SetUp() override { openRows(kRows); }
};

// getSqlInt's result, or the wide string it threw.
struct IntOutcome {
    bool threw;
    int value;
    std::wstring message;
};

// getSqlInt reports failure by throwing a std::wstring. This wrapper turns the throw into a value
// so that one table of cases can check both outcomes.
IntOutcome runGetSqlInt(ConnectionRef& conn, const wchar_t* format, int k) {
    try {
        return {false, getSqlInt(conn, format, k), L""};
    } catch (const std::wstring& message) {
        return {true, 0, message};
    }
}

}  // namespace

TEST_F(QueryHelpersTest, IntegerHelpers) {
    struct Case {
        const wchar_t* format;
        int k;
        bool getThrows;
        int getValue;
        // findSqlInt's answer, which is -1 wherever getSqlInt throws.
        int findValue;
    } cases[] = {
        {L"SELECT v FROM n WHERE k = %d", 1, false, 42, 42},
        {L"SELECT v FROM n WHERE k = %d", 2, false, -1, -1},  // a stored -1 reads like no row
        {L"SELECT v FROM n WHERE k = %d", 3, false, 0, 0},    // NULL reads 0
        {L"SELECT v FROM n WHERE k = %d", 4, false, 7, 7},    // first row wins
        {L"SELECT v FROM n WHERE k = %d", 9, true, 0, -1},    // no row
        {L"SELECT v FROM nowhere WHERE k = %d", 1, true, 0, -1},
        {L"SELECT s FROM n WHERE k = %d", 1, false, 0, 0},  // text reads as an integer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sqliteplus::toUtf8(c.format) + " k=" + std::to_string(c.k));
        IntOutcome got = runGetSqlInt(conn, c.format, c.k);
        EXPECT_EQ(got.threw, c.getThrows);
        // A missing row and a missing table throw the same fixed text, so the message cannot tell
        // them apart.
        if (c.getThrows) EXPECT_EQ(got.message, L"Exception caught");
        else EXPECT_EQ(got.value, c.getValue);
        EXPECT_EQ(findSqlInt(conn, c.format, c.k), c.findValue);
    }
}

TEST_F(QueryHelpersTest, SelectIntThrowsTheCaughtMessage) {
    // A missing row, an incomplete statement and an empty one all throw the same text.
    for (const wchar_t* sql : {L"SELECT v FROM n WHERE k = 99", L"SELECT", L""}) {
        try {
            selectInt(conn, sql);
            ADD_FAILURE() << "no exception";
        } catch (const std::wstring& message) {
            EXPECT_EQ(message, L"Exception caught");
        }
    }
    // After those throws the connection still answers.
    EXPECT_EQ(selectInt(conn, L"SELECT v FROM n WHERE k = 1"), 42);
}

TEST_F(QueryHelpersTest, StringHelper) {
    struct Case {
        int k;
        const wchar_t* table;
        bool result;
        std::wstring out;
    } cases[] = {
        {1, L"n", true, L"forty-two"},   {3, L"n", true, L""},       // NULL
        {4, L"n", true, L"日本語の値"},  {9, L"n", false, L"kept"},  // no row: out untouched
        {1, L"nowhere", false, L"kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        std::wstring out = L"kept";
        // The table name fills %s and the key fills %d, in the order they are given.
        EXPECT_EQ(getSqlString(conn, out, L"SELECT s FROM %s WHERE k = %d", c.table, c.k), c.result);
        EXPECT_EQ(out, c.out);
    }
}

TEST_F(QueryHelpersTest, ListHelperAppends) {
    std::vector<int> out = {100, 200};
    EXPECT_TRUE(getSqlIntList(conn, out, L"SELECT k FROM n WHERE k > %d", 1));
    // The new rows follow the 100 and 200 already there, in table order, with both rows of key 4.
    EXPECT_EQ(out, (std::vector<int>{100, 200, 2, 3, 4, 4}));

    EXPECT_TRUE(getSqlIntList(conn, out, L"SELECT k FROM n WHERE k > %d", 99));  // no rows
    // Finding no rows counts as success and adds nothing.
    EXPECT_EQ(out.size(), 6u);

    EXPECT_TRUE(selectIntList(conn, out, L"SELECT v FROM n WHERE k = 3"));  // NULL reads 0
    EXPECT_EQ(out.back(), 0);
}

TEST_F(QueryHelpersTest, ListHelperLogsDatabaseErrors) {
    std::vector<int> out = {5};
    CaptureStderr();
    // A failed statement prints one line with the database's message and leaves out as it was.
    bool ok = getSqlIntList(conn, out, L"SELECT k FROM %s", L"nowhere");
    std::string err = GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, std::vector<int>{5});
    EXPECT_EQ(err, "QueryException : no such table: nowhere\n");

    CaptureStderr();
    // Blank text compiles to no statement, which is reported with the helper's own message.
    ok = selectIntList(conn, out, L"   ");
    err = GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, "QueryException : Can't compile sql.\n");
}

TEST_F(QueryHelpersTest, ValuesAreInsertedUnchanged) {
    // %s takes wide text as it stands, %d any 32-bit value.
    EXPECT_EQ(findSqlInt(conn, L"SELECT %s FROM n WHERE k = %d AND v = %d", L"v", 1, 42), 42);
    // INT32_MIN is written out in full and simply matches no row.
    EXPECT_EQ(findSqlInt(conn, L"SELECT v FROM n WHERE k = %d", INT32_MIN), -1);
    std::wstring out;
    EXPECT_TRUE(
        getSqlString(conn, out, L"SELECT s FROM n WHERE s = '%s'", escapeSqlText(L"日本語の値").c_str()));
    EXPECT_EQ(out, L"日本語の値");
}

TEST(EscapeSqlText, DoublesEverySingleQuote) {
    struct Case {
        std::wstring in;
        std::wstring out;
    } cases[] = {
        {L"", L""},
        {L"plain text", L"plain text"},
        {L"'", L"''"},
        {L"''", L"''''"},
        {L"Tom's", L"Tom''s"},
        {L"'a'b'", L"''a''b''"},
        {L"O'Brien の \"本\"", L"O''Brien の \"本\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeSqlText(c.in), c.out);
        // The wide-string form and the pointer form give the same result.
        EXPECT_EQ(escapeSqlText(c.in.c_str()), c.out);
    }
    // A null pointer gives the empty string.
    EXPECT_EQ(escapeSqlText(static_cast<const wchar_t*>(nullptr)), L"");
}

TEST_F(QueryHelpersTest, QuotedValueCannotChangeTheStatement) {
    const std::wstring hostile = L"x' OR '1'='1";
    std::vector<int> out;
    // Once escaped, the quotes stay inside the literal, so the statement looks for that exact text
    // and finds no row.
    EXPECT_TRUE(getSqlIntList(conn, out, L"SELECT k FROM n WHERE s = '%s'", escapeSqlText(hostile).c_str()));
    EXPECT_TRUE(out.empty());
}

// The statement buffer holds 1023 characters and the terminating zero. Padding with blanks makes
// a statement of an exact length that still means the same.
TEST_F(QueryHelpersTest, StatementBufferLimit) {
    const std::wstring head = L"SELECT v FROM n WHERE k = 1";
    // Pads the statement to an exact total length. The head is 27 characters, so kSqlBufferSize -
    // 1 adds that many minus 27 blanks and leaves room for the terminating zero.
    auto padding = [&](size_t length) { return std::wstring(length - head.size(), L' '); };

    modeltest::CompileCounter compiles;
    std::wstring fits = padding(kSqlBufferSize - 1);
    EXPECT_EQ(getSqlInt(conn, L"SELECT v FROM n WHERE k = %d%s", 1, fits.c_str()), 42);
    EXPECT_EQ(findSqlInt(conn, L"SELECT v FROM n WHERE k = %d%s", 1, fits.c_str()), 42);
    std::wstring text;
    EXPECT_TRUE(getSqlString(conn, text, L"SELECT s FROM n WHERE k = %d%s", 1, fits.c_str()));
    std::vector<int> list;
    EXPECT_TRUE(getSqlIntList(conn, list, L"SELECT v FROM n WHERE k = %d%s", 1, fits.c_str()));
    EXPECT_EQ(list, std::vector<int>{42});
    // Four helpers compiled four statements, so each statement that fits was run.
    EXPECT_EQ(compiles.taken(), 4u);

    // One character more is not run at all: a failed query, one diagnostic line per call.
    std::wstring tooLong = padding(kSqlBufferSize);
    CaptureStderr();
    // This call puts the padding into the format itself rather than passing it through %s, and the
    // limit holds either way.
    IntOutcome got = runGetSqlInt(conn, (L"SELECT v FROM n WHERE k = %d" + tooLong).c_str(), 1);
    int found = findSqlInt(conn, L"SELECT v FROM n WHERE k = %d%s", 1, tooLong.c_str());
    text = L"kept";
    bool gotString = getSqlString(conn, text, L"SELECT s FROM n WHERE k = %d%s", 1, tooLong.c_str());
    bool gotList = getSqlIntList(conn, list, L"SELECT v FROM n WHERE k = %d%s", 1, tooLong.c_str());
    std::string err = GetCapturedStderr();

    EXPECT_TRUE(got.threw);
    EXPECT_EQ(got.message, L"getSqlInt error");
    EXPECT_EQ(found, -1);
    EXPECT_FALSE(gotString);
    EXPECT_EQ(text, L"kept");
    EXPECT_FALSE(gotList);
    // The list still holds only the value from the earlier call.
    EXPECT_EQ(list, std::vector<int>{42});
    EXPECT_EQ(compiles.taken(), 0u);
    EXPECT_EQ(err,
              "getSqlInt : statement of 1024 characters does not fit in 1024, not run\n"
              "findSqlInt : statement of 1024 characters does not fit in 1024, not run\n"
              "getSqlString : statement of 1024 characters does not fit in 1024, not run\n"
              "getSqlIntList : statement of 1024 characters does not fit in 1024, not run\n");
}

// The damaged file's table t can be read only up to its broken page. The rows read before that
// page stay in out.
TEST(QueryHelpers, ListKeepsTheRowsReadBeforeAFailedStep) {
    testsupport::TempDir dir;
    StudyDatabase db;
    ASSERT_TRUE(db.open(modeltest::widen(dbtest::buildDamagedDb(dir)).c_str()));
    ConnectionRef conn = db.createConnection();

    std::vector<int> out = {0};
    CaptureStderr();
    bool ok = getSqlIntList(conn, out, L"SELECT id FROM t WHERE id > %d", 0);
    std::string err = GetCapturedStderr();
    EXPECT_FALSE(ok);
    ASSERT_GT(out.size(), 1u);
    ASSERT_LT(out.size(), static_cast<size_t>(dbtest::kDamagedRows) + 1);
    // out starts with 0 and the ids read so far are 1, 2 and so on, so each value equals its
    // index.
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], static_cast<int>(i));
    // The helper's line names the library's cause.
    EXPECT_EQ(err, "QueryException : database disk image is malformed\n");
    // The failure is also noted on the connection, with the engine's code.
    EXPECT_TRUE(conn->getFailure().failed);
    EXPECT_EQ(conn->getFailure().code, SQLITE_CORRUPT);

    // The one-value helpers turn the same failure into their values, without a line.
    CaptureStderr();
    std::wstring text = L"kept";
    // These give the same -1 and false as a missing row.
    EXPECT_EQ(findSqlInt(conn, L"SELECT id FROM t WHERE id > %d AND v = '%s'", 0, L"no such value"), -1);
    EXPECT_FALSE(
        getSqlString(conn, text, L"SELECT v FROM t WHERE id > %d AND v = '%s'", 0, L"no such value"));
    EXPECT_EQ(text, L"kept");
    err = GetCapturedStderr();
    EXPECT_EQ(err, "");
}

// Every helper gives the same value for a missing row and for a failed statement; only the
// failure is noted on the connection, with its cause.
TEST_F(QueryHelpersTest, FailuresAreNotedAndMissingRowsAreNot) {
    using Run = std::function<void(ConnectionRef&, const wchar_t*)>;
    // One runner per helper, each given key 9, which no row has.
    const Run helpers[] = {
        [](ConnectionRef& c, const wchar_t* sql) { runGetSqlInt(c, sql, 9); },
        [](ConnectionRef& c, const wchar_t* sql) { findSqlInt(c, sql, 9); },
        [](ConnectionRef& c, const wchar_t* sql) {
            std::wstring out;
            getSqlString(c, out, sql, 9);
        },
        [](ConnectionRef& c, const wchar_t* sql) {
            std::vector<int> out;
            getSqlIntList(c, out, sql, 9);
        },
    };
    for (const Run& run : helpers) {
        conn->clearFailure();
        CaptureStderr();
        run(conn, L"SELECT v FROM n WHERE k = %d");  // no row
        EXPECT_FALSE(conn->getFailure().failed);
        run(conn, L"SELECT v FROM nowhere WHERE k = %d");  // fails to compile
        run(conn, L"SELECT v FROM n WHERE k = %d");        // the first failure stays
        GetCapturedStderr();
        EXPECT_TRUE(conn->getFailure().failed);
        // The code and message come from the first failure, the missing table, and not from the
        // later call.
        EXPECT_EQ(conn->getFailure().code, SQLITE_ERROR);
        EXPECT_EQ(conn->getFailure().message, "no such table: nowhere");
    }
    // clearFailure ends the note, which a successful statement does not do.
    conn->clearFailure();
    EXPECT_FALSE(conn->getFailure().failed);
}
