// The pssdb-export tool as a user runs it: a real process on a real database, its exit status,
// its output file compared byte for byte, and the one line it prints when it fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#endif

#include "StudyScripts.h"
#include "export/PssDbWriter.h"
#include "model/StudyDatabase.h"
#include "platform/TextConvert.h"
#include "support/TestSupport.h"
#include "support/ToolProcess.h"
#include "support/WriterProcess.h"

using exporttest::expectedPath;
using exporttest::widePath;

namespace {

using ToolResult = testsupport::ProcessResult;
using testsupport::lastLine;

ToolResult runTool(const std::vector<std::wstring>& args, const testsupport::TempDir& dir) {
    return testsupport::runProcess(testsupport::programPath("pssdb-export"), args, dir);
}

// The tool prints names in the console's character set: the ANSI code page on Windows.
std::string consoleText(const std::string& utf8) {
#ifdef _WIN32
    return sqliteplus::toAnsi(sqliteplus::fromUtf8(utf8.c_str()));
#else
    return utf8;
#endif
}

struct SuccessCase {
    const wchar_t* target;
    const char* expected;
};

TEST(PssDbExportTool, WritesTheDocumentOfAnIdOrAPath) {
    const SuccessCase cases[] = {
        {L"2", "section.pssdb7x"},
        {L"教材/基本", "section.pssdb7x"},
        {L"教材/Sub/Empty", "empty_section.pssdb7x"},
        {L"Esc & <Co>", "escapes.pssdb7x"},
    };
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, exporttest::studyScript());
    ASSERT_FALSE(db.empty());
    for (const SuccessCase& c : cases) {
        SCOPED_TRACE(sqliteplus::toUtf8(c.target));
        const std::string out = dir.file("out.pssdb7x");
        const ToolResult r = runTool({widePath(db), c.target, widePath(out)}, dir);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(testsupport::readFile(out) == testsupport::readFile(expectedPath(c.expected)));
    }
}

TEST(PssDbExportTool, ResolvesAPathToANegativeId) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, std::string(exporttest::kSchema) +
                                                             "INSERT INTO element_info VALUES(-5, 0, 'Neg', "
                                                             "'a', 'w', 'd', 1, 2);\n"
                                                             "INSERT INTO element_info VALUES(-7, 1, 'Sec', "
                                                             "'', '', '', 3, 4);\n"
                                                             "INSERT INTO folder VALUES(0, -5), (-5, -7);\n");
    const std::string byPath = dir.file("path.pssdb7x");
    const std::string byId = dir.file("id.pssdb7x");
    ToolResult r = runTool({widePath(db), L"Neg", widePath(byPath)}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = runTool({widePath(db), L"-5", widePath(byId)}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string document = testsupport::readFile(byPath);
    EXPECT_NE(document.find("<name>Neg/Sec</name>"), std::string::npos) << document;
    EXPECT_EQ(document, testsupport::readFile(byId));
}

TEST(PssDbExportTool, ExportsTheWholeDatabaseFromTheRoot) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, exporttest::cycleScript());
    const std::string out = dir.file("root.pssdb7x");
    const ToolResult r = runTool({widePath(db), L"0", widePath(out)}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(testsupport::readFile(out) == testsupport::readFile(expectedPath("cycle_root.pssdb7x")));
}

// Data without its element_info row: section 5 in folder 1 with two questions, folder 6 with a
// child, section 8 only in the section table, 7 only in a folder (as its element).
std::string missingRowsScript() {
    return std::string(exporttest::kSchema) +
           "INSERT INTO element_info VALUES(1, 0, 'Top', 'a', 'w', 'd', 1, 2);\n"
           "INSERT INTO element_info VALUES(2, 1, 'Named', '', '', '', 3, 4);\n"
           "INSERT INTO folder VALUES(0, 1), (1, 5), (1, 2), (0, 6), (6, 2), (1, 7);\n"
           "INSERT INTO section VALUES(5, 50), (5, 51), (8, 52), (2, 53);\n"
           "INSERT INTO question VALUES(50, 'q50', 'a50', '', '', '', '', 0, 1, 2, '', '');\n"
           "INSERT INTO question VALUES(51, 'q51', 'a51', '', '', '', '', 0, 1, 2, '', '');\n"
           "INSERT INTO question VALUES(52, 'q52', 'a52', '', '', '', '', 0, 1, 2, '', '');\n"
           "INSERT INTO question VALUES(53, 'q53', 'a53', '', '', '', '', 0, 1, 2, '', '');\n";
}

