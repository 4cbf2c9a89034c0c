// The engine beside a second process that writes the database as the study program's library
// does (test-db-writer): its write lock makes reads busy, and its committed changes are read.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "SqlQuery.h"
#include "support/TestSupport.h"
#include "support/WriterProcess.h"

namespace {

const char kScript[] =
    "CREATE TABLE question(qid INTEGER PRIMARY KEY, answer TEXT);\n"
    "INSERT INTO question VALUES(1, 'apple-AAAA');\n"
    "INSERT INTO question VALUES(2, 'pear');\n"
    "CREATE TABLE note(tag TEXT, body TEXT);\n"  // no index: equality lookups use one in memory
    "INSERT INTO note VALUES('tag-0001', 'first');\n"
    "INSERT INTO note VALUES('tag-0002', 'second');\n";

// Where text is stored in the file at path (npos when it is not).
size_t offsetOf(const std::string& path, const std::string& text) {
    return testsupport::readFile(path).find(text);
}

// A statement standing on its first row, which holds the reader lock until it is finalized;
// null when it could not get there.
sqlite_vm* holdReadLock(sqlite* db, const char* sql) {
    sqlite_vm* vm = nullptr;
    if (sqlite_compile(db, sql, nullptr, &vm, nullptr) != SQLITE_OK || !vm) return nullptr;
    int n = 0;
    const char** values = nullptr;
    if (sqlite_step(vm, &n, &values, nullptr) == SQLITE_ROW) return vm;
    sqlite_finalize(vm, nullptr);
    return nullptr;
}

// Each test has the database of kScript in a folder of its own.
class ConcurrentWriterTest : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
    const std::string path_ = testsupport::buildTestDb(dir_, kScript);
};

TEST_F(ConcurrentWriterTest, ItsLockMakesReadsBusyUntilReleased) {
    sqlite* db = sqltest::open(path_);
    ASSERT_TRUE(db);

    testsupport::WriterProcess writer;
    ASSERT_TRUE(writer.start(path_, {})) << writer.output();
    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=2"),
              std::vector<std::string>{"E: 5"});  // SQLITE_BUSY
    EXPECT_EQ(writer.finish(), 0);
    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=2"),
              std::vector<std::string>{"pear"});
    sqlite_close(db);
}

TEST_F(ConcurrentWriterTest, AReaderHoldingItsLockKeepsTheWriterOut) {
    sqlite* db = sqltest::open(path_);
    ASSERT_TRUE(db);
    sqlite_vm* vm = holdReadLock(db, "SELECT answer FROM question");
    ASSERT_TRUE(vm);

    EXPECT_EQ(testsupport::runWriter(path_, {"--wait", "50"}), 3);
    sqlite_finalize(vm, nullptr);
    EXPECT_EQ(testsupport::runWriter(path_, {"--wait", "50"}), 0);
    sqlite_close(db);
}

TEST_F(ConcurrentWriterTest, ItsCommittedChangeIsReadByANewConnection) {
    size_t at = offsetOf(path_, "apple-AAAA");
    ASSERT_NE(at, std::string::npos);

    ASSERT_EQ(testsupport::runWriter(path_, testsupport::patchArgs(at, "apple-BBBB")), 0);
    EXPECT_EQ(testsupport::readFile(path_ + "-journal"), "") << "the journal is gone after the commit";
    sqlite* db = sqltest::open(path_);
    ASSERT_TRUE(db);
    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=1"),
              std::vector<std::string>{"apple-BBBB"});
    sqlite_close(db);
}

// The change the study program makes most: a text rewritten in place, same length, the file's size
// and page 1 untouched, and a timestamp that does not move (a coarse clock, or one not updated
// while the writer keeps its handle open). A connection that stayed open must read the new text,
// also through its in-memory index and from a statement compiled before the change.
TEST_F(ConcurrentWriterTest, ItsInPlaceChangeIsReadByAnOpenConnection) {
    namespace fs = std::filesystem;
    size_t answerAt = offsetOf(path_, "apple-AAAA");
    size_t tagAt = offsetOf(path_, "tag-0001");
    ASSERT_NE(answerAt, std::string::npos);
    ASSERT_NE(tagAt, std::string::npos);
    ASSERT_GE(answerAt, 1024u) << "the change must not be on page 1";
    ASSERT_GE(tagAt, 1024u);

    sqlite* db = sqltest::open(path_);
    ASSERT_TRUE(db);
    {
        // Under one lock, as during an export: lookups on note.tag share one index in memory.
        sqlite_vm* holder = holdReadLock(db, "SELECT tag FROM note");
        ASSERT_TRUE(holder);
        EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=1"),
                  std::vector<std::string>{"apple-AAAA"});
        for (int lookup = 0; lookup < 2; lookup++)
            EXPECT_EQ(sqltest::query(db, "SELECT body FROM note WHERE tag='tag-0001'"),
                      std::vector<std::string>{"first"});
        sqlite_finalize(holder, nullptr);
    }
    sqlite_vm* compiledBefore = nullptr;
    ASSERT_EQ(
        sqlite_compile(db, "SELECT answer FROM question WHERE qid=1", nullptr, &compiledBefore, nullptr),
        SQLITE_OK);

    const auto sizeBefore = fs::file_size(path_);
    const auto timeBefore = fs::last_write_time(path_);
    std::vector<std::string> options = testsupport::patchArgs(answerAt, "apple-BBBB");
    std::vector<std::string> tag = testsupport::patchArgs(tagAt, "tag-0009");
    options.insert(options.end(), tag.begin(), tag.end());
    options.push_back("--keep-time");
    ASSERT_EQ(testsupport::runWriter(path_, options), 0);
    ASSERT_EQ(fs::file_size(path_), sizeBefore);
    ASSERT_TRUE(fs::last_write_time(path_) == timeBefore) << "the writer left a trace in the timestamp";

    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=1"),
              std::vector<std::string>{"apple-BBBB"});
    EXPECT_EQ(sqltest::query(db, "SELECT body FROM note WHERE tag='tag-0009'"),
              std::vector<std::string>{"first"});
    EXPECT_EQ(sqltest::query(db, "SELECT body FROM note WHERE tag='tag-0001'"), std::vector<std::string>{});
    int n = 0;
    const char** values = nullptr;
    ASSERT_EQ(sqlite_step(compiledBefore, &n, &values, nullptr), SQLITE_ROW);
    EXPECT_STREQ(values[0], "apple-BBBB");
    sqlite_finalize(compiledBefore, nullptr);
    sqlite_close(db);
}

