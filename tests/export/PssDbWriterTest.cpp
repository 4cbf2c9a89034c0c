// The pss-db writer on real database files: whole documents compared byte for byte with the
// hand-written documents in expected/, and the failures that must never leave a file behind that
// looks complete.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#include <csignal>
#endif

#include "StudyScripts.h"
#include "export/PssDbWriter.h"
#include "model/StudyDatabase.h"
#include "support/TestSupport.h"
#include "support/WriterProcess.h"

// Allocations of at least this many bytes fail while a test asks for it (0: never): the one
// failure that any step of the walk may meet and that the database model does not turn into a
// value.
static std::atomic<std::size_t> gFailAllocationsFrom{0};
constexpr std::size_t kLargeAllocation = 256 * 1024;

#if defined(__GNUC__) && !defined(__clang__)
// GCC pairs the inlined replacement operators with the malloc/free inside them and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    const std::size_t limit = gFailAllocationsFrom.load();
    if (limit != 0 && size >= limit) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms too (std::stable_sort uses them), so every allocation and release of the
// program pairs malloc with free, also under AddressSanitizer, which has its own of each form.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace fs = std::filesystem;
using exporttest::expectedPath;
using exporttest::widePath;

namespace {

// Where two documents first differ, with a little context: documents are too long to print.
std::string describeDifference(const std::string& actual, const std::string& expected) {
    size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
    if (i == actual.size() && i == expected.size()) return std::string();
    const size_t from = i > 40 ? i - 40 : 0;
    return "first difference at byte " + std::to_string(i) + " (sizes " + std::to_string(actual.size()) +
           " and " + std::to_string(expected.size()) + ")\n  actual:   ..." + actual.substr(from, 80) +
           "\n  expected: ..." + expected.substr(from, 80);
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::path(path), ec);
}

// One open database for a test, from a builder script or a fixture file.
class OpenDb {
public:
    explicit OpenDb(const std::string& path) { opened = database.open(widePath(path).c_str()); }
    bool ok() const { return opened; }
    ConnectionRef connection() { return database.createConnection(); }

private:
    StudyDatabase database;
    bool opened = false;
};

struct DocumentCase {
    const char* database;  // "study", "cycle" or a fixture file name
    int eid;
    const char* expected;
};

TEST(PssDbWriterDocument, MatchesTheHandWrittenDocuments) {
    const DocumentCase cases[] = {
        {"study", 2, "section.pssdb7x"},          // multi-line texts, large qid, Japanese, U+20BB7
        {"study", 4, "empty_section.pssdb7x"},    // no <problem> at all
        {"study", 3, "folder_order.pssdb7x"},     // folder-table order, a missing row of each kind
        {"study", 6, "escapes.pssdb7x"},          // & < > " ' in every kind of field
        {"study", 5, "long_line.pssdb7x"},        // a line of more than 10240 units
        {"study", 7, "missing_element.pssdb7x"},  // listed in a folder, no element_info row
        {"cycle", 1, "cycle.pssdb7x"},            // a folder in itself and in its own child
        {"cycle", 0, "cycle_root.pssdb7x"},       // the root folder: the whole database
        {"study_small.db", 8, "fixture_deep_folder.pssdb7x"},  // a file of the genuine library
    };
    testsupport::TempDir dir;
    const std::string study = testsupport::buildTestDb(dir, exporttest::studyScript(), "study.db");
    const std::string cycle = testsupport::buildTestDb(dir, exporttest::cycleScript(), "cycle.db");
    ASSERT_FALSE(study.empty());
    ASSERT_FALSE(cycle.empty());

    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(std::string(c.expected));
        const std::string dbPath = std::string(c.database) == "study" ? study
                                   : std::string(c.database) == "cycle"
                                       ? cycle
                                       : testsupport::fixturePath(c.database);
        OpenDb db(dbPath);
        ASSERT_TRUE(db.ok());
        const std::string out = dir.file(std::string("out-") + c.expected);
        bool written;
        {
            PssDbWriter writer(db.connection());
            testing::internal::CaptureStderr();  // the cycle's diagnostics are checked elsewhere
            written = writer.writeFile(c.eid, widePath(out));
            testing::internal::GetCapturedStderr();
        }
        EXPECT_TRUE(written);
        const std::string expected = testsupport::readFile(expectedPath(c.expected));
        ASSERT_FALSE(expected.empty()) << "missing " << expectedPath(c.expected);
        const std::string actual = testsupport::readFile(out);
        EXPECT_TRUE(actual == expected) << describeDifference(actual, expected);
    }
}

