// The sqlite2-query command as a user runs it: redirected, its output is the notation's UTF-8
// bytes exactly; in a Windows console it shows the characters; each failure ends with its own line
// and exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TextConvert.h"
#include "support/TestSupport.h"
#include "support/ToolProcess.h"

namespace {

const char kScript[] =
    "CREATE TABLE element_info(eid INTEGER PRIMARY KEY, name TEXT);\n"
    "INSERT INTO element_info VALUES(1, '語学');\n"
    "INSERT INTO element_info VALUES(2, '𠮷野家 (U+20BB7)');\n";

std::wstring pathOf(const std::string& path) { return testsupport::widen(path); }

testsupport::ProcessResult runQuery(const std::vector<std::wstring>& args, const testsupport::TempDir& dir,
                                    const std::string& input = std::string()) {
    return testsupport::runProcess(testsupport::programPath("sqlite2-query"), args, dir, input);
}

TEST(QueryTool, RedirectedOutputIsTheNotationsUtf8Bytes) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, kScript);
    const testsupport::ProcessResult r =
        runQuery({pathOf(db), L"SELECT name FROM element_info ORDER BY eid"}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "O: OK\n\nQ: SELECT name FROM element_info ORDER BY eid\nR: 語学\nR: 𠮷野家 (U+20BB7)\n\n");
    EXPECT_EQ(r.err, "");
}

TEST(QueryTool, StatementsFromStandardInput) {
    testsupport::TempDir dir;
    const std::string db = testsupport::buildTestDb(dir, kScript);
    const testsupport::ProcessResult r =
        runQuery({pathOf(db)}, dir, "SELECT name FROM element_info WHERE eid = 1\r\nSELECT nothing\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "O: OK\n\nQ: SELECT name FROM element_info WHERE eid = 1\nR: 語学\n\nQ: SELECT nothing\n"
              "E: 1 no such column: nothing\n\n");
}

struct FailureCase {
    const char* what;
    std::vector<std::wstring> args;
    std::string input;
    int exitCode;
    const char* lastLine;  // the tool's own line, the last one on standard error
};

TEST(QueryTool, FailuresEndWithTheToolsLineAndStatus) {
    testsupport::TempDir dir;
    const std::wstring db = pathOf(testsupport::buildTestDb(dir, kScript));
    const FailureCase cases[] = {
        {"no database",
         {pathOf(dir.file("missing.db")), L"SELECT 1"},
         "",
         1,
         "sqlite2-query: cannot open the database; the O: line above gives the reason"},
        {"bad escape",
         {db},
         "SELECT 1\nSELECT '\\q'\nSELECT 2\n",
         2,
         "sqlite2-query: 1 line(s) of standard input skipped for a malformed escape"},
        {"no arguments", {}, "", 2, "sqlite2-query: usage: sqlite2-query DB [SQL] (--help explains it)"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        const testsupport::ProcessResult r = runQuery(c.args, dir, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(testsupport::lastLine(r.err), c.lastLine) << r.err;
    }
    // The statements around a skipped line still run.
    const testsupport::ProcessResult r = runQuery({db}, dir, "SELECT 1\nSELECT '\\q'\nSELECT 2\n");
    EXPECT_EQ(r.out, "O: OK\n\nQ: SELECT 1\nR: 1\n\nQ: SELECT 2\nR: 2\n\n");
}

// --help explains the tool, in English and in Japanese, instead of opening a database of that
// name; a database called so is still reached by a path (./--help).
TEST(QueryTool, HelpExplainsTheToolAndOpensNothing) {
    testsupport::TempDir dir;
    for (const wchar_t* flag : {L"--help", L"-h"}) {
        const testsupport::ProcessResult r = runQuery({flag}, dir);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("usage: sqlite2-query", 0), 0u) << r.out;  // no O: line of an open
        for (const char* part : {"usage: sqlite2-query DB [SQL]", "\\N", "\\s", "使い方: sqlite2-query"}) {
#ifdef _WIN32
            // Redirected, the help is text in the console's code page (the ANSI code page here).
            const std::string shown = sqliteplus::toAnsi(sqliteplus::fromUtf8(part));
#else
            const std::string shown = part;
#endif
            EXPECT_NE(r.out.find(shown), std::string::npos) << part << "\n" << r.out;
        }
    }
}

#ifdef _WIN32
// In a console of code page 932 the Japanese names read as characters, and so does one the code
// page cannot hold; redirected in the same console the bytes stay UTF-8.
TEST(QueryTool, AJapaneseConsoleShowsTheCharacters) {
    testsupport::TempDir dir;
    const std::wstring db = pathOf(testsupport::buildTestDb(dir, kScript));
    const std::string tool = testsupport::programPath("sqlite2-query");
    const std::vector<std::wstring> args{db, L"SELECT name FROM element_info ORDER BY eid"};
    const testsupport::ConsoleResult shown = testsupport::runInConsole(tool, args, dir, 932);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.codePage, 932u);
    EXPECT_NE(shown.screen.find(L"R: 語学\n"), std::wstring::npos) << testsupport::narrow(shown.screen);
    EXPECT_NE(shown.screen.find(L"R: 𠮷野家 (U+20BB7)"), std::wstring::npos)
        << testsupport::narrow(shown.screen);

    const std::string out = dir.file("out.txt");
    const testsupport::ConsoleResult redirected = testsupport::runInConsole(tool, args, dir, 932, out);
    EXPECT_EQ(redirected.exitCode, 0) << redirected.err;
    EXPECT_EQ(testsupport::readFile(out),
              "O: OK\n\nQ: SELECT name FROM element_info ORDER BY eid\nR: 語学\nR: 𠮷野家 (U+20BB7)\n\n");
}
#endif

}  // namespace