// An id that a row of the folder or section table names is data, even without its element_info
// row: the tool writes what the writer writes for it (empty element information, its
// questions), by id and inside its folder by path.
TEST(PssDbExportTool, AnIdNamedByAnyRowExportsAsTheWriterWritesIt) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, missingRowsScript());
    StudyDatabase database;
    ASSERT_TRUE(database.open(widePath(db).c_str()));
    struct Case {
        const wchar_t* target;
        int eid;
        const char* holds;  // a line the document must hold
    };
    const Case cases[] = {
        {L"5", 5, "<qid>51</qid>"},    // a collection's questions, no row of its own
        {L"6", 6, "<section>"},        // a folder row's fid only: not a folder to the writer
        {L"8", 8, "<qid>52</qid>"},    // only in the section table
        {L"7", 7, "<section>"},        // only in a folder, as its element
        {L"Top", 1, "<qid>50</qid>"},  // the folder that holds 5, by its path
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sqliteplus::toUtf8(c.target));
        const std::string byTool = dir.file("tool.pssdb7x"), byWriter = dir.file("writer.pssdb7x");
        const ToolResult r = runTool({widePath(db), c.target, widePath(byTool)}, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        PssDbWriter writer(database.createConnection());
        ASSERT_TRUE(writer.writeFile(c.eid, widePath(byWriter)));
        const std::string document = testsupport::readFile(byTool);
        EXPECT_TRUE(document == testsupport::readFile(byWriter));
        EXPECT_NE(document.find(c.holds), std::string::npos) << document;
    }
    // Nothing names 9 or 50 (a question's id) as an element.
    for (const wchar_t* nothing : {L"9", L"50"}) {
        const ToolResult r = runTool({widePath(db), nothing, widePath(dir.file("x.pssdb7x"))}, dir);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(lastLine(r.err),
                  std::string("pssdb-export: no element with the id ") + sqliteplus::toUtf8(nothing));
    }
}

struct FailureCase {
    const char* what;
    std::vector<std::wstring> args;
    const char* message;             // the start of the tool's line
    const char* alsoSays = nullptr;  // and what it says after the path it names
};

