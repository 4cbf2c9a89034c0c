// The pssdb-export tool as a user runs it: a real process on a real database, its exit status,
// its output file compared byte for byte, and the one line it prints when it fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "StudyScripts.h"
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

struct FailureCase {
    const char* what;
    std::vector<std::wstring> args;
    const char* message;  // the start of the tool's line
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
         "have no end; nothing written"},
        {"database missing", {missingDb, L"2", out}, "pssdb-export: cannot open the database \""},
        {"not a database",
         {widePath(testsupport::fixturePath("not_a_database_sqlite3.db")), L"2", out},
         "pssdb-export: cannot open the database \""},
        {"path not found", {db, L"教材/None", out}, "pssdb-export: no element at the path \"教材/None\""},
        {"id without a row", {db, L"7", out}, "pssdb-export: no element with the id 7"},
        {"id of nothing", {db, L"424242", out}, "pssdb-export: no element with the id 424242"},
        {"empty path", {db, L"", out}, "pssdb-export: no element at the path \"\""},
        {"id out of range",
         {db, L"99999999999", out},
         "pssdb-export: element id \"99999999999\" is outside the 32-bit range"},
        {"output not writable", {db, L"2", unwritable}, "pssdb-export: cannot write the file \""},
        {"output is the database", {db, L"2", db}, "pssdb-export: the output file \""},
        {"too few arguments", {db, L"2"}, "pssdb-export: usage: pssdb-export DB TARGET OUT"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolResult r = runTool(c.args, dir);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(lastLine(r.err).rfind(consoleText(c.message), 0), 0u) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out)));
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

}  // namespace
