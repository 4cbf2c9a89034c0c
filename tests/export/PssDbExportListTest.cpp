// pssdb-export --list and the paths it prints, as a batch file uses them: the list of every
// element with its id, each listed element exported by its id and by its path (names holding "/"
// and backslashes included), and on Windows the list in a console and redirected from one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "StudyScripts.h"
#include "platform/TextConvert.h"
#include "support/TestSupport.h"
#include "support/ToolProcess.h"
#include "support/WriterProcess.h"

using exporttest::widePath;

namespace {

testsupport::ProcessResult runTool(const std::vector<std::wstring>& args, const testsupport::TempDir& dir) {
    return testsupport::runProcess(testsupport::programPath("pssdb-export"), args, dir);
}

// Root: 1 語学 (folder), 3 2019 (collection). 語学: 2 "A/B 基本", 4 "back\slash" (collections),
// 5 Sub (folder). Sub: 6 x (collection), 語学 again (a cycle), 7 (no element_info row). 13 is
// only a question.
std::string namesScript() {
    return std::string(exporttest::kSchema) +
           "INSERT INTO element_info VALUES(1, 0, '語学', '', '', '', 1, 2);\n"
           "INSERT INTO element_info VALUES(2, 1, 'A/B 基本', '', '', '', 1, 2);\n"
           "INSERT INTO element_info VALUES(3, 1, '2019', '', '', '', 1, 2);\n"
           "INSERT INTO element_info VALUES(4, 1, 'back\\slash', '', '', '', 1, 2);\n"
           "INSERT INTO element_info VALUES(5, 0, 'Sub', '', '', '', 1, 2);\n"
           "INSERT INTO element_info VALUES(6, 1, 'x', '', '', '', 1, 2);\n"
           "INSERT INTO folder VALUES(0, 1), (1, 2), (0, 3), (1, 4), (1, 5), (5, 6), (5, 1), (5, 7);\n"
           "INSERT INTO section VALUES(2, 10), (2, 11), (3, 12), (6, 13);\n"
           "INSERT INTO question VALUES(10, 'q', 'a', '', '', '', '', 0, 1, 2, '', '');\n"
           "INSERT INTO question VALUES(11, 'q', 'a', '', '', '', '', 0, 1, 2, '', '');\n"
           "INSERT INTO question VALUES(12, 'q', 'a', '', '', '', '', 0, 1, 2, '', '');\n"
           "INSERT INTO question VALUES(13, 'q', 'a', '', '', '', '', 0, 1, 2, '', '');\n";
}

struct Listed {
    const wchar_t* id;
    const wchar_t* line;  // as the tool prints it
};

// Each folder's elements by name; a folder's count is that of every collection below it. The
// root folder has no path: its line names it by its id.
const Listed kListed[] = {
    {L"0", L"0\tfolder\t4\t0"},
    {L"3", L"3\tcollection\t1\t\\2019"},
    {L"1", L"1\tfolder\t3\t語学"},
    {L"2", L"2\tcollection\t2\t語学/A\\/B 基本"},
#ifdef _WIN32
    // Sorted as the dialog's tree control sorts: case does not count.
    {L"4", L"4\tcollection\t0\t語学/back\\\\slash"},
    {L"5", L"5\tfolder\t1\t語学/Sub"},
    {L"6", L"6\tcollection\t1\t語学/Sub/x"},
#else
    // The database's order of names: by character code.
    {L"5", L"5\tfolder\t1\t語学/Sub"},
    {L"6", L"6\tcollection\t1\t語学/Sub/x"},
    {L"4", L"4\tcollection\t0\t語学/back\\\\slash"},
#endif
};

// What the tool's standard output holds for lines: on Windows text mode ends them with CR LF,
// and a process without a console writes the ANSI code page.
std::string outputOf(const std::vector<std::wstring>& lines) {
    std::string out;
    for (const std::wstring& line : lines) {
#ifdef _WIN32
        out += sqliteplus::toAnsi(line) + "\r\n";
#else
        out += sqliteplus::toUtf8(line) + "\n";
#endif
    }
    return out;
}

std::vector<std::wstring> expectedLines() {
    std::vector<std::wstring> lines;
    for (const Listed& l : kListed) lines.push_back(l.line);
    return lines;
}

TEST(PssDbExportList, ListsEveryElementWithItsIdKindQuestionsAndPath) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, namesScript());
    const testsupport::ProcessResult r = runTool({L"--list", widePath(db)}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, outputOf(expectedLines()));
}

