// SqliteCursor: compiling, stepping, reading columns, and every failure it reports.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "db/Database.h"
#include "db/DbTestSupport.h"
#include "db/SqliteCursor.h"
#include "db/SqliteException.h"

using namespace sqliteplus;

namespace {

const char* const kNoRow = "SqliteCursor has never gotten a row yet.";

class CursorTest : public dbtest::BuiltDbTest {
protected:
    // The QueryException (message, code) that compiling sql throws.
    std::pair<std::string, int> compileFailure(const wchar_t* sql) {
        try {
            conn->createCursor(sql);
        } catch (const QueryException& e) {
            EXPECT_STREQ(e.what(), "QueryException");
            return {e.message, e.code};
        }
        ADD_FAILURE() << "compiled";
        return {"", -1};
    }
};

// Checks that both column reads report the missing row, whatever the index.
void expectNoRow(SqliteCursor& cursor, int index) {
    for (int which = 0; which < 2; ++which) {
        try {
            if (which == 0) cursor.getString(index);
            else cursor.getInt(index);
            ADD_FAILURE() << "read a column without a row";
        } catch (const QueryException& e) {
            EXPECT_STREQ(e.message.c_str(), kNoRow);
            EXPECT_EQ(e.code, 0);
        }
    }
}

// A write lock on a database file held by someone else, the way another program's write
// transaction holds it: readers get SQLITE_BUSY until it is released.
class ForeignWriteLock {
public:
    explicit ForeignWriteLock(const std::string& path) {
#ifdef _WIN32
        // Locks on Windows belong to a file handle; the library's read lock is a shared lock on
        // the 10239 bytes after the guard byte 0xFFFFD800.
        file = CreateFileW(dbtest::widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        overlapped.Offset = 0xFFFFD801;
        held = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 10239, 0,
                          &overlapped) != 0;
#else
        // POSIX locks belong to a process: the lock is taken by a child that waits for our word.
        if (pipe(ready) != 0 || pipe(done) != 0) return;
        child = fork();
        if (child == 0) {
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;  // from 0 to the end of the file and beyond
            int fd = open(path.c_str(), O_RDWR);
            char ok = (fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0) ? 1 : 0;
            char word;
            if (write(ready[1], &ok, 1) == 1) (void)!read(done[0], &word, 1);
            _exit(0);
        }
        char ok = 0;
        held = child > 0 && read(ready[0], &ok, 1) == 1 && ok == 1;
#endif
    }
    ~ForeignWriteLock() {
#ifdef _WIN32
        if (held) UnlockFileEx(file, 0, 10239, 0, &overlapped);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
#else
        if (child > 0) {
            char word = 1;
            (void)!write(done[1], &word, 1);
            waitpid(child, nullptr, 0);
        }
        for (int fd : {ready[0], ready[1], done[0], done[1]})
            if (fd >= 0) close(fd);
#endif
    }
    bool held = false;

private:
#ifdef _WIN32
    HANDLE file = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped = {};
#else
    int ready[2] = {-1, -1};
    int done[2] = {-1, -1};
    pid_t child = -1;
#endif
};

}  // namespace

TEST_F(CursorTest, QueryWithoutRows) {
    openFixture("study_small.db");
    CursorRef cursor = conn->createCursor(L"SELECT eid, name FROM element_info WHERE eid = 999");
    EXPECT_EQ(cursor->rowCount, 0);
    expectNoRow(*cursor, 0);  // before any step
    EXPECT_FALSE(cursor->next());
    EXPECT_TRUE(cursor->end);
    EXPECT_EQ(cursor->rowCount, 0);
    expectNoRow(*cursor, 0);
    EXPECT_FALSE(cursor->next());  // and forever after
}

