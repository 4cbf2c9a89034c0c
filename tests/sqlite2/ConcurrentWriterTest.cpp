// The engine beside a second process that writes the database as the study program's library
// does (test-db-writer): its write lock makes reads busy, and its committed changes are read.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "SqlQuery.h"
#include "support/TestSupport.h"
#include "support/WriterProcess.h"

namespace {

const char kScript[] =
    "CREATE TABLE question(qid INTEGER PRIMARY KEY, answer TEXT);\n"
    "INSERT INTO question VALUES(1, 'apple-AAAA');\n"
    "INSERT INTO question VALUES(2, 'pear');\n";

// Where text is stored in the file at path (npos when it is not).
size_t offsetOf(const std::string& path, const std::string& text) {
    return testsupport::readFile(path).find(text);
}

TEST(ConcurrentWriterTest, ItsLockMakesReadsBusyUntilReleased) {
    testsupport::TempDir dir;
    std::string path = testsupport::buildTestDb(dir, kScript);
    sqlite* db = sqltest::open(path);
    ASSERT_TRUE(db);

    testsupport::WriterProcess writer;
    ASSERT_TRUE(writer.start(path, {})) << writer.output();
    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=2"),
              std::vector<std::string>{"E: 5"});  // SQLITE_BUSY
    EXPECT_EQ(writer.finish(), 0);
    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=2"),
              std::vector<std::string>{"pear"});
    sqlite_close(db);
}

TEST(ConcurrentWriterTest, AReaderHoldingItsLockKeepsTheWriterOut) {
    testsupport::TempDir dir;
    std::string path = testsupport::buildTestDb(dir, kScript);
    sqlite* db = sqltest::open(path);
    ASSERT_TRUE(db);
    sqlite_vm* vm = nullptr;
    ASSERT_EQ(sqlite_compile(db, "SELECT answer FROM question", nullptr, &vm, nullptr), SQLITE_OK);
    int n = 0;
    const char** values = nullptr;
    const char** names = nullptr;
    ASSERT_EQ(sqlite_step(vm, &n, &values, &names), SQLITE_ROW);  // holds the reader lock now

    EXPECT_EQ(testsupport::runWriter(path, {"--wait", "50"}), 3);
    sqlite_finalize(vm, nullptr);
    EXPECT_EQ(testsupport::runWriter(path, {"--wait", "50"}), 0);
    sqlite_close(db);
}

TEST(ConcurrentWriterTest, ItsCommittedChangeIsReadByANewConnection) {
    testsupport::TempDir dir;
    std::string path = testsupport::buildTestDb(dir, kScript);
    size_t at = offsetOf(path, "apple-AAAA");
    ASSERT_NE(at, std::string::npos);

    ASSERT_EQ(testsupport::runWriter(path, testsupport::patchArgs(at, "apple-BBBB")), 0);
    EXPECT_EQ(testsupport::readFile(path + "-journal"), "") << "the journal is gone after the commit";
    sqlite* db = sqltest::open(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=1"),
              std::vector<std::string>{"apple-BBBB"});
    sqlite_close(db);
}

// A busy handler that counts its calls and gives up after a few.
struct CountingHandler {
    int limit = 0;
    std::vector<int> priors;
    static int call(void* arg, const char* name, int prior) {
        auto* self = static_cast<CountingHandler*>(arg);
        EXPECT_STREQ(name, "");
        self->priors.push_back(prior);
        return prior + 1 < self->limit;
    }
};

TEST(ConcurrentWriterTest, ABusyHandlerDecidesHowOftenToTryAgain) {
    testsupport::TempDir dir;
    std::string path = testsupport::buildTestDb(dir, kScript);
    sqlite* db = sqltest::open(path);
    ASSERT_TRUE(db);
    CountingHandler handler;
    handler.limit = 3;
    sqlite_busy_handler(db, CountingHandler::call, &handler);

    testsupport::WriterProcess writer;
    ASSERT_TRUE(writer.start(path, {})) << writer.output();
    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=2"),
              std::vector<std::string>{"E: 5"});
    EXPECT_EQ(handler.priors, (std::vector<int>{0, 1, 2}));
    writer.finish();
    sqlite_close(db);
}

TEST(ConcurrentWriterTest, TheBusyTimeoutWaitsForTheWriterThenGivesUp) {
    testsupport::TempDir dir;
    std::string path = testsupport::buildTestDb(dir, kScript);
    sqlite* db = sqltest::open(path);
    ASSERT_TRUE(db);
    sqlite_busy_timeout(db, 300);

    testsupport::WriterProcess writer;
    ASSERT_TRUE(writer.start(path, {})) << writer.output();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=2"),
              std::vector<std::string>{"E: 5"});
    auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited.count(), 290) << "gave up before the timeout";
    writer.finish();

    // Removing the handler makes a busy lock fail at once again.
    sqlite_busy_timeout(db, 0);
    ASSERT_TRUE(writer.start(path, {})) << writer.output();
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=2"),
              std::vector<std::string>{"E: 5"});
    waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(waited.count(), 290) << "waited without a handler";
    writer.finish();
    sqlite_close(db);
}

TEST(ConcurrentWriterTest, AWriterThatLetsGoWithinTheTimeoutIsWaitedFor) {
    testsupport::TempDir dir;
    std::string path = testsupport::buildTestDb(dir, kScript);
    sqlite* db = sqltest::open(path);
    ASSERT_TRUE(db);
    sqlite_busy_timeout(db, 10000);

    // The writer changes a row and keeps its lock a moment longer before it lets go.
    size_t at = offsetOf(path, "apple-AAAA");
    ASSERT_NE(at, std::string::npos);
    std::vector<std::string> options = testsupport::patchArgs(at, "apple-BBBB");
    options.insert(options.end(), {"--hold", "300"});
    testsupport::WriterProcess writer;
    ASSERT_TRUE(writer.start(path, options, false)) << writer.output();
    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=1"),
              std::vector<std::string>{"apple-BBBB"});
    EXPECT_EQ(writer.finish(), 0);
    sqlite_close(db);
}

}  // namespace
