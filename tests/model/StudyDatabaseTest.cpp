// Opening the P-Study System database: failure is false and one diagnostic line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ModelTestSupport.h"
#include "model/QueryHelpers.h"
#include "model/StudyDatabase.h"

using modeltest::widen;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(StudyDatabase, OpensTheFixture) {
    StudyDatabase db;
    CaptureStderr();
    bool ok = db.open(widen(testsupport::fixturePath("study_small.db")).c_str());
    EXPECT_EQ(GetCapturedStderr(), "");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(db.isOpen());
    ConnectionRef conn = db.createConnection();
    std::vector<int> qids;
    EXPECT_TRUE(getSqlIntList(conn, qids, L"SELECT qid FROM question WHERE qid > %d", 0));
    EXPECT_EQ(qids.size(), 45u);
}

TEST(StudyDatabase, FailureIsFalseWithOneLine) {
    testsupport::TempDir dir;
    const std::string missing = dir.file("nothing-here.db");
    struct Case {
        std::string path;
        std::string line;
    } cases[] = {
        {missing,
         "ConnectionException : unable to open database: " + sqliteplus::toAnsi(widen(missing)) + "\n"},
        {testsupport::fixturePath("not_a_database_sqlite3.db"),
         "ConnectionException : database disk image is malformed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        StudyDatabase db;
        CaptureStderr();
        bool ok = db.open(widen(c.path).c_str());
        EXPECT_EQ(GetCapturedStderr(), c.line);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(db.isOpen());
    }
}
