// sqlite2-query DB [SQL]: runs statements on a SQLite 2.8 database through our engine's C API and
// prints what it returned in the notation of the fixtures' expected files.
//
// It prints the O: line of the open, then one block per statement: the Q: line, the R:, S: or E:
// lines, and an empty line. With SQL as an argument it runs that one statement. Without, it reads
// statements from standard input, one per line, each written as the payload of a Q: line (same
// escapes; an empty line is the empty statement). Feeding it the Q: payloads of an expected file
// therefore reproduces that file without its comment lines.
//
// Shown in a Windows console, the lines appear as characters (Japanese included, whatever the
// console's code page); written to a file or a pipe they are the notation's UTF-8 bytes exactly.
//
// Exit status 0 when the database opened and every statement ran (a failed statement is a
// result, its E: line); 1 when the database did not open; 2 on a usage error or when a line of
// standard input held a malformed escape and was skipped. Every failure ends with the tool's own
// line on standard error.
#include <cstdio>
#include <iostream>
#include <string>

#include "sqlite2/sqlite.h"
#include "tools/common/ConsoleText.h"
#include "tools/common/QueryNotation.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "platform/TextConvert.h"
#endif

namespace {

void printLine(const std::string& line) { consoletext::writeUtf8Line(stdout, line); }

// The tool's own line on standard error; text is UTF-8.
void fail(const std::string& text) { consoletext::writeUtf8Line(stderr, "sqlite2-query: " + text); }

void runBlock(sqlite* db, const std::string& sql) {
    printLine(querynotation::taggedLine('Q', sql));
    for (const std::string& line : querynotation::runStatement(db, sql)) printLine(line);
    printLine("");
}

// path: in the encoding sqlite_open expects; sql: UTF-8; hasSql: SQL given as an argument.
int run(const std::string& path, const std::string& sql, bool hasSql) {
    char* message = nullptr;
    sqlite* db = sqlite_open(path.c_str(), 0, &message);
    printLine(querynotation::openLine(db, message));
    if (message) sqlite_freemem(message);
    if (db == nullptr) {
        std::fflush(stdout);
        fail("cannot open the database; the O: line above gives the reason");
        return 1;
    }
    printLine("");  // the open's line stands alone, like each block
    int skipped = 0;
    if (hasSql) {
        runBlock(db, sql);
    } else {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::string statement;
            if (!querynotation::unescape(line, &statement)) {
                std::fflush(stdout);
                fail("bad escape in: " + line);
                ++skipped;
                continue;
            }
            runBlock(db, statement);
        }
    }
    sqlite_close(db);
    std::fflush(stdout);
    if (skipped > 0) {
        fail(std::to_string(skipped) + " line(s) of standard input skipped for a malformed escape");
        return 2;
    }
    return 0;
}

int usage() {
    fail("usage: sqlite2-query DB [SQL] (--help explains it)");
    return 2;
}

const wchar_t kHelp[] =
    L"usage: sqlite2-query DB [SQL]\n"
    L"       sqlite2-query --help\n"
    L"\n"
    L"Runs statements on a SQLite 2 database and prints what they returned. The database is\n"
    L"only read. With SQL it runs that one statement; without, one statement per line of\n"
    L"standard input, each written as after \"Q: \" below.\n"
    L"\n"
    L"Output, one line each: \"O: OK\" or \"O: ERROR\" and the reason for the open, then for every\n"
    L"statement \"Q:\" and the statement, \"R:\" and the values of each row separated by \"|\",\n"
    L"or \"E:\" and the error code and message (\"S: none\" when the text held no statement),\n"
    L"and an empty line. In these texts \"\\\\\" is a \"\\\", \"\\|\" a \"|\" inside a value, \"\\N\" a NULL,\n"
    L"\"\\r\", \"\\n\" and \"\\t\" a CR, LF and tab, \"\\xHH\" another control character and \"\\s\" a\n"
    L"space at the end of the line. Written to a file or a pipe, the lines are UTF-8 and end with\n"
    L"LF alone: Notepad of Windows 10 (1809 and later) and most editors show them.\n"
    L"\n"
    L"Exit status: 0 when the database opened, 1 when it did not, 2 on a usage error or a\n"
    L"malformed line of standard input.\n"
    L"\n"
    L"使い方: sqlite2-query データベース [SQL]\n"
    L"        sqlite2-query --help\n"
    L"\n"
    L"SQLite 2 のデータベースに文を実行し、返ってきたものを表示します。データベースは読むだけです。\n"
    L"SQL を指定するとその 1 文を、指定しないと標準入力の 1 行を 1 文として実行します（各行は下の\n"
    L"「Q: 」の後と同じ書き方です）。\n"
    L"\n"
    L"出力は 1 行ずつです。開いた結果の「O: OK」か「O: ERROR」と理由、続いて文ごとに「Q:」と文、\n"
    L"各行の「R:」と「|」で区切った値、または「E:」とエラーコードとメッセージ（文がなかったときは\n"
    L"「S: none」）、最後に空の行です。この中で「\\\\」は「\\」、値の中の「\\|」は「|」、「\\N」は\n"
    L"NULL、「\\r」「\\n」「\\t」は CR・LF・タブ、「\\xHH」はその他の制御文字、「\\s」は行末の空白\n"
    L"です。ファイルやパイプへの出力は UTF-8 で、行の終わりは LF だけです。Windows 10（1809 以降）の\n"
    L"メモ帳やたいていのエディタで読めます。\n"
    L"\n"
    L"終了コード: データベースを開けたとき 0、開けなかったとき 1、使い方の誤りや標準入力の\n"
    L"書き方の誤りは 2。";

bool wantsHelp(const std::string& arg) { return arg == "--help" || arg == "-h" || arg == "/?"; }

int help() {
    consoletext::writeLine(stdout, kHelp);
    std::fflush(stdout);
    return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && wantsHelp(sqliteplus::toUtf8(argv[1]))) return help();
    // The notation's lines end with LF alone, and values are raw UTF-8 bytes.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    if (argc != 2 && argc != 3) return usage();
    std::string sql = argc == 3 ? sqliteplus::toUtf8(argv[2]) : std::string();
    return run(sqliteplus::toAnsi(argv[1]), sql, argc == 3);
}
#else
int main(int argc, char** argv) {
    if (argc == 2 && wantsHelp(argv[1])) return help();
    if (argc != 2 && argc != 3) return usage();
    return run(argv[1], argc == 3 ? std::string(argv[2]) : std::string(), argc == 3);
}
#endif