TEST(PssDbExportTool, FailsWithExitOneAndOneClearLine) {
    testsupport::TempDir dir;
    const std::string dbFile = testsupport::buildTestDb(dir, exporttest::studyScript());
    const std::string dbBytes = testsupport::readFile(dbFile);
    const std::wstring db = widePath(dbFile);
    const std::wstring out = widePath(dir.file("out.pssdb7x"));
    const std::wstring missingDb = widePath(dir.file("missing.db"));
    const std::wstring unwritable = widePath(dir.file("no-such-folder")) + L"/out.pssdb7x";
    const std::wstring damaged = widePath(exporttest::buildDamagedQuestionDb(dir));
    const std::wstring shared =
        widePath(testsupport::buildTestDb(dir, exporttest::sharedFoldersScript(40), "shared.db"));
    // The study database with its header overwritten: a file, but no database any more.
    std::string header = dbBytes;
    header.replace(0, 48, std::string(48, 'x'));
    const std::string damagedHeader = dir.file("header.db");
    testsupport::writeFile(damagedHeader, header);
    const FailureCase cases[] = {
        {"damaged page",
         {damaged, L"0", out},
         "pssdb-export: the database file is damaged; nothing written (database disk image is malformed)"},
        {"damaged page, by path",
         {damaged, L"Damaged", out},
         "pssdb-export: the database file is damaged; nothing written (database disk image is malformed)"},
        {"folders listed twice in each other",
         {shared, L"0", out},
         "pssdb-export: the folder table lists folders inside each other so often that the document would "
         "be too large to write; nothing written"},
        {"database missing", {missingDb, L"2", out}, "pssdb-export: cannot open the database \""},
        {"not a database",
         {widePath(testsupport::fixturePath("not_a_database_sqlite3.db")), L"2", out},
         "pssdb-export: the file \"",
         "\" is not a readable database: it is damaged, or not a P-Study System database; nothing written"},
        {"damaged header",
         {widePath(damagedHeader), L"2", out},
         "pssdb-export: the file \"",
         "\" is not a readable database: it is damaged, or not a P-Study System database; nothing written"},
        {"database is a folder",
         {widePath(dir.path()), L"2", out},
         "pssdb-export: cannot open the database \"",
         "\": it is a folder, not a database file; nothing written"},
        {"path not found", {db, L"教材/None", out}, "pssdb-export: no element at the path \"教材/None\""},
        {"id of a question only", {db, L"99", out}, "pssdb-export: no element with the id 99"},
        {"id of nothing", {db, L"424242", out}, "pssdb-export: no element with the id 424242"},
        {"empty path", {db, L"", out}, "pssdb-export: no element at the path \"\""},
        {"id out of range",
         {db, L"99999999999", out},
         "pssdb-export: element id \"99999999999\" is outside the 32-bit range"},
        {"output not writable", {db, L"2", unwritable}, "pssdb-export: cannot write the file \""},
        {"output is the database",
         {db, L"2", db},
         "pssdb-export: the output file \"",
         "\" is the database itself; nothing written"},
        {"output is the database's journal",
         {db, L"2", db + L"-journal"},
         "pssdb-export: the output file \"",
         "\" is the name of the database's journal; nothing written"},
        {"too few arguments", {db, L"2"}, "pssdb-export: usage: pssdb-export DB TARGET OUT"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolResult r = runTool(c.args, dir);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(lastLine(r.err).rfind(consoleText(c.message), 0), 0u) << r.err;
        if (c.alsoSays) {
            const std::string line = lastLine(r.err), end = consoleText(c.alsoSays);
            EXPECT_TRUE(line.size() >= end.size() &&
                        line.compare(line.size() - end.size(), end.size(), end) == 0)
                << r.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out)));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dbFile + "-journal")));
    EXPECT_TRUE(testsupport::readFile(dbFile) == dbBytes);  // the database untouched
}

TEST(PssDbExportTool, ABusyDatabaseIsNamedAsTheCause) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, exporttest::studyScript());
    const std::string out = dir.file("out.pssdb7x");
    testsupport::WriterProcess studyProgram;
    ASSERT_TRUE(studyProgram.start(db, {})) << studyProgram.output();
    for (const wchar_t* target : {L"2", L"教材/基本"}) {  // by id, and by a path that needs reading
        SCOPED_TRACE(sqliteplus::toUtf8(target));
        const ToolResult r = runTool({widePath(db), target, widePath(out)}, dir);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(lastLine(r.err),
                  "pssdb-export: the database is locked: another program (P-Study System) is writing to it; "
                  "try again in a moment")
            << r.err;
    }
    EXPECT_EQ(studyProgram.finish(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out)));
}

// Files in folder whose names end in ".tmp": what an interrupted replacement would leave.
std::vector<std::string> temporaryFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder))) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) names.push_back(name);
    }
    return names;
}

TEST(PssDbExportTool, AFailureLeavesAnEarlierDocumentAsItWas) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, exporttest::studyScript());
    const std::string out = dir.file("out.pssdb7x");
    ASSERT_EQ(runTool({widePath(db), L"2", widePath(out)}, dir).exitCode, 0);
    const std::string earlier = testsupport::readFile(out);
    ASSERT_FALSE(earlier.empty());

    const std::wstring damaged = widePath(exporttest::buildDamagedQuestionDb(dir));
    const std::wstring shared =
        widePath(testsupport::buildTestDb(dir, exporttest::sharedFoldersScript(40), "shared.db"));
    for (const std::wstring& failing : {damaged, shared}) {
        SCOPED_TRACE(sqliteplus::toUtf8(failing));
        const ToolResult r = runTool({failing, L"0", widePath(out)}, dir);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_TRUE(testsupport::readFile(out) == earlier);
    }
    {
        testsupport::WriterProcess studyProgram;
        ASSERT_TRUE(studyProgram.start(db, {})) << studyProgram.output();
        EXPECT_EQ(runTool({widePath(db), L"2", widePath(out)}, dir).exitCode, 1);
        EXPECT_TRUE(testsupport::readFile(out) == earlier);
    }
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());

    // A document that is complete replaces the earlier one.
    ASSERT_EQ(runTool({widePath(db), L"教材/Sub/Empty", widePath(out)}, dir).exitCode, 0);
    EXPECT_TRUE(testsupport::readFile(out) == testsupport::readFile(expectedPath("empty_section.pssdb7x")));
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