TEST(PssDbWriterDocument, ReplacesTheWholeContentOfAnExistingFile) {
    testsupport::TempDir dir;
    OpenDb db(testsupport::buildTestDb(dir, exporttest::studyScript()));
    ASSERT_TRUE(db.ok());
    const std::string out = dir.file("out.pssdb7x");
    ASSERT_TRUE(testsupport::writeFile(out, std::string(5000, 'z')));
    PssDbWriter writer(db.connection());
    ASSERT_TRUE(writer.writeFile(4, widePath(out)));
    EXPECT_EQ(testsupport::readFile(out), testsupport::readFile(expectedPath("empty_section.pssdb7x")));
}

TEST(PssDbWriterCycle, SkipsEveryFolderWhoseBlockIsOpenAndSaysSo) {
    testsupport::TempDir dir;
    OpenDb db(testsupport::buildTestDb(dir, exporttest::cycleScript()));
    ASSERT_TRUE(db.ok());
    PssDbWriter writer(db.connection());
    testing::internal::CaptureStderr();
    const bool written = writer.writeFile(1, widePath(dir.file("out.pssdb7x")));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(written);
    // B lists A (its parent) and A lists itself: one line each, naming both folders.
    EXPECT_NE(err.find("folder 2 contains folder 1"), std::string::npos) << err;
    EXPECT_NE(err.find("folder 1 contains folder 1"), std::string::npos) << err;
}

TEST(PssDbWriterFailure, AnUnopenableFileIsReportedAndNothingIsCreated) {
    testsupport::TempDir dir;
    OpenDb db(testsupport::buildTestDb(dir, exporttest::studyScript()));
    ASSERT_TRUE(db.ok());
    const std::string missingFolder = dir.file("no-such-folder");
    const std::string paths[] = {
        (fs::path(missingFolder) / "out.pssdb7x").string(),  // its folder does not exist
        dir.path(),                                          // a folder, not a file
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        PssDbWriter writer(db.connection());
        EXPECT_FALSE(writer.writeFile(2, widePath(path)));
    }
    EXPECT_FALSE(exists(missingFolder));
    EXPECT_TRUE(fs::is_directory(fs::path(dir.path())));
}