// A batch exports what it listed: every path the list prints names the element of its id again,
// the ones with "/" and "\" in a name and the top-level name of digits included.
TEST(PssDbExportList, EveryListedPathExportsTheElementOfItsId) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, namesScript());
    for (const Listed& l : kListed) {
        const std::wstring line = l.line;
        const std::wstring path = line.substr(line.rfind(L'\t') + 1);
        SCOPED_TRACE(sqliteplus::toUtf8(path));
        const std::string byId = dir.file("id.pssdb7x"), byPath = dir.file("path.pssdb7x");
        testsupport::ProcessResult r = runTool({widePath(db), l.id, widePath(byId)}, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = runTool({widePath(db), path, widePath(byPath)}, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(testsupport::readFile(byPath), testsupport::readFile(byId));
    }
    // Without the escapes the names read differently and name nothing.
    for (const wchar_t* unescaped : {L"語学/A/B 基本", L"2019"}) {
        const testsupport::ProcessResult r =
            runTool({widePath(db), unescaped, widePath(dir.file("x.pssdb7x"))}, dir);
        EXPECT_EQ(r.exitCode, 1);
    }
}

// Names the path lookup cannot tell apart, in a name column typed STRING (compared as numbers
// where both sides look like numbers). In top (1): 26 "3.0" and 27 "3", which the lookup's "="
// finds as 26 too; 28, a folder whose name holds CR LF, with 29 below it; 30 without a name;
// 31 and 32 both "dup"; 33 with a name too long for the lookup's statement. 34 in the root has
// the empty name, which the lookup does find.
const std::wstring kLongName(1100, L'L');

std::string ambiguousScript() {
    std::string schema = exporttest::kSchema;
    schema.replace(schema.find("name TEXT"), 9, "name STRING");
    return schema +
           "INSERT INTO element_info VALUES(1, 0, 'top', '', '', '', 1, 2);\n"
           "INSERT INTO element_info VALUES(26, 1, '3.0', '', '', '', 1, 2);\n"
           "INSERT INTO element_info VALUES(27, 1, '3', '', '', '', 1, 2);\n"
           "INSERT INTO element_info VALUES(28, 0, 'two\r\nlines', '', '', '', 1, 2);\n"
           "INSERT INTO element_info VALUES(29, 1, 'below', '', '', '', 1, 2);\n"
           "INSERT INTO element_info VALUES(30, 1, NULL, '', '', '', 1, 2);\n"
           "INSERT INTO element_info VALUES(31, 1, 'dup', 'first', '', '', 1, 2);\n"
           "INSERT INTO element_info VALUES(32, 1, 'dup', 'second', '', '', 1, 2);\n"
           "INSERT INTO element_info VALUES(33, 1, '" +
           sqliteplus::toUtf8(kLongName) +
           "', '', '', '', 1, 2);\n"
           "INSERT INTO element_info VALUES(34, 1, '', '', '', '', 1, 2);\n"
           "INSERT INTO folder VALUES(0, 1), (1, 26), (1, 27), (1, 28), (28, 29), (1, 30), (1, 31), (1, 32),"
           " (1, 33), (0, 34);\n"
           "INSERT INTO section VALUES(27, 5), (32, 6), (29, 7);\n";
}

// The list's lines as wide text (the tool's output as it reads back).
std::vector<std::wstring> listedLines(const std::string& out) {
    std::vector<std::wstring> lines;
    for (const std::string& line : testsupport::linesOf(out)) {
#ifdef _WIN32
        // Redirected, the list is in the console's code page: the ANSI code page here.
        std::wstring wide(line.size(), L'\0');
        wide.resize(static_cast<size_t>(MultiByteToWideChar(
            CP_ACP, 0, line.data(), static_cast<int>(line.size()), &wide[0], static_cast<int>(wide.size()))));
        lines.push_back(wide);
#else
        lines.push_back(sqliteplus::fromUtf8(line.c_str()));
#endif
    }
    return lines;
}

// Every line names its element when its last field is passed back as TARGET: the path where the
// lookup finds the element by it, its id where the lookup would find another element or none.
// No line spans two.
TEST(PssDbExportList, EveryLineNamesItsElementWhenPassedBack) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, ambiguousScript());
    const testsupport::ProcessResult r = runTool({L"--list", widePath(db)}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The one lookup that could not run says so.
    EXPECT_EQ(testsupport::lastLine(r.err),
              "getSqlInt : statement of 1194 characters does not fit in 1024, not run");
    const std::vector<std::wstring> lines = listedLines(r.out);
    ASSERT_EQ(lines.size(), 11u) << r.out;  // the root and its ten elements
    const struct {
        const wchar_t* id;
        const wchar_t* target;
    } kTargets[] = {
        {L"0", L"0"},   {L"1", L"top"}, {L"26", L"top/3.0"}, {L"27", L"27"},
        {L"28", L"28"}, {L"29", L"29"}, {L"30", L"30"},      {L"31", L"top/dup"},
        {L"32", L"32"}, {L"33", L"33"}, {L"34", L""},
    };
    for (const auto& t : kTargets) {
        SCOPED_TRACE(sqliteplus::toUtf8(t.id));
        bool found = false;
        for (const std::wstring& line : lines) {
            if (line.compare(0, line.find(L'\t'), t.id) != 0) continue;
            found = true;
            EXPECT_EQ(line.substr(line.rfind(L'\t') + 1), t.target);
        }
        EXPECT_TRUE(found) << r.out;
    }
    for (const std::wstring& line : lines) {
        const std::wstring id = line.substr(0, line.find(L'\t'));
        const std::wstring target = line.substr(line.rfind(L'\t') + 1);
        SCOPED_TRACE(sqliteplus::toUtf8(line));
        const std::string byId = dir.file("id.pssdb7x"), byTarget = dir.file("target.pssdb7x");
        ASSERT_EQ(runTool({widePath(db), id, widePath(byId)}, dir).exitCode, 0);
        const testsupport::ProcessResult back = runTool({widePath(db), target, widePath(byTarget)}, dir);
        ASSERT_EQ(back.exitCode, 0) << back.err;
        EXPECT_TRUE(testsupport::readFile(byTarget) == testsupport::readFile(byId));
    }
}