// Names as long as the file system allows: the temporary name beside OUT is a short one.
TEST(PssDbExportTool, AnOutputNameAsLongAsTheSystemAllows) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, exporttest::studyScript());
#ifdef _WIN32
    // The whole path must stay below 260 characters.
    const size_t length = 259 - (widePath(dir.path()).size() + 1);
#else
    const size_t length = 255;
#endif
    const std::string out = dir.file(std::string(length - 8, 'n') + ".pssdb7x");
    const ToolResult r = runTool({widePath(db), L"2", widePath(out)}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(testsupport::readFile(out) == testsupport::readFile(expectedPath("section.pssdb7x")));
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

#ifdef _WIN32

// Every line on standard error comes out the same way, the database layer's before the tool's
// own: a Japanese path in each of them reads right, in the console's code page when standard
// error is redirected from a console (932, and 65001 after chcp), in the ANSI code page without
// a console.
TEST(PssDbExportTool, EveryLineShowsAJapanesePathTheSameWay) {
    testsupport::TempDir dir;
    const std::wstring db = testsupport::widen(dir.path()) + L"\\語学の問題.db";  // not there
    const std::wstring out = widePath(dir.file("out.pssdb7x"));
    auto expectPathInEveryLine = [&](const std::string& err, const std::string& path) {
        const std::vector<std::string> lines = testsupport::linesOf(err);
        EXPECT_GE(lines.size(), 2u) << err;  // the database layer's line and the tool's
        for (const std::string& line : lines) EXPECT_NE(line.find(path), std::string::npos) << err;
    };
    const std::string tool = testsupport::programPath("pssdb-export");
    const std::string redirected = dir.file("console-out.txt");
    testsupport::ConsoleResult inConsole =
        testsupport::runInConsole(tool, {db, L"2", out}, dir, 932, redirected);
    EXPECT_EQ(inConsole.exitCode, 1);
    expectPathInEveryLine(inConsole.err, sqliteplus::toAnsi(L"語学の問題.db"));
    inConsole = testsupport::runInConsole(tool, {db, L"2", out}, dir, 65001, redirected);
    EXPECT_EQ(inConsole.exitCode, 1);
    ASSERT_EQ(inConsole.codePage, 65001u);
    expectPathInEveryLine(inConsole.err, "語学の問題.db");
    const ToolResult r = runTool({db, L"2", out}, dir);
    EXPECT_EQ(r.exitCode, 1);
    expectPathInEveryLine(r.err, sqliteplus::toAnsi(L"語学の問題.db"));
    EXPECT_EQ(lastLine(r.err),
              sqliteplus::toAnsi(L"pssdb-export: cannot open the database \"" + db +
                                 L"\": there is no such file; check the path; nothing written"));
}

// NUL is a device: written straight, never replaced by a file.
TEST(PssDbExportTool, WritesIntoTheNulDevice) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, exporttest::studyScript());
    const ToolResult r = runTool({widePath(db), L"2", L"NUL"}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A read-only OUT is left alone, as a direct write would leave it.
TEST(PssDbExportTool, AReadOnlyOutputIsRefused) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, exporttest::studyScript());
    const std::wstring out = widePath(dir.file("out.pssdb7x"));
    ASSERT_TRUE(testsupport::writeFile(dir.file("out.pssdb7x"), "earlier"));
    ASSERT_TRUE(SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_READONLY));
    ToolResult r = runTool({widePath(db), L"2", out}, dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(lastLine(r.err), consoleText("pssdb-export: the output file \"" + sqliteplus::toUtf8(out) +
                                           "\" is read-only; nothing written"));
    EXPECT_EQ(testsupport::readFile(dir.file("out.pssdb7x")), "earlier");
    EXPECT_TRUE(GetFileAttributesW(out.c_str()) & FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_NORMAL));
}