TEST(PssDbWriterFailure, AnExceptionDuringTheWalkLeavesNoFileBehind) {
    // A value of 20000 ampersands is small as the database holds it, but its escaped line is the
    // only allocation of the walk past the limit, so memory runs out right inside the document.
    testsupport::TempDir dir;
    OpenDb db(testsupport::buildTestDb(
        dir, std::string(exporttest::kSchema) +
                 "INSERT INTO element_info VALUES(1, 1, 'S', '', '', '', 0, 0);\n"
                 "INSERT INTO folder VALUES(0, 1);\nINSERT INTO section VALUES(1, 1);\n"
                 "INSERT INTO question VALUES(1, 'q', '" +
                 std::string(20000, '&') + "', '', '', '', '', 0, 0, 0, '', '');\n"));
    ASSERT_TRUE(db.ok());
    const std::string out = dir.file("out.pssdb7x");
    bool written;
    std::string err;
    {
        PssDbWriter writer(db.connection());
        testing::internal::CaptureStderr();
        gFailAllocationsFrom = kLargeAllocation;
        written = writer.writeFile(1, widePath(out));
        gFailAllocationsFrom = 0;
        err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(writer.getFailure(), WriteFailure::OutOfMemory);
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(exists(out));
    EXPECT_NE(err.find("PssDbWriter : "), std::string::npos) << err;
}

// P-Study System writing the database: its write lock held for good makes the export fail as busy
// after the busy timeout, without creating (or truncating) the file; held for a moment, it is
// waited out and the export is whole.
TEST(PssDbWriterBusy, AWriteLockHeldForGoodStopsTheExportBeforeTheFileIsTouched) {
    for (bool openedBeforeTheLock : {true, false}) {  // schema read at open, or at the first statement
        SCOPED_TRACE(openedBeforeTheLock ? "opened before the lock" : "opened under the lock");
        testsupport::TempDir dir;
        const std::string path = testsupport::buildTestDb(dir, exporttest::studyScript());
        const std::string out = dir.file("out.pssdb7x");
        ASSERT_TRUE(testsupport::writeFile(out, "the previous export"));
        std::unique_ptr<OpenDb> db;
        if (openedBeforeTheLock) db = std::make_unique<OpenDb>(path);
        testsupport::WriterProcess studyProgram;
        ASSERT_TRUE(studyProgram.start(path, {})) << studyProgram.output();
        if (!db) db = std::make_unique<OpenDb>(path);
        ASSERT_TRUE(db->ok());
        {
            PssDbWriter writer(db->connection());
            testing::internal::CaptureStderr();
            EXPECT_FALSE(writer.writeFile(2, widePath(out)));
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(writer.getFailure(), WriteFailure::DatabaseBusy) << err;
        }
        EXPECT_EQ(testsupport::readFile(out), "the previous export");
        EXPECT_EQ(studyProgram.finish(), 0);
    }
}

TEST(PssDbWriterBusy, AWriteLockHeldForAMomentIsWaitedFor) {
    testsupport::TempDir dir;
    const std::string path = testsupport::buildTestDb(dir, exporttest::studyScript());
    OpenDb db(path);
    ASSERT_TRUE(db.ok());
    testsupport::WriterProcess studyProgram;
    ASSERT_TRUE(studyProgram.start(path, {"--hold", "300"}, false)) << studyProgram.output();
    const std::string out = dir.file("out.pssdb7x");
    PssDbWriter writer(db.connection());
    EXPECT_TRUE(writer.writeFile(2, widePath(out)));
    EXPECT_EQ(testsupport::readFile(out), testsupport::readFile(expectedPath("section.pssdb7x")));
    EXPECT_EQ(studyProgram.finish(), 0);
}

struct ReadFailureCase {
    const char* what;
    std::string database;
    int eid;
    WriteFailure failure;
    const char* detail;
};

TEST(PssDbWriterFailure, AFailedReadStopsTheExportAndLeavesNoFile) {
    testsupport::TempDir dir;
    const std::string damaged = exporttest::buildDamagedQuestionDb(dir);
    const std::string shared =
        testsupport::buildTestDb(dir, exporttest::sharedFoldersScript(40), "shared.db");
    // A database whose question table is missing: its statements fail, they do not find "no row".
    std::string noQuestions = exporttest::kSchema;
    noQuestions = noQuestions.substr(0, noQuestions.find("CREATE TABLE question")) +
                  "INSERT INTO element_info VALUES(1, 1, 'S', '', '', '', 0, 0);\n"
                  "INSERT INTO folder VALUES(0, 1);\nINSERT INTO section VALUES(1, 5);\n";
    const std::string incomplete = testsupport::buildTestDb(dir, noQuestions, "incomplete.db");
    const ReadFailureCase cases[] = {
        {"damaged page, root", damaged, 0, WriteFailure::DatabaseDamaged, "database disk image is malformed"},
        {"damaged page, section", damaged, 1, WriteFailure::DatabaseDamaged,
         "database disk image is malformed"},
        {"folders listed twice in each other", shared, 0, WriteFailure::TooManyBlocks, nullptr},
        {"no question table", incomplete, 1, WriteFailure::DatabaseError, "no such table: question"},
    };
    for (const ReadFailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenDb db(c.database);
        ASSERT_TRUE(db.ok());
        const std::string out = dir.file("out.pssdb7x");
        PssDbWriter writer(db.connection());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(writer.writeFile(c.eid, widePath(out)));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(writer.getFailure(), c.failure);
        if (c.detail) {
            EXPECT_EQ(writer.getFailureDetail(), c.detail);
        }
        EXPECT_FALSE(exists(out));
    }
}

TEST(PssDbWriterDocument, SharedFoldersWithinTheBudgetAreWrittenUnderEveryFolder) {
    testsupport::TempDir dir;
    OpenDb db(testsupport::buildTestDb(dir, exporttest::sharedFoldersScript(3)));
    ASSERT_TRUE(db.ok());
    const std::string out = dir.file("out.pssdb7x");
    PssDbWriter writer(db.connection());
    ASSERT_TRUE(writer.writeFile(0, widePath(out)));
    const std::string document = testsupport::readFile(out);
    // F2 twice in F1, F3 twice in each F2: four copies of the section.
    size_t sections = 0;
    for (size_t at = document.find("<section>"); at != std::string::npos;
         at = document.find("<section>", at + 1))
        ++sections;
    EXPECT_EQ(sections, 4u);
    EXPECT_NE(document.find("</pss-db>\n"), std::string::npos);
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Nine folders list one folder of 200 collections: no cycle, and far more blocks than folder
// rows. The whole folder is written under each of them, every block named by its element's
// path, which follows the element's first folder row wherever the block stands.
TEST(PssDbWriterDocument, AFolderThatManyFoldersListIsWrittenUnderEach) {
    testsupport::TempDir dir;
    OpenDb db(testsupport::buildTestDb(dir, exporttest::sharedFolderScript(9, 200)));
    ASSERT_TRUE(db.ok());
    const std::string out = dir.file("out.pssdb7x");
    PssDbWriter writer(db.connection());
    ASSERT_TRUE(writer.writeFile(0, widePath(out))) << static_cast<int>(writer.getFailure());
    const std::string document = testsupport::readFile(out);
    EXPECT_EQ(occurrences(document, "<section>"), 1800u);
    EXPECT_EQ(occurrences(document, "<name>L1/Shared</name>"), 9u);
    EXPECT_EQ(occurrences(document, "<name>L1/Shared/C200</name>"), 9u);
    EXPECT_EQ(occurrences(document, "<name>L9</name>"), 1u);
}

// A chain of folders 600 deep: every block is named by its whole path, the section at the
// bottom too; a collection that the first folder also lists is named there by its own path,
// from its first folder row at the bottom of the chain.
TEST(PssDbWriterDocument, ADeepChainNamesEveryBlockByItsWholePath) {
    const int depth = 600;
    std::string script = exporttest::kSchema;
    std::string path;
    for (int i = 1; i <= depth; ++i) {
        const std::string id = std::to_string(i);
        script += "INSERT INTO element_info VALUES(" + id + ", 0, 'F" + id + "', '', '', '', 0, 0);\n";
        script += "INSERT INTO folder VALUES(" + std::to_string(i - 1) + ", " + id + ");\n";
        path += (i > 1 ? "/F" : "F") + id;
    }
    script +=
        "INSERT INTO element_info VALUES(9000, 1, 'X', '', '', '', 0, 0);\n"
        "INSERT INTO folder VALUES(" +
        std::to_string(depth) + ", 9000), (1, 9000);\n";
    testsupport::TempDir dir;
    OpenDb db(testsupport::buildTestDb(dir, script));
    ASSERT_TRUE(db.ok());
    const std::string out = dir.file("out.pssdb7x");
    PssDbWriter writer(db.connection());
    ASSERT_TRUE(writer.writeFile(0, widePath(out)));
    const std::string document = testsupport::readFile(out);
    EXPECT_EQ(occurrences(document, "<name>" + path + "/X</name>"), 2u);
    EXPECT_EQ(occurrences(document, "<name>" + path + "</name>"), 1u);
    EXPECT_EQ(occurrences(document, "<name>F1/F2/F3</name>"), 1u);
    // The same element written on its own gets the same name.
    const std::string alone = dir.file("alone.pssdb7x");
    PssDbWriter again(db.connection());
    ASSERT_TRUE(again.writeFile(9000, widePath(alone)));
    EXPECT_EQ(occurrences(testsupport::readFile(alone), "<name>" + path + "/X</name>"), 1u);
}

TEST(PssDbWriterDocument, TheRootIsWrittenFromItsRowWhenItHasOne) {
    testsupport::TempDir dir;
    OpenDb db(testsupport::buildTestDb(
        dir, std::string(exporttest::kSchema) +
                 // The row's name and type change nothing: the root is a folder with an empty path.
                 "INSERT INTO element_info VALUES(0, 1, 'Root', 'R & D', 'w', 'all', 11, -12);\n"
                 "INSERT INTO element_info VALUES(1, 1, 'S', '', '', '', 0, 0);\n"
                 "INSERT INTO folder VALUES(0, 1);\n"));
    ASSERT_TRUE(db.ok());
    const std::string out = dir.file("out.pssdb7x");
    PssDbWriter writer(db.connection());
    ASSERT_TRUE(writer.writeFile(0, widePath(out)));
    EXPECT_EQ(testsupport::readFile(out),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<pss-db>\n <version>1.0</version>\n <folder>\n"
              "  <element-info>\n   <name></name>\n   <author>R &amp; D</author>\n   <writer>w</writer>\n"
              "   <description>all</description>\n   <ctime>11</ctime>\n   <utime>-12</utime>\n"
              "  </element-info>\n"
              "  <section>\n   <element-info>\n    <name>S</name>\n    <author></author>\n"
              "    <writer></writer>\n    <description></description>\n    <ctime>0</ctime>\n"
              "    <utime>0</utime>\n   </element-info>\n  </section>\n </folder>\n</pss-db>\n");
}

#ifndef _WIN32
// A full disk shows only when the stream's buffer is flushed; the document is not complete then.
TEST(PssDbWriterFailure, AFailedWriteIsReportedAndThePartialFileDeleted) {
    testsupport::TempDir dir;
    OpenDb db(testsupport::buildTestDb(dir, exporttest::studyScript()));
    ASSERT_TRUE(db.ok());
    const std::string out = dir.file("out.pssdb7x");

    // The file-size limit makes the writes past 1000 bytes fail as on a full disk (EFBIG).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 1000;
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written;
    {
        PssDbWriter writer(db.connection());
        testing::internal::CaptureStderr();
        written = writer.writeFile(2, widePath(out));  // a document of 1469 bytes
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(writer.getFailure(), WriteFailure::WriteFailed);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    EXPECT_FALSE(exists(out));

    // A device that is always full, reached through a link in the test's folder: the failure is
    // reported, and neither the device nor the link is removed (only a regular file is deleted).
    const std::string link = dir.file("full-device");
    if (exists("/dev/full") && symlink("/dev/full", link.c_str()) == 0) {
        PssDbWriter writer(db.connection());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(writer.writeFile(2, widePath(link)));
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(fs::is_symlink(fs::path(link)));
        // The temporary folder's cleanup changes permissions through links: not the device's.
        fs::remove(fs::path(link));
    }
}
#endif

struct EscapeCase {
    const wchar_t* text;
    const wchar_t* escaped;
};

TEST(PssDbWriterText, EscapeXmlReplacesOnlyTheThreeMarkupCharacters) {
    const EscapeCase cases[] = {
        {L"a<b>&c", L"a&lt;b&gt;&amp;c"},
        {L"&lt;", L"&amp;lt;"},
        {L"\"q\" 'a'", L"\"q\" 'a'"},
        {L"\r\n\t\x01", L"\r\n\t\x01"},
        {L"&&<<>>", L"&amp;&amp;&lt;&lt;&gt;&gt;"},
        {L"", L""},
    };
    for (const EscapeCase& c : cases) EXPECT_EQ(PssDbWriter::escapeXml(c.text), c.escaped) << c.text;
}

struct JoinCase {
    LineList lines;
    const wchar_t* joined;
};

TEST(PssDbWriterText, JoinLinesDropsEmptyLinesAndPutsCrLfBetweenTheOthers) {
    const JoinCase cases[] = {
        {{L"x", L"", L"y", L""}, L"x\r\ny"},       {{L"", L""}, L""},    {{}, L""},
        {{L"", L"a", L"b", L"c"}, L"a\r\nb\r\nc"}, {{L"only"}, L"only"},
    };
    for (const JoinCase& c : cases) EXPECT_EQ(joinLines(c.lines), c.joined) << c.joined;
}

}  // namespace