// The long name's path is reachable by id only: asked for by path, the tool says that the path is
// too long to look up, not that the database failed.
TEST(PssDbExportList, APathTooLongToLookUpIsNamedAsSuch) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, ambiguousScript());
    const std::wstring path = L"top/" + kLongName;
    const testsupport::ProcessResult r = runTool({widePath(db), path, widePath(dir.file("x.pssdb7x"))}, dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(testsupport::lastLine(r.err),
              "pssdb-export: the path \"" + sqliteplus::toUtf8(path) +
                  "\" is too long to look up: a name in it does not fit in the lookup's statement; give the "
                  "element's id instead (--list shows it)");
}

TEST(PssDbExportList, AWrongIdOrPathKeepsAnEarlierDocument) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, namesScript());
    const std::string out = dir.file("out.pssdb7x");
    ASSERT_EQ(runTool({widePath(db), L"2", widePath(out)}, dir).exitCode, 0);
    const std::string earlier = testsupport::readFile(out);
    for (const wchar_t* target : {L"424242", L"13", L"-1", L"語学/Sub/y", L"語学/A\\/B"}) {
        SCOPED_TRACE(sqliteplus::toUtf8(target));
        const testsupport::ProcessResult r = runTool({widePath(db), target, widePath(out)}, dir);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(testsupport::lastLine(r.err).rfind("pssdb-export: no element ", 0), 0u) << r.err;
        EXPECT_TRUE(testsupport::readFile(out) == earlier);
    }
}