// While a statement holds the read lock no writer can change the file, so what it reads stays
// one state; the change is seen once the lock has been let go.
TEST_F(ConcurrentWriterTest, AHeldLockKeepsOneStateAndTheNextSeesTheChange) {
    size_t at = offsetOf(path_, "apple-AAAA");
    ASSERT_NE(at, std::string::npos);
    sqlite* db = sqltest::open(path_);
    ASSERT_TRUE(db);
    sqlite_vm* holder = holdReadLock(db, "SELECT tag FROM note");
    ASSERT_TRUE(holder);

    std::vector<std::string> options = testsupport::patchArgs(at, "apple-CCCC");
    options.insert(options.end(), {"--keep-time", "--wait", "100"});
    testsupport::WriterProcess writer;
    EXPECT_FALSE(writer.start(path_, options, false)) << "a writer got in while the reader held its lock";
    writer.finish();
    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=1"),
              std::vector<std::string>{"apple-AAAA"});
    sqlite_finalize(holder, nullptr);

    ASSERT_EQ(testsupport::runWriter(path_, options), 0);
    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=1"),
              std::vector<std::string>{"apple-CCCC"});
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

TEST_F(ConcurrentWriterTest, ABusyHandlerDecidesHowOftenToTryAgain) {
    sqlite* db = sqltest::open(path_);
    ASSERT_TRUE(db);
    CountingHandler handler;
    handler.limit = 3;
    sqlite_busy_handler(db, CountingHandler::call, &handler);

    testsupport::WriterProcess writer;
    ASSERT_TRUE(writer.start(path_, {})) << writer.output();
    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=2"),
              std::vector<std::string>{"E: 5"});
    EXPECT_EQ(handler.priors, (std::vector<int>{0, 1, 2}));
    writer.finish();
    sqlite_close(db);
}

// A journal that exists but cannot be read (a writer's, still being written; here a folder of
// that name) is "database is locked" as a writer's lock is, and the busy handler is asked the
// same way: without one the statement is busy at once; once it is gone, the retry succeeds.
TEST_F(ConcurrentWriterTest, AJournalThatCannotBeReadIsWaitedForLikeAWriter) {
    namespace fs = std::filesystem;
    sqlite* db = sqltest::open(path_);
    ASSERT_TRUE(db);
    const fs::path journal = fs::u8path(path_ + "-journal");
    ASSERT_TRUE(fs::create_directory(journal));
    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=2"),
              std::vector<std::string>{"E: 5"});

    struct RemovesTheJournal {
        fs::path journal;
        int calls = 0;
        static int call(void* arg, const char*, int prior) {
            auto* self = static_cast<RemovesTheJournal*>(arg);
            self->calls++;
            if (prior == 1) fs::remove(self->journal);
            return prior < 5;
        }
    } handler{journal};
    sqlite_busy_handler(db, RemovesTheJournal::call, &handler);
    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=2"),
              std::vector<std::string>{"pear"});
    EXPECT_EQ(handler.calls, 2);
    sqlite_close(db);
}

TEST_F(ConcurrentWriterTest, TheBusyTimeoutWaitsForTheWriterThenGivesUp) {
    sqlite* db = sqltest::open(path_);
    ASSERT_TRUE(db);
    sqlite_busy_timeout(db, 300);

    testsupport::WriterProcess writer;
    ASSERT_TRUE(writer.start(path_, {})) << writer.output();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=2"),
              std::vector<std::string>{"E: 5"});
    auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited.count(), 290) << "gave up before the timeout";
    writer.finish();

    // Removing the handler makes a busy lock fail at once again.
    sqlite_busy_timeout(db, 0);
    ASSERT_TRUE(writer.start(path_, {})) << writer.output();
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=2"),
              std::vector<std::string>{"E: 5"});
    waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(waited.count(), 290) << "waited without a handler";
    writer.finish();
    sqlite_close(db);
}

TEST_F(ConcurrentWriterTest, AWriterThatLetsGoWithinTheTimeoutIsWaitedFor) {
    sqlite* db = sqltest::open(path_);
    ASSERT_TRUE(db);
    sqlite_busy_timeout(db, 10000);

    // The writer changes a row and keeps its lock a moment longer before it lets go.
    size_t at = offsetOf(path_, "apple-AAAA");
    ASSERT_NE(at, std::string::npos);
    std::vector<std::string> options = testsupport::patchArgs(at, "apple-BBBB");
    options.insert(options.end(), {"--hold", "300"});
    testsupport::WriterProcess writer;
    ASSERT_TRUE(writer.start(path_, options, false)) << writer.output();
    EXPECT_EQ(sqltest::query(db, "SELECT answer FROM question WHERE qid=1"),
              std::vector<std::string>{"apple-BBBB"});
    EXPECT_EQ(writer.finish(), 0);
    sqlite_close(db);
}

}  // namespace
