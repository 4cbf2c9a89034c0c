// The pager on real files: what opens and what is refused, the reader lock as other processes see
// it, fresh snapshots after another program wrote the file, and hot journals read in memory
// without touching either file.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "StorageFiles.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

using namespace sqlite2;
using namespace storagetest;

namespace {

// Writes v into the four bytes at p through a default-constructed ByteOrder; the tests use it for
// fields of the database header and for the numbers of a format 1 journal, whereas put32be below
// goes through putBE32.
void putNative32(uint8_t* p, uint32_t v) {
    ByteOrder le;
    le.put32(p, v);
}

}  // namespace

// Each case writes its bytes to a fresh file and checks the code and message of open; a file that
// opens is then read under a lock for emptiness, format and page count, and must come back byte
// for byte as it was written.
TEST(PagerTest, OpensWhatTheLibraryOpensAndRefusesTheRest) {
    testsupport::TempDir dir;
    std::string small = fixtureBytes("study_small.db");
    // Copies the good small fixture and overwrites its file format field in page 1, so one known
    // database yields every format number tried; -1 goes in as 0xFFFFFFFF.
    auto withFormat = [&](int32_t format) {
        std::string f = small;
        putNative32(pageAt(f, 1) + kOffFileFormat, uint32_t(format));
        return f;
    };
    // These two copies each differ from a good file in a single byte, one at offset 3 and one at
    // kOffMagic, and both must be refused as corrupt.
    std::string badHeader = small;
    badHeader[3] = 't';
    std::string badMagic = small;
    badMagic[kOffMagic] = 0x29;
    struct Case {
        const char* name;
        std::string bytes;
        int rc;
        const char* message;  // prefix of the message
        // Expected isEmpty: the zero-length and short garbage files open as empty databases rather
        // than failing as corrupt.
        bool empty;
        // Expected fileFormat, left 0 for the cases that never get that far.
        int format;
    } cases[] = {
        {"zero_length", fixtureBytes("zero_length.db"), SQLITE_OK, "", true, 0},
        {"short_garbage", fixtureBytes("short_garbage.db"), SQLITE_OK, "", true, 0},
        {"random", fixtureBytes("not_a_database_random.db"), SQLITE_CORRUPT,
         "database disk image is malformed", false, 0},
        {"sqlite3", fixtureBytes("not_a_database_sqlite3.db"), SQLITE_CORRUPT,
         "database disk image is malformed", false, 0},
        {"bad header", badHeader, SQLITE_CORRUPT, "database disk image is malformed", false, 0},
        {"bad magic", badMagic, SQLITE_CORRUPT, "database disk image is malformed", false, 0},
        {"study_small", small, SQLITE_OK, "", false, 4},
        {"study_empty", fixtureBytes("study_empty.db"), SQLITE_OK, "", false, 4},
        {"format 0", withFormat(0), SQLITE_OK, "", false, 0},
        {"format 3", withFormat(3), SQLITE_OK, "", false, 3},
        {"format 1", withFormat(1), SQLITE_ERROR, "unsupported file format: ", false, 0},
        {"format 2", withFormat(2), SQLITE_ERROR, "unsupported file format: ", false, 0},
        {"format 5", withFormat(5), SQLITE_ERROR, "unsupported file format", false, 0},
        {"format -1", withFormat(-1), SQLITE_ERROR, "unsupported file format", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(std::string(c.name) + ".db");
        ASSERT_TRUE(testsupport::writeFile(path, c.bytes));
        std::unique_ptr<Pager> pager;
        std::string err;
        ASSERT_EQ(Pager::open(path, &pager, &err), c.rc);
        // compare(0, strlen(message), message) checks only a prefix, so an empty message accepts
        // any text and the format errors may carry more after "unsupported file format".
        EXPECT_EQ(err.compare(0, std::strlen(c.message), c.message), 0) << err;
        // On failure the out-pointer must stay empty, and no read is tried.
        if (c.rc != SQLITE_OK) {
            EXPECT_FALSE(pager);
            continue;
        }
        ASSERT_EQ(pager->beginRead(), SQLITE_OK);
        EXPECT_EQ(pager->isEmpty(), c.empty);
        EXPECT_EQ(pager->fileFormat(), c.format);
        // The page count is the size divided by kPageSize with the remainder dropped, so the short
        // garbage file counts as 0 pages.
        EXPECT_EQ(pager->pageCount(), c.bytes.size() / kPageSize);
        pager->endRead();
        // Opening and reading must leave the file's bytes untouched.
        EXPECT_EQ(testsupport::readFile(path), c.bytes);
    }
}

TEST(PagerTest, NeverCreatesAFile) {
    testsupport::TempDir dir;
    std::string missing = dir.file("missing.db");
    std::unique_ptr<Pager> pager;
    std::string err;
    EXPECT_EQ(Pager::open(missing, &pager, &err), SQLITE_CANTOPEN);
    EXPECT_EQ(err, "unable to open database: " + missing);
    // The file must not appear; the second open below must also fail, which would not happen had
    // the first one created it.
    EXPECT_EQ(testsupport::readFile(missing), "");
    std::unique_ptr<Pager> again;
    EXPECT_EQ(Pager::open(missing, &again, &err), SQLITE_CANTOPEN) << "the first attempt created the file";

    // A directory at the path exists but cannot be read as a database, which is an I/O error
    // rather than a failure to open.
    EXPECT_EQ(Pager::open(dir.path(), &pager, &err), SQLITE_IOERR);
    EXPECT_EQ(err, "disk I/O error");

    // An empty path opens as an empty database with no pages, so even page 1 is out of range and
    // reported as corrupt.
    ASSERT_EQ(Pager::open("", &pager, &err), SQLITE_OK);
    ASSERT_EQ(pager->beginRead(), SQLITE_OK);
    EXPECT_TRUE(pager->isEmpty());
    EXPECT_EQ(pager->pageCount(), 0u);
    PageRef page;
    EXPECT_EQ(pager->getPage(1, &page), SQLITE_CORRUPT);
    pager->endRead();
}

// Valid page numbers run from 1 to pageCount: 0 and pageCount+1 are corrupt, while the last page
// loads and reports its own number.
TEST(PagerTest, PageNumbersOutsideTheFileAreCorrupt) {
    auto pager = openPager(testsupport::fixturePath("study_small.db"));
    ASSERT_EQ(pager->beginRead(), SQLITE_OK);
    PageRef page;
    EXPECT_EQ(pager->getPage(0, &page), SQLITE_CORRUPT);
    EXPECT_EQ(pager->getPage(pager->pageCount() + 1, &page), SQLITE_CORRUPT);
    ASSERT_EQ(pager->getPage(pager->pageCount(), &page), SQLITE_OK);
    EXPECT_EQ(page.pgno(), pager->pageCount());
    pager->endRead();
}

TEST(PagerTest, SeesWhatAnotherProgramWroteAtTheNextLock) {
    testsupport::TempDir dir;
    std::string path = dir.file("db");
    std::string bytes = fixtureBytes("study_small.db");
    ASSERT_TRUE(testsupport::writeFile(path, bytes));
    auto pager = openPager(path);
    ASSERT_EQ(pager->beginRead(), SQLITE_OK);
    // The generation counts snapshots; keeping it lets the next lock be checked for having started
    // a new one.
    uint64_t generation = pager->generation();
    PageRef page;
    ASSERT_EQ(pager->getPage(3, &page), SQLITE_OK);
    // Byte 100 of page 3 is the byte changed later, kept so old and new contents can be told
    // apart.
    uint8_t before = page.data()[100];
    pager->endRead();

    // Every new lock is a new snapshot, whether or not the file changed: a writer may have
    // rewritten any page in between without a trace. A lock taken inside a held one is not.
    ASSERT_EQ(pager->beginRead(), SQLITE_OK);
    EXPECT_GT(pager->generation(), generation);
    generation = pager->generation();
    // A second beginRead while one is held keeps the same snapshot; the two endRead calls then
    // balance the two begins.
    ASSERT_EQ(pager->beginRead(), SQLITE_OK);
    EXPECT_EQ(pager->generation(), generation);
    pager->endRead();
    pager->endRead();

    // A change inside a page, and one that grows the file: both seen, the old page still pinned.
    pageAt(bytes, 3)[100] = uint8_t(before + 1);
    // The file is rewritten while no lock is held, as another program would write it.
    ASSERT_TRUE(testsupport::writeFile(path, bytes));
    ASSERT_EQ(pager->beginRead(), SQLITE_OK);
    EXPECT_GT(pager->generation(), generation);
    PageRef fresh;
    ASSERT_EQ(pager->getPage(3, &fresh), SQLITE_OK);
    EXPECT_EQ(fresh.data()[100], uint8_t(before + 1));
    // page was taken in an earlier snapshot and is still held, so its buffer keeps the old byte
    // while fresh reads the new one.
    EXPECT_EQ(page.data()[100], before) << "a pinned page keeps its bytes";
    pager->endRead();

    generation = pager->generation();
    // Appending one zero page grows the file by one page, which the next lock must count.
    bytes.append(kPageSize, '\0');
    ASSERT_TRUE(testsupport::writeFile(path, bytes));
    ASSERT_EQ(pager->beginRead(), SQLITE_OK);
    EXPECT_GT(pager->generation(), generation);
    EXPECT_EQ(pager->pageCount(), bytes.size() / kPageSize);
    pager->endRead();

    // The schema cookie is read again.
    putNative32(pageAt(bytes, 1) + kOffSchemaCookie, 0x12345);
    ASSERT_TRUE(testsupport::writeFile(path, bytes));
    ASSERT_EQ(pager->beginRead(), SQLITE_OK);
    // The schema cookie in the header is read again at each new lock, so the value just written
    // shows without reopening.
    EXPECT_EQ(pager->schemaCookie(), 0x12345);
    pager->endRead();
}

TEST(PagerTest, ReadsEveryPageOfALargeFileWithinTheCache) {
    // format_stress has more pages than... well, many pages; walk all twice to cycle the cache.
    auto pager = openPager(testsupport::fixturePath("format_stress.db"));
    ASSERT_EQ(pager->beginRead(), SQLITE_OK);
    std::string file = fixtureBytes("format_stress.db");
    // Two rounds over every page, each page compared with the fixture's own bytes at that place.
    for (int round = 0; round < 2; round++)
        for (uint32_t pgno = 1; pgno <= pager->pageCount(); pgno++) {
            PageRef page;
            ASSERT_EQ(pager->getPage(pgno, &page), SQLITE_OK);
            ASSERT_EQ(std::memcmp(page.data(), pageAt(file, pgno), kPageSize), 0) << pgno;
        }
    pager->endRead();
}

TEST(PagerTest, ServesEveryPageRightFromAFileLargerThanTheCache) {
    // 6,000 pages beyond a real database, each filled from its own number: read in two shuffled
    // orders, the cache must evict and refill many times over, while the pages pinned at the
    // start stay what they were.
    testsupport::TempDir dir;
    std::string file = fixtureBytes("study_small.db");
    const uint32_t realPages = uint32_t(file.size() / kPageSize);
    // Each added page holds its own number repeated every four bytes in host byte order, so a page
    // served from the wrong slot fails the comparison.
    for (uint32_t pgno = realPages + 1; pgno <= realPages + 6000; pgno++)
        for (uint32_t i = 0; i < kPageSize; i += 4) file.append(reinterpret_cast<const char*>(&pgno), 4);
    const std::string path = dir.file("large.db");
    ASSERT_TRUE(testsupport::writeFile(path, file));
    auto pager = openPager(path);
    ASSERT_EQ(pager->beginRead(), SQLITE_OK);
    ASSERT_EQ(pager->pageCount(), realPages + 6000);

    // Forty pages 97 apart stay pinned through both rounds; the last is realPages+1+39*97 =
    // realPages+3784, inside the 6,000 added pages.
    std::vector<PageRef> pinned(40);
    for (uint32_t i = 0; i < pinned.size(); i++)
        ASSERT_EQ(pager->getPage(realPages + 1 + i * 97, &pinned[i]), SQLITE_OK);
    std::vector<uint32_t> order;
    for (uint32_t pgno = 1; pgno <= pager->pageCount(); pgno++) order.push_back(pgno);
    std::mt19937 rng(11);
    for (int round = 0; round < 2; round++) {
        // The fixed seed gives the same two orders on every run.
        std::shuffle(order.begin(), order.end(), rng);
        for (uint32_t pgno : order) {
            PageRef page;
            ASSERT_EQ(pager->getPage(pgno, &page), SQLITE_OK);
            ASSERT_EQ(std::memcmp(page.data(), pageAt(file, pgno), kPageSize), 0) << pgno;
        }
    }
    // The pinned pages must still hold their own bytes after all the eviction in between.
    for (uint32_t i = 0; i < pinned.size(); i++)
        EXPECT_EQ(std::memcmp(pinned[i].data(), pageAt(file, realPages + 1 + i * 97), kPageSize), 0) << i;
    // Dropping the pins before endRead releases every page of this snapshot before its lock ends.
    pinned.clear();
    pager->endRead();
}

// --- Hot journals -----------------------------------------------------------------------------

namespace {

// One page record of a journal; badChecksum makes the written checksum one too large, so playback
// must stop at that record.
struct JournalRecord {
    uint32_t pgno;
    std::string page;  // 1024 bytes
    bool badChecksum = false;
};

// Appends v as four bytes produced by putBE32.
void put32be(std::string& out, uint32_t v) {
    uint8_t b[4];
    putBE32(b, v);
    out.append(reinterpret_cast<char*>(b), 4);
}

// A journal as the library writes it: format 3 with checksums, or the older formats 2 and 1.
std::string makeJournal(int format, uint32_t originalPages, const std::vector<JournalRecord>& records,
                        uint32_t count) {
    std::string j = "\xd9\xd5\x05\xf9\x20\xa1\x63";
    // The eighth byte of the magic is 0xd3 plus the format, so the formats 1, 2 and 3 differ only
    // in that byte.
    j.push_back(char(0xd3 + format));
    // Format 3 writes the record count, this seed and the original page count; format 2 only the
    // page count, also through put32be; format 1 writes it through putNative32. count is written
    // as given, so cases can put 0 or 0xFFFFFFFF there.
    const uint32_t seed = 0xba6c1e6a;
    if (format == 3) {
        put32be(j, count);
        put32be(j, seed);
        put32be(j, originalPages);
    } else if (format == 2) {
        put32be(j, originalPages);
    } else {
        uint8_t b[4];
        putNative32(b, originalPages);
        j.append(reinterpret_cast<char*>(b), 4);
    }
    for (const JournalRecord& r : records) {
        if (format == 1) {
            uint8_t b[4];
            putNative32(b, r.pgno);
            j.append(reinterpret_cast<char*>(b), 4);
        } else {
            put32be(j, r.pgno);
        }
        j += r.page;
        // Format 3 checksum is seed + pgno, plus one for a bad record: a record for page 3 gets
        // 0xba6c1e6a + 3 = 0xba6c1e6d.
        if (format == 3) put32be(j, seed + r.pgno + (r.badChecksum ? 1 : 0));
    }
    return j;
}

}  // namespace

TEST(PagerTest, HotJournalIsPlayedBackInMemoryOnly) {
    const std::string original = fixtureBytes("study_small.db");
    const uint32_t originalPages = uint32_t(original.size() / kPageSize);
    // The const_cast only lets pageAt be called on the const original; nothing is written through
    // it.
    const std::string page3(reinterpret_cast<const char*>(pageAt(const_cast<std::string&>(original), 3)),
                            kPageSize);
    // The crashed writer's file: page 3 overwritten, two pages appended.
    std::string written = original;
    // Page 3 filled with 0xAA and two pages of 0x55 appended make a file whose page 3 and length
    // both show whether playback ran.
    std::memset(pageAt(written, 3), 0xAA, kPageSize);
    written.append(2 * kPageSize, '\x55');

    const std::string zeros(kPageSize, '\0');
    // From the cases: a count of 0xFFFFFFFF takes the record count from the journal's size; a
    // count of 0 restores no page but still brings back the original length; a bad checksum or a
    // record for page 0 stops playback before page 3; a record past the original length is skipped
    // and the next still applies; a journal shorter than its magic is ignored; wrong magic is
    // corrupt; a cut header leaves the database busy.
    struct Case {
        const char* name;
        std::string journal;
        int rc;
        bool restored;   // page 3 comes from the journal
        bool truncated;  // the database is its original length
    } cases[] = {
        {"format 3", makeJournal(3, originalPages, {{3, page3}}, 1), SQLITE_OK, true, true},
        {"format 3, count from size", makeJournal(3, originalPages, {{3, page3}}, 0xFFFFFFFF), SQLITE_OK,
         true, true},
        {"format 3, never synced", makeJournal(3, originalPages, {{3, page3}}, 0), SQLITE_OK, false, true},
        {"bad checksum ends playback", makeJournal(3, originalPages, {{3, page3, true}}, 1), SQLITE_OK, false,
         true},
        {"page 0 ends playback", makeJournal(3, originalPages, {{0, zeros}, {3, page3}}, 2), SQLITE_OK, false,
         true},
        {"page beyond the original skipped",
         makeJournal(3, originalPages, {{originalPages + 1, zeros}, {3, page3}}, 2), SQLITE_OK, true, true},
        {"format 2", makeJournal(2, originalPages, {{3, page3}}, 0), SQLITE_OK, true, true},
        {"format 1", makeJournal(1, originalPages, {{3, page3}}, 0), SQLITE_OK, true, true},
        {"shorter than its magic", std::string("\xd9\xd5\x05", 3), SQLITE_OK, false, false},
        {"wrong magic", std::string(40, 'x'), SQLITE_CORRUPT, false, false},
        {"header cut short", makeJournal(3, originalPages, {}, 0).substr(0, 16), SQLITE_BUSY, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        std::string path = dir.file("db");
        ASSERT_TRUE(testsupport::writeFile(path, written));
        ASSERT_TRUE(testsupport::writeFile(path + "-journal", c.journal));
        std::unique_ptr<Pager> pager;
        std::string err;
        int rc = Pager::open(path, &pager, &err);
        // Only the wrong magic fails at open itself; every other case opens and shows its result
        // at beginRead.
        if (c.rc == SQLITE_CORRUPT) {
            EXPECT_EQ(rc, SQLITE_CORRUPT);
            EXPECT_EQ(err, "database disk image is malformed");
        } else {
            ASSERT_EQ(rc, SQLITE_OK) << err;  // a busy file still opens
            EXPECT_EQ(pager->beginRead(), c.rc);
            if (c.rc == SQLITE_BUSY) {
                EXPECT_EQ(pager->errorMessage(), "database is locked");
            } else {
                // With truncation, pageCount goes back to the journal's original count even though
                // the file on disk keeps the two appended pages.
                EXPECT_EQ(pager->pageCount(), c.truncated ? originalPages : written.size() / kPageSize);
                PageRef page;
                ASSERT_EQ(pager->getPage(3, &page), SQLITE_OK);
                EXPECT_EQ(
                    std::memcmp(page.data(),
                                c.restored ? reinterpret_cast<const void*>(page3.data()) : pageAt(written, 3),
                                kPageSize),
                    0);
                pager->endRead();
            }
        }
        // Playback is in memory only: both files must read back exactly as they were written.
        EXPECT_EQ(testsupport::readFile(path), written) << "the database was modified";
        EXPECT_EQ(testsupport::readFile(path + "-journal"), c.journal) << "the journal was modified";
    }
}

TEST(PagerTest, AJournalThatCannotBeReadMeansLockedAndItsRemovalIsSeen) {
    testsupport::TempDir dir;
    std::string path = dir.file("db");
    std::string bytes = fixtureBytes("study_small.db");
    ASSERT_TRUE(testsupport::writeFile(path, bytes));
    auto pager = openPager(path);
    // This first lock sets a generation to compare against once the journal is gone.
    ASSERT_EQ(pager->beginRead(), SQLITE_OK);
    pager->endRead();
    uint64_t generation = pager->generation();
    // A folder where the journal should be: it exists, so the file may be half written, but it
    // cannot be read.
#ifdef _WIN32
    ASSERT_TRUE(CreateDirectoryA((path + "-journal").c_str(), nullptr));
#else
    ASSERT_EQ(mkdir((path + "-journal").c_str(), 0700), 0);
#endif
    // A journal path that exists but cannot be read makes beginRead busy with the locked message,
    // not corrupt.
    EXPECT_EQ(pager->beginRead(), SQLITE_BUSY);
    EXPECT_EQ(pager->errorMessage(), "database is locked");
#ifdef _WIN32
    RemoveDirectoryA((path + "-journal").c_str());
#else
    rmdir((path + "-journal").c_str());
#endif
    // Once the directory is removed the next lock succeeds and is a new snapshot.
    ASSERT_EQ(pager->beginRead(), SQLITE_OK);
    EXPECT_GT(pager->generation(), generation);
    pager->endRead();
}

// --- Locking ------------------------------------------------------------------------------------

#ifndef _WIN32

namespace {

// Asks a child process whether it could take a write lock on the file, as a writer would.
bool writerCouldLock(const std::string& path) {
    // A child process is needed because fcntl locks belong to the process, so a lock tried from
    // this process would never conflict with the pager's own.
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(path.c_str(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // The zeroed flock leaves l_start and l_len at 0, so the write lock covers the whole file;
        // F_SETLK does not wait, and _exit leaves the test framework's exit handlers unrun in the
        // child.
        _exit(fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Anything but a clean exit with status 0 counts as the lock being refused.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST(PagerTest, HoldsTheReaderLockBetweenBeginAndEnd) {
    testsupport::TempDir dir;
    std::string path = dir.file("db");
    ASSERT_TRUE(testsupport::writeFile(path, fixtureBytes("study_small.db")));
    auto pager = openPager(path);
    // Opening alone takes no lock.
    EXPECT_TRUE(writerCouldLock(path)) << "open must not keep a lock";
    ASSERT_EQ(pager->beginRead(), SQLITE_OK);
    // Two begins and one end below: the lock is counted and stays held until the last end.
    ASSERT_EQ(pager->beginRead(), SQLITE_OK);
    EXPECT_FALSE(writerCouldLock(path));
    pager->endRead();
    EXPECT_FALSE(writerCouldLock(path)) << "the lock is counted";

    // Another handle on the same file opening and closing must not drop our lock.
    {
        // POSIX record locks are released when any descriptor of the file in the process closes,
        // so another handle's begin, end and close must not drop this pager's lock.
        auto other = openPager(path);
        ASSERT_EQ(other->beginRead(), SQLITE_OK);
        other->endRead();
    }
    EXPECT_FALSE(writerCouldLock(path));
    pager->endRead();
    // The last endRead releases the lock.
    EXPECT_TRUE(writerCouldLock(path));
}

TEST(PagerTest, AWriterMakesReadsBusyButNotOpen) {
    testsupport::TempDir dir;
    std::string path = dir.file("db");
    ASSERT_TRUE(testsupport::writeFile(path, fixtureBytes("study_small.db")));
    // The child reports through fromChild whether it got the write lock, then holds it until the
    // parent writes a byte to toChild.
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(path.c_str(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        char c = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        if (write(fromChild[1], &c, 1) != 1) _exit(1);
        // Blocks here, holding the lock, until the parent's byte arrives.
        if (read(toChild[0], &c, 1) != 1) _exit(1);
        _exit(0);
    }
    char c = 0;
    // Waiting for the child's answer makes sure the writer's lock is in place before open.
    ASSERT_EQ(read(fromChild[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    std::unique_ptr<Pager> pager;
    std::string err;
    // The writer's lock does not stop open; only beginRead reports busy.
    EXPECT_EQ(Pager::open(path, &pager, &err), SQLITE_OK) << err;
    ASSERT_TRUE(pager);
    EXPECT_EQ(pager->beginRead(), SQLITE_BUSY);
    EXPECT_EQ(pager->errorMessage(), "database is locked");
    // Releases the child; waitpid then makes sure it has exited and its lock is gone before the
    // next try.
    ASSERT_EQ(write(toChild[1], "x", 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(pager->beginRead(), SQLITE_OK);
    EXPECT_FALSE(pager->isEmpty());
    pager->endRead();
    // Closes all four pipe ends.
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
}

#else

TEST(PagerTest, HoldsTheReaderLockBetweenBeginAndEnd) {
    testsupport::TempDir dir;
    std::string path = dir.file("db");
    ASSERT_TRUE(testsupport::writeFile(path, fixtureBytes("study_small.db")));
    auto pager = openPager(path);
    // The writer handle is opened with read and write sharing so it can coexist with the pager's
    // own handle.
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    auto writerCouldLock = [&] {
        // Tries the fixed byte range and unlocks it at once, so a successful probe leaves nothing
        // held.
        if (!LockFile(writer, 0xFFFFD801, 0, 10239, 0)) return false;
        UnlockFile(writer, 0xFFFFD801, 0, 10239, 0);
        return true;
    };
    EXPECT_TRUE(writerCouldLock());
    ASSERT_EQ(pager->beginRead(), SQLITE_OK);
    EXPECT_FALSE(writerCouldLock());
    pager->endRead();
    EXPECT_TRUE(writerCouldLock());
    // Holding the range from the writer's side makes the pager's next beginRead busy.
    ASSERT_TRUE(LockFile(writer, 0xFFFFD801, 0, 10239, 0));
    EXPECT_EQ(pager->beginRead(), SQLITE_BUSY);
    UnlockFile(writer, 0xFFFFD801, 0, 10239, 0);
    CloseHandle(writer);
}

#endif