// The order of a folder's elements: on Windows the dialog's tree order, which the guide shows
// (空のフォルダ, 語学, 資格試験, 理数 in the study program's sample); elsewhere the database's order
// of names, by character code.
TEST(PssDbExportList, SortsEachFolderAsTheTreeDoesOnWindowsAndByCodeElsewhere) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(
        dir, std::string(exporttest::kSchema) +
                 "INSERT INTO element_info VALUES(1, 0, '語学', '', '', '', 1, 2);\n"
                 "INSERT INTO element_info VALUES(2, 0, '資格試験', '', '', '', 1, 2);\n"
                 "INSERT INTO element_info VALUES(3, 0, '理数', '', '', '', 1, 2);\n"
                 "INSERT INTO element_info VALUES(4, 0, '空のフォルダ', '', '', '', 1, 2);\n"
                 "INSERT INTO folder VALUES(0, 1), (0, 2), (0, 3), (0, 4);\n");
    const testsupport::ProcessResult r = runTool({L"--list", widePath(db)}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::wstring> names;
    for (const std::wstring& line : listedLines(r.out)) names.push_back(line.substr(line.rfind(L'\t') + 1));
#ifdef _WIN32
    const std::vector<std::wstring> expected = {L"0", L"空のフォルダ", L"語学", L"資格試験", L"理数"};
#else
    const std::vector<std::wstring> expected = {L"0", L"理数", L"空のフォルダ", L"語学", L"資格試験"};
#endif
    EXPECT_EQ(names, expected) << r.out;
}

// A folder that nine folders list, with 200 collections: far more lines than folder rows, but no
// cycle, so the whole tree is listed.
TEST(PssDbExportList, AFolderThatManyFoldersListIsListedUnderEach) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, exporttest::sharedFolderScript(9, 200));
    const testsupport::ProcessResult r = runTool({L"--list", widePath(db)}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::wstring> lines = listedLines(r.out);
    EXPECT_EQ(lines.size(), 1u + 9u + 9u + 1800u);
    EXPECT_EQ(lines.front(), L"0\tfolder\t1800\t0");
    size_t shared = 0;
    for (const std::wstring& line : lines) shared += line.rfind(L"1000\tfolder\t200\t", 0) == 0 ? 1 : 0;
    EXPECT_EQ(shared, 9u);
}

TEST(PssDbExportList, AFailureListsNothingAndEndsWithTheToolsLine) {
    testsupport::TempDir dir;
    const std::string shared =
        testsupport::buildTestDb(dir, exporttest::sharedFoldersScript(40), "shared.db");
    testsupport::ProcessResult r = runTool({L"--list", widePath(shared)}, dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(
        testsupport::lastLine(r.err),
        "pssdb-export: the folder table lists folders inside each other so often that the list would be "
        "too long; nothing listed");

    const std::string db = testsupport::buildTestDb(dir, namesScript());
    testsupport::WriterProcess studyProgram;
    ASSERT_TRUE(studyProgram.start(db, {})) << studyProgram.output();
    r = runTool({L"--list", widePath(db)}, dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(
        testsupport::lastLine(r.err),
        "pssdb-export: the database is locked: another program (P-Study System) is writing to it; try again "
        "in a moment")
        << r.err;
    EXPECT_EQ(studyProgram.finish(), 0);

    r = runTool({L"--list", widePath(dir.file("missing.db"))}, dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(testsupport::lastLine(r.err).rfind("pssdb-export: cannot open the database \"", 0), 0u)
        << r.err;
}

TEST(PssDbExportList, HelpNamesBothFormsAndTheEscapes) {
    testsupport::TempDir dir;
    const testsupport::ProcessResult r = runTool({L"--help"}, dir);
    EXPECT_EQ(r.exitCode, 0);
    for (const char* part : {"pssdb-export DB TARGET OUT", "pssdb-export --list DB", "\\/ for a \"/\""})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
}

#ifdef _WIN32
// In a console the list shows the names themselves; redirected from a console (cmd's `>` or
// `for /f`) it is in the console's code page, whatever the user set with chcp.
TEST(PssDbExportList, ShowsInAJapaneseConsoleAndRedirectsInItsCodePage) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, namesScript());
    const std::string tool = testsupport::programPath("pssdb-export");
    testsupport::ConsoleResult shown = testsupport::runInConsole(tool, {L"--list", widePath(db)}, dir, 932);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.codePage, 932u);
    for (const wchar_t* path : {L"語学/A\\/B 基本", L"語学/Sub/x", L"語学/back\\\\slash"})
        EXPECT_NE(shown.screen.find(path), std::wstring::npos) << sqliteplus::toUtf8(shown.screen);

    const std::string out = dir.file("list.txt");
    testsupport::ConsoleResult redirected =
        testsupport::runInConsole(tool, {L"--list", widePath(db)}, dir, 932, out);
    EXPECT_EQ(redirected.exitCode, 0) << redirected.err;
    EXPECT_EQ(testsupport::readFile(out), outputOf(expectedLines()));  // 932 is also the ANSI code page here
    EXPECT_NE(testsupport::readFile(out).find("\x8C\xEA\x8A\x77"),
              std::string::npos);  // 語学 in code page 932

    redirected = testsupport::runInConsole(tool, {L"--list", widePath(db)}, dir, 65001, out);
    EXPECT_EQ(redirected.exitCode, 0) << redirected.err;
    ASSERT_EQ(redirected.codePage, 65001u);
    std::string utf8;
    for (const Listed& l : kListed) utf8 += sqliteplus::toUtf8(l.line) + "\r\n";
    EXPECT_EQ(testsupport::readFile(out), utf8);
}