TEST_F(CursorTest, FullLoopCountsRowsAndColumns) {
    openFixture("study_small.db");
    CursorRef cursor =
        conn->createCursor(L"SELECT qid, sid, rowid FROM section WHERE sid = 5 ORDER BY rowid");
    std::vector<int> qids;
    while (cursor->next()) {
        EXPECT_EQ(cursor->columnCount, 3);
        EXPECT_EQ(cursor->rowCount, static_cast<int>(qids.size()) + 1);
        qids.push_back(cursor->getInt(0));
    }
    EXPECT_EQ(qids, (std::vector<int>{1005, 1001, 1003, 1002, 1004}));
    EXPECT_EQ(cursor->rowCount, 5);
    // Rows were delivered, but none is current any more.
    expectNoRow(*cursor, 0);
    EXPECT_FALSE(cursor->next());
    EXPECT_FALSE(cursor->next());
    EXPECT_EQ(cursor->rowCount, 5);
}

TEST_F(CursorTest, BadIndexIsOutOfBoundsAndLeavesTheRow) {
    openFixture("study_small.db");
    CursorRef cursor = conn->createCursor(L"SELECT eid, name FROM element_info WHERE eid = 1");
    expectNoRow(*cursor, -1);  // the missing row is reported before the bad index
    expectNoRow(*cursor, 2);
    ASSERT_TRUE(cursor->next());
    for (int index : {-1, 2, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        try {
            cursor->getString(index);
            ADD_FAILURE() << "read outside the row";
        } catch (const OutOfBoundsException& e) {
            EXPECT_STREQ(e.what(), "OutOfBoundsException");
            EXPECT_EQ(e.message, "index out of bounds.");
        }
        EXPECT_THROW(cursor->getInt(index), OutOfBoundsException);
    }
    EXPECT_EQ(cursor->getInt(0), 1);
    EXPECT_EQ(cursor->getString(1), L"英語");
}

TEST_F(CursorTest, ColumnValuesAsTextAndIntegers) {
    struct Case {
        const char* literal;  // as stored by the script
        std::wstring text;    // getString
        int32_t number;       // getInt
    };
    const std::vector<Case> cases = {
        {"'42abc'", L"42abc", 42},
        {"' -7'", L" -7", -7},
        {"'abc'", L"abc", 0},
        {"NULL", L"", 0},
        {"''", L"", 0},
        {"'+15'", L"+15", 15},
        {"'\t\n 8'", L"\t\n 8", 8},
        {"'- 3'", L"- 3", 0},
        {"'2147483647'", L"2147483647", INT32_MAX},
        {"'-2147483648'", L"-2147483648", INT32_MIN},
        {"'2147483648'", L"2147483648", INT32_MIN},  // wraps modulo 2^32
        {"'99999999999'", L"99999999999", 1215752191},
        {"'日本語のテキスト'", L"日本語のテキスト", 0},
        {"'12個'", L"12個", 12},
    };
    std::string script = "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);\n";
    for (size_t i = 0; i < cases.size(); ++i)
        script += "INSERT INTO t VALUES(" + std::to_string(i + 1) + ", " + cases[i].literal + ");\n";
    openScript(script);

    CursorRef cursor = conn->createCursor(L"SELECT v FROM t");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        ASSERT_TRUE(cursor->next());
        EXPECT_EQ(cursor->getString(0), c.text);
        EXPECT_EQ(cursor->getInt(0), c.number);
    }
    EXPECT_FALSE(cursor->next());
}

TEST_F(CursorTest, TextWithoutStatementDoesNotCompile) {
    openFixture("study_empty.db");
    for (const wchar_t* sql : {L"", L"   ", L";", L"-- only a comment", L"/* nothing */ ;"}) {
        SCOPED_TRACE(toUtf8(sql));
        EXPECT_EQ(compileFailure(sql), std::make_pair(std::string("Can't compile sql."), 0));
    }
}

TEST_F(CursorTest, CompileErrorsCarryTheLibraryTextAndCode) {
    openFixture("study_empty.db");
    struct Case {
        const wchar_t* sql;
        const char* message;
    } cases[] = {
        {L"SELEC eid FROM folder", "near \"SELEC\": syntax error"},
        {L"SELECT eid FROM element_inf", "no such table: element_inf"},
        {L"SELECT nope FROM folder", "no such column: nope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(compileFailure(c.sql), std::make_pair(std::string(c.message), SQLITE_ERROR));
    }
}

TEST_F(CursorTest, OnlyTheFirstStatementRuns) {
    openFixture("study_small.db");
    CursorRef cursor = conn->createCursor(
        L"SELECT name FROM element_info WHERE eid = 2; SELECT name FROM element_info WHERE eid = 1");
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->getString(0), L"数学");
    EXPECT_FALSE(cursor->next());
    // What follows the first statement is not even parsed.
    CursorRef tail = conn->createCursor(L"SELECT eid FROM element_info WHERE eid = 3; this is not SQL");
    ASSERT_TRUE(tail->next());
    EXPECT_EQ(tail->getInt(0), 3);
}

