// Opening the P-Study System database: failure is false and one diagnostic line; the wait for
// P-Study System's write lock is one budget for all statements of a task.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ModelTestSupport.h"
#include "model/QueryHelpers.h"
#include "model/StudyDatabase.h"
#include "support/WriterProcess.h"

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

// P-Study System holds its lock for 2.5 s. A task with a budget of 1.5 s spends it on its first
// statement, which fails; its second statement fails at once rather than waiting a budget of its
// own (which would have outlasted the lock). A new task waits again, and reads once the lock goes.
TEST(StudyDatabase, TheStatementsOfATaskShareOneWaitForTheLock) {
    testsupport::TempDir dir;
    const std::string path = testsupport::buildTestDb(
        dir, std::string(modeltest::kStudySchema) + "INSERT INTO folder VALUES (0, 1);\n");
    ASSERT_FALSE(path.empty());
    StudyDatabase db;
    ASSERT_TRUE(db.open(widen(path).c_str()));
    ConnectionRef conn = db.createConnection();
    testsupport::WriterProcess studyProgram;
    ASSERT_TRUE(studyProgram.start(path, {"--hold", "2500"}, false)) << studyProgram.output();

    db.startLockWait(1500);
    std::vector<int> first, second, third;
    CaptureStderr();
    EXPECT_FALSE(getSqlIntList(conn, first, L"SELECT eid FROM folder WHERE fid=%d", 0));
    EXPECT_FALSE(getSqlIntList(conn, second, L"SELECT eid FROM folder WHERE fid=%d", 0));
    GetCapturedStderr();
    db.startLockWait(StudyDatabase::kLockWaitMs * 4);
    EXPECT_TRUE(getSqlIntList(conn, third, L"SELECT eid FROM folder WHERE fid=%d", 0));
    EXPECT_EQ(third, std::vector<int>{1});
    EXPECT_EQ(studyProgram.finish(), 0);
}