#else

std::string exportedSection() { return testsupport::readFile(expectedPath("section.pssdb7x")); }

mode_t modeOf(const std::string& path) {
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// A regular OUT is replaced with its permissions kept; a read-only one is left alone, as a direct
// write would leave it, even when root runs the tool.
TEST(PssDbExportTool, AReplacedOutputKeepsItsPermissions) {
    struct Case {
        mode_t mode;
        int exitCode;
    };
    const Case cases[] = {{0600, 0}, {0640, 0}, {0604, 0}, {0444, 1}, {0400, 1}};
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, exporttest::studyScript());
    const std::string out = dir.file("out.pssdb7x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::remove(out.c_str());
        ASSERT_TRUE(testsupport::writeFile(out, "earlier"));
        ASSERT_EQ(chmod(out.c_str(), c.mode), 0);
        const ToolResult r = runTool({widePath(db), L"2", widePath(out)}, dir);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(modeOf(out), S_IFREG | c.mode);
        if (c.exitCode == 0) {
            EXPECT_TRUE(testsupport::readFile(out) == exportedSection());
        } else {
            EXPECT_EQ(lastLine(r.err),
                      "pssdb-export: the output file \"" + out + "\" is read-only; nothing written");
            EXPECT_EQ(testsupport::readFile(out), "earlier");
        }
    }
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

// A symbolic link to a regular file stays a link: the file it leads to is replaced.
TEST(PssDbExportTool, ALinkToTheOutputStaysALink) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, exporttest::studyScript());
    const std::string real = dir.file("real.pssdb7x");
    const std::string link = dir.file("link.pssdb7x");
    ASSERT_TRUE(testsupport::writeFile(real, "earlier"));
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    const ToolResult r = runTool({widePath(db), L"2", widePath(link)}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    struct stat info = {};
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_TRUE(testsupport::readFile(real) == exportedSection());
}

// A device node, made like /dev/null in a folder of the test (root only), stays that device.
TEST(PssDbExportTool, WritesIntoADeviceAndLeavesItADevice) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, exporttest::studyScript());
    const std::string device = dir.file("null");
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "mknod needs root";
    const ToolResult r = runTool({widePath(db), L"2", widePath(device)}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    struct stat info = {};
    ASSERT_EQ(stat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(info.st_rdev, makedev(1, 3));
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

// A named pipe is written into, and the reader at its other end gets the whole document.
TEST(PssDbExportTool, WritesIntoAPipeAndLeavesItAPipe) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, exporttest::studyScript());
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Our end is opened without waiting, so that a tool that never opens the pipe cannot hang
    // the test: reading stops once the tool has ended and the pipe is empty.
    const int end = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(end, 0);
    std::atomic<bool> done{false};
    ToolResult r;
    std::thread tool([&] {
        r = runTool({widePath(db), L"2", widePath(fifo)}, dir);
        done = true;
    });
    std::string received;
    for (;;) {
        const bool ended = done;
        char buffer[4096];
        const ssize_t got = read(end, buffer, sizeof buffer);
        if (got > 0) {
            received.append(buffer, static_cast<size_t>(got));
        } else if (ended) {
            break;
        } else {
            usleep(10000);
        }
    }
    tool.join();
    close(end);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(received == exportedSection());
    EXPECT_EQ(modeOf(fifo), S_IFIFO | 0600);
}

#endif

}  // namespace

