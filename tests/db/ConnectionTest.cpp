// Connections: the SQL text they keep, compiling it into cursors, and sharing through handles.
#include <gtest/gtest.h>

#include <string>

#include "db/Database.h"
#include "db/DbTestSupport.h"
#include "db/SqliteCursor.h"
#include "db/SqliteException.h"

using namespace sqliteplus;

namespace {

class ConnectionTest : public dbtest::BuiltDbTest {
protected:
    void SetUp() override { openFixture("study_small.db"); }
};

}  // namespace

TEST_F(ConnectionTest, CreateCursorKeepsItsTextAlsoWhenCompilingFails) {
    const wchar_t* good = L"SELECT eid FROM element_info WHERE eid=5";
    CursorRef cursor = conn->createCursor(good);
    EXPECT_EQ(conn->getSql(), good);
    EXPECT_EQ(cursor.useCount(), 1);

    const wchar_t* bad = L"SELECT nothing FROM nowhere";
    EXPECT_THROW(conn->createCursor(bad), QueryException);
    EXPECT_EQ(conn->getSql(), bad);

    // The connection is unchanged and usable after the failure; the first cursor still reads.
    conn->setSql(L"SELECT name FROM element_info WHERE eid=1");
    CursorRef again = conn->createCursor();
    ASSERT_TRUE(again->next());
    EXPECT_EQ(again->getString(0), L"英語");
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->getInt(0), 5);
}

TEST_F(ConnectionTest, JapaneseSqlReachesTheLibraryAsUtf8) {
    CursorRef cursor = conn->createCursor(L"SELECT eid FROM element_info WHERE name = '最深セクション'");
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->getInt(0), 11);
    EXPECT_FALSE(cursor->next());
}

TEST_F(ConnectionTest, SharedConnectionLivesUntilTheLastHandle) {
    ConnectionRef second = conn;
    EXPECT_EQ(second.useCount(), 2);
    Connection* shared = conn.get();
    conn.release();
    EXPECT_TRUE(conn.empty());
    EXPECT_EQ(second.useCount(), 1);
    // The Connection is still alive: the remaining handle compiles through it.
    EXPECT_EQ(second.get(), shared);
    CursorRef cursor = second->createCursor(L"SELECT fid FROM folder WHERE eid = 11");
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->getInt(0), 10);
}

TEST_F(ConnectionTest, CursorOutlivesItsConnection) {
    // A cursor needs its Connection only while it compiles.
    CursorRef cursor = conn->createCursor(L"SELECT eid FROM folder WHERE fid=0");
    conn.release();
    int rows = 0;
    while (cursor->next()) ++rows;
    EXPECT_EQ(rows, 5);
}

// A text formatted in the connection's buffer becomes its statement by exchange; the buffer then
// serves the next text, and each statement compiled reads its own text, not the one before.
TEST_F(ConnectionTest, FormattedTextBecomesTheStatementByExchange) {
    const wchar_t* texts[] = {L"SELECT fid FROM folder WHERE eid = 11",
                              L"SELECT name FROM element_info WHERE eid = 1",
                              L"SELECT eid FROM folder WHERE fid=10"};
    for (const wchar_t* text : texts) {
        SCOPED_TRACE(testing::Message() << text);
        std::wstring& buffer = conn->formatBuffer();
        buffer.assign(text);
        conn->takeSql(buffer);
        EXPECT_EQ(conn->getSql(), text);
        CursorRef cursor = conn->createCursor();
        EXPECT_TRUE(cursor->next());
    }
    CursorRef cursor = conn->createCursor();
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->getInt(0), 11);
}
