// Opening and closing the database, and how the library's failures reach the exceptions.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "db/Database.h"
#include "db/DbTestSupport.h"
#include "db/SqliteCursor.h"
#include "db/SqliteException.h"
#include "platform/TextConvert.h"
#include "support/TestSupport.h"

using namespace sqliteplus;
using dbtest::widen;
namespace fs = std::filesystem;

namespace {

// The message of the ConnectionException that opening path throws ("" when it opens).
std::string openFailure(Database& db, const std::wstring& path) {
    try {
        db.open(path.c_str(), 0);
    } catch (const ConnectionException& e) {
        EXPECT_STREQ(e.what(), "ConnectionException");
        return e.message;
    }
    return std::string();
}

// The ANSI code page natively is the C library's locale; a UTF-8 locale lets the Japanese path
// reach the file system there. On Windows the process's ANSI code page decides (932 under the
// test prefix).
class ScopedUtf8Locale {
public:
    ScopedUtf8Locale() {
#ifndef _WIN32
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        saved = current ? current : "C";
        active = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr ||
                 std::setlocale(LC_CTYPE, "en_US.UTF-8") != nullptr;
#else
        active = true;
#endif
    }
    ~ScopedUtf8Locale() {
#ifndef _WIN32
        std::setlocale(LC_CTYPE, saved.c_str());
#endif
    }
    bool active = false;

private:
    std::string saved;
};

}  // namespace

TEST(Database, OpensAFixtureAndHandsOutConnections) {
    Database db;
    EXPECT_FALSE(db.isOpen());
    db.open(widen(testsupport::fixturePath("study_small.db")).c_str(), 0);
    ASSERT_TRUE(db.isOpen());

    ConnectionRef conn = db.createConnection();
    EXPECT_EQ(conn.useCount(), 1);
    EXPECT_EQ(conn->getDatabase(), &db);
    EXPECT_EQ(conn->getSql(), L"");

    CursorRef cursor = conn->createCursor(L"SELECT eid FROM element_info");
    while (cursor->next()) {
    }
    EXPECT_EQ(cursor->rowCount, 23);
}

TEST(Database, FailedOpenThrowsTheLibraryTextAndStaysClosed) {
    testsupport::TempDir dir;
    std::string missing = dir.file("missing.db");
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {missing, "unable to open database: " + toAnsi(widen(missing))},
        {testsupport::fixturePath("not_a_database_random.db"), "database disk image is malformed"},
        {testsupport::fixturePath("not_a_database_sqlite3.db"), "database disk image is malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Database db;
        EXPECT_EQ(openFailure(db, widen(c.path)), c.message);
        EXPECT_FALSE(db.isOpen());
        // Still usable: the same object opens a good file afterwards.
        db.open(widen(testsupport::fixturePath("study_empty.db")).c_str(), 0);
        EXPECT_TRUE(db.isOpen());
    }
}

TEST(Database, EmptyPathGoesToTheLibraryUnchanged) {
    // The library opens "" as a private, empty database: nothing of the study schema is there.
    Database db;
    db.open(L"", 0);
    ASSERT_TRUE(db.isOpen());
    ConnectionRef conn = db.createConnection();
    try {
        conn->createCursor(L"SELECT * FROM element_info");
        FAIL() << "compiled a query on a missing table";
    } catch (const QueryException& e) {
        EXPECT_EQ(e.message, "no such table: element_info");
        EXPECT_EQ(e.code, SQLITE_ERROR);
    }
}

TEST(Database, JapanesePathReachesTheLibraryInTheAnsiCodePage) {
    ScopedUtf8Locale locale;
    if (!locale.active) GTEST_SKIP() << "no UTF-8 locale to stand for the ANSI code page";
    const std::wstring name = L"学習データ.db";
    if (toAnsi(name).find('?') != std::string::npos) GTEST_SKIP() << "ANSI code page cannot hold the name";

    testsupport::TempDir dir;
#ifdef _WIN32
    fs::path target = fs::path(widen(dir.path())) / name;
#else
    fs::path target = fs::path(dir.path()) / toAnsi(name);  // file names are bytes here
#endif
    fs::copy_file(fs::path(testsupport::fixturePath("study_small.db")), target);

    Database db;
    db.open((widen(dir.path()) + L"/" + name).c_str(), 0);
    ASSERT_TRUE(db.isOpen());
    ConnectionRef conn = db.createConnection();
    CursorRef cursor = conn->createCursor(L"SELECT name FROM element_info WHERE eid = 1");
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->getString(0), L"英語");
}

TEST(Database, CloseIsHarmlessWhenClosed) {
    Database db;
    db.close();
    db.open(widen(testsupport::fixturePath("study_empty.db")).c_str(), 0);
    db.close();
    EXPECT_FALSE(db.isOpen());
    db.close();
    EXPECT_FALSE(db.isOpen());
}

TEST(Database, LibraryErrorTextEndsUpInTheAnsiCodePage) {
    // The compile error quotes the Japanese table name; it is stored converted, not as UTF-8.
    Database db;
    db.open(widen(testsupport::fixturePath("study_empty.db")).c_str(), 0);
    ConnectionRef conn = db.createConnection();
    for (const std::wstring table : {L"表", L"\u0259\u0254"}) {  // the second is outside code page 932
        SCOPED_TRACE(toUtf8(table));
        try {
            conn->createCursor((L"SELECT * FROM " + table).c_str());
            FAIL() << "compiled a query on a missing table";
        } catch (const QueryException& e) {
            EXPECT_EQ(e.message, toAnsi(L"no such table: " + table));
            EXPECT_EQ(e.code, SQLITE_ERROR);
        }
    }
#ifdef _WIN32
    // Code page 932 holds 表 as 0x955C; U+0259 has no mapping and becomes "?".
    if (GetACP() == 932) {
        EXPECT_EQ(toAnsi(L"no such table: 表"), "no such table: \x95\x5C");
        EXPECT_EQ(toAnsi(L"\u0259"), "?");
    }
#endif
}