namespace {

// --rescue, with the temporary folder of the run inside dir, so that what it leaves there shows.
ToolResult runRescue(const std::vector<std::wstring>& args, const testsupport::TempDir& dir,
                     const std::string& temp) {
    std::filesystem::create_directory(temp);
    std::vector<std::wstring> all = {L"--rescue"};
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::runProcess(testsupport::programPath("pssdb-export"), all, dir, std::string(),
                                   {{"TMPDIR", temp}, {"TMP", temp}, {"TEMP", temp}});
}

// The document pssdb-export writes from sqlite2-dump --sqlite2's repaired copy of db.
std::string documentOfRepairedCopy(const testsupport::TempDir& dir, const std::string& db,
                                   const std::wstring& target) {
    const std::string copy = dir.file("kept-copy.db"), out = dir.file("kept-copy.pssdb7x");
    std::filesystem::remove(copy);
    testsupport::runProcess(testsupport::programPath("sqlite2-dump"),
                            {L"--sqlite2", widePath(db), widePath(copy)}, dir);
    const ToolResult r = runTool({widePath(copy), target, widePath(out)}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return testsupport::readFile(out);
}

TEST(PssDbExportTool, RescueWritesWhatCanStillBeReadAndSaysWhatWasLost) {
    testsupport::TempDir dir;
    const std::string damaged = exporttest::buildDamagedQuestionDb(dir);
    const std::string bytes = testsupport::readFile(damaged);
    const std::string temp = dir.file("tmp"), out = dir.file("out.pssdb7x");
    const ToolResult r = runRescue({widePath(damaged), L"Damaged", widePath(out)}, dir, temp);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("pssdb-export: table \"question\": page "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("pssdb-export: " + std::to_string(exporttest::kDamagedQuestions) +
                         " questions written from what could be read of the database"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(" of them lost their text, in 1 collections: Damaged"), std::string::npos) << r.err;
    EXPECT_EQ(lastLine(r.err).rfind("pssdb-export: the database is damaged; written what could be read (", 0),
              0u)
        << r.err;
    const std::string document = testsupport::readFile(out);
    EXPECT_NE(document.find("question-1-end"), std::string::npos);
    EXPECT_EQ(document, documentOfRepairedCopy(dir, damaged, L"Damaged"));
    EXPECT_TRUE(std::filesystem::is_empty(temp)) << "the repaired copy was left behind";
    EXPECT_EQ(testsupport::readFile(damaged), bytes);
}

TEST(PssDbExportTool, RescueOfASoundDatabaseWritesTheNormalDocument) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, exporttest::studyScript());
    const std::string temp = dir.file("tmp"), out = dir.file("out.pssdb7x");
    const ToolResult r = runRescue({widePath(db), L"2", widePath(out)}, dir, temp);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(lastLine(r.err).rfind("pssdb-export: the database read whole (", 0), 0u) << r.err;
    EXPECT_TRUE(testsupport::readFile(out) == testsupport::readFile(expectedPath("section.pssdb7x")));
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

// The rescue loses element_info whole: collection 2 has no row any more, but its questions are
// still in the section table, so its id still names data and they are written. An id that nothing
// names in what could be read is said to be lost.
TEST(PssDbExportTool, RescueWritesWhatSurvivedOfAnElementWhoseRowWasLost) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, exporttest::studyScript());
    std::string bytes = testsupport::readFile(db);
    bytes.replace(2 * 1024, 1024, 1024, '\xff');  // the root page of element_info
    ASSERT_TRUE(testsupport::writeFile(db, bytes));
    const std::string temp = dir.file("tmp"), out = dir.file("out.pssdb7x");
    ToolResult r = runRescue({widePath(db), L"2", widePath(out)}, dir, temp);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(lastLine(r.err).rfind("pssdb-export: the database is damaged; written what could be read (", 0),
              0u)
        << r.err;
    const std::string document = testsupport::readFile(out);
    EXPECT_NE(document.find("<qid>10</qid>"), std::string::npos) << document;
    EXPECT_NE(document.find("<qid>11</qid>"), std::string::npos) << document;
    EXPECT_TRUE(std::filesystem::is_empty(temp));

    const std::string none = dir.file("none.pssdb7x");
    r = runRescue({widePath(db), L"424242", widePath(none)}, dir, temp);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(
        lastLine(r.err),
        "pssdb-export: no element with the id 424242 in what could be read of the damaged database (it was lost); "
        "nothing written")
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(none));
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

}  // namespace