TEST_F(CursorTest, EveryCompileIsCounted) {
    openFixture("study_empty.db");
    uint64_t before = compiledStatementCount();
    { CursorRef a = conn->createCursor(L"SELECT * FROM folder"); }
    EXPECT_THROW(conn->createCursor(L"SELECT * FROM nowhere"), QueryException);
    EXPECT_EQ(compiledStatementCount() - before, 2u);
}

TEST_F(CursorTest, FailedStepIsReportedWithTheLibrarysCause) {
    openPath(dbtest::buildDamagedDb(dir));

    testing::internal::CaptureStderr();
    {
        CursorRef cursor = conn->createCursor(L"SELECT id FROM t");
        int rows = 0;
        try {
            while (cursor->next()) EXPECT_EQ(cursor->getInt(0), ++rows);
            ADD_FAILURE() << "the damaged page was read";
        } catch (const QueryException& e) {
            // The library names the cause when the failed run is finalised, which the step does.
            EXPECT_EQ(e.message, "database disk image is malformed");
            EXPECT_EQ(e.code, SQLITE_CORRUPT);
        }
        EXPECT_GT(rows, 0);
        EXPECT_LT(rows, dbtest::kDamagedRows);
        // No row is current after the failure; the count stays with the rows delivered.
        EXPECT_EQ(cursor->rowCount, rows);
        EXPECT_FALSE(cursor->end);
        expectNoRow(*cursor, 0);
        // The run is over: stepping again fails without touching the finalised statement.
        try {
            cursor->next();
            ADD_FAILURE() << "stepped a finalised statement";
        } catch (const QueryException& e) {
            EXPECT_EQ(e.code, SQLITE_MISUSE);
        }
        EXPECT_EQ(cursor->rowCount, rows);
    }  // the statement is finalised already: nothing more to report
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(CursorTest, BusyStepCanBeRetriedAndTheFinaliserLogsTheCode) {
    testsupport::TempDir files;  // never lock a shared fixture
    const std::string path = testsupport::buildTestDb(files,
                                                      "CREATE TABLE t(id INTEGER PRIMARY KEY);\n"
                                                      "INSERT INTO t VALUES(1);\n"
                                                      "INSERT INTO t VALUES(2);\n");
    openPath(path);
    CursorRef resumed = conn->createCursor(L"SELECT id FROM t");
    testing::internal::CaptureStderr();
    {
        CursorRef abandoned = conn->createCursor(L"SELECT id FROM t");
        ForeignWriteLock lock(path);
        ASSERT_TRUE(lock.held);
        for (SqliteCursor* cursor : {resumed.get(), abandoned.get()}) {
            try {
                cursor->next();
                ADD_FAILURE() << "stepped past a foreign write lock";
            } catch (const QueryException& e) {
                EXPECT_EQ(e.message, "Can't get next row.");
                EXPECT_EQ(e.code, SQLITE_BUSY);  // not retried: it fails at once
            }
            EXPECT_EQ(cursor->rowCount, 0);
            EXPECT_FALSE(cursor->end);
            expectNoRow(*cursor, 0);
        }
    }  // the abandoned cursor is finalised while the lock is still held; then the lock goes
    // The busy run ends without a message of the library; the line has no line break of its own.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SqliteCursor::~SqliteCursor() Can't finalize vm. (code: 5)");

    // A failed step is not the end: the same cursor steps again once the lock is gone.
    ASSERT_TRUE(resumed->next());
    EXPECT_EQ(resumed->getInt(0), 1);
    ASSERT_TRUE(resumed->next());
    EXPECT_EQ(resumed->getInt(0), 2);
    EXPECT_FALSE(resumed->next());
    EXPECT_EQ(resumed->rowCount, 2);
}