// The guide's second batch example as a user saves it next to the tool (ANSI, CR LF), with the
// database and output folder set.
std::string guideBatch(const std::string& db, const std::string& outFolder) {
    const std::string guide = testsupport::readFile(testsupport::sourceDir() + "/docs/guide-ja.txt");
    const size_t example = guide.find("バッチファイルの例 2");
    const size_t start = guide.find("  @echo off\n", example);
    const size_t end = guide.find("\n\n", start);
    if (example == std::string::npos || start == std::string::npos || end == std::string::npos) return "";
    std::string batch;
    size_t at = start;
    while (at <= end) {
        const size_t nl = guide.find('\n', at);
        std::string line = guide.substr(at + 2, nl - at - 2);  // the guide indents by two spaces
        if (line.rfind("set DB=", 0) == 0) line = "set DB=" + db;
        if (line.rfind("set OUT=", 0) == 0) line = "set OUT=" + outFolder;
        batch += line + "\r\n";
        at = nl + 1;
    }
    return sqliteplus::toAnsi(sqliteplus::fromUtf8(batch.c_str()));
}

// The guide's batch lists the tree and exports every collection by id, the one with "/" in its
// name too, and says which one failed by the exit status.
TEST(PssDbExportList, TheGuidesBatchExportsEveryCollectionById) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, namesScript());
    const std::string outFolder = dir.path() + "\\書き出し";  // UTF-8; dir.file() would read it as ANSI
    std::filesystem::copy_file(std::filesystem::path(testsupport::programPath("pssdb-export")),
                               std::filesystem::path(dir.file("pssdb-export.exe")));
    const std::string batch = guideBatch(db, outFolder);
    ASSERT_NE(batch, "");
    ASSERT_TRUE(testsupport::writeFile(dir.file("export-all.bat"), batch));
    // Collection 6 cannot be written: a folder stands where its file would go.
    std::filesystem::create_directories(std::filesystem::path(testsupport::widen(outFolder + "\\6.pssdb7x")));

    const testsupport::ProcessResult r = testsupport::runCommandLine(
        L"cmd.exe /c \"" + widePath(dir.file("export-all.bat")) + L"\"", dir, "\r\n");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(sqliteplus::toAnsi(L"番号 6 の問題集を書き出せませんでした")), std::string::npos)
        << r.out;
    for (const wchar_t* id : {L"2", L"3", L"4"}) {
        SCOPED_TRACE(sqliteplus::toUtf8(id));
        const std::string byId = dir.file("direct.pssdb7x");
        ASSERT_EQ(runTool({widePath(db), id, widePath(byId)}, dir).exitCode, 0);
        const std::wstring written = testsupport::widen(outFolder) + L"\\" + id + L".pssdb7x";
        EXPECT_EQ(testsupport::readFileBytes(written), testsupport::readFile(byId));
    }
    for (const wchar_t* folder : {L"0", L"1", L"5"}) {  // folders are not exported one by one
        const std::wstring written = testsupport::widen(outFolder) + L"\\" + folder + L".pssdb7x";
        EXPECT_EQ(testsupport::readFileBytes(written), "<absent>");
    }
}
#endif

}  // namespace
