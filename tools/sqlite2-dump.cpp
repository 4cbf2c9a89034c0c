// sqlite2-dump: a SQLite 2.8 database as SQL text, for moving its data into SQLite 3.
//
//   sqlite2-dump DB [TABLE...]   the 2.8 shell's .dump, byte for byte
//   sqlite2-dump --sqlite3 DB    a script SQLite 3 loads exactly, rescuing a damaged file
//   sqlite2-dump --sqlite2 DB NEW   a repaired copy of a damaged file, as a new SQLite 2.8 file
//
// Options may stand anywhere among the arguments; after "--" every argument is a name (a table
// whose name begins with "-"). An option the tool does not know is a usage error.
//
// The text goes to standard output (LF line ends, UTF-8 as the file holds it), messages to
// standard error. Exit status 0 when everything was dumped, 1 when the file could not be read or
// (--sqlite3, --sqlite2) anything of it was lost, 2 on a usage error. The database is only read.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/TextConvert.h"
#include "tools/common/ConsoleText.h"
#include "tools/common/Dump.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

const wchar_t kHelp[] =
    L"usage: sqlite2-dump DB [TABLE...]\n"
    L"       sqlite2-dump --sqlite3 DB\n"
    L"       sqlite2-dump --sqlite2 DB NEW.db\n"
    L"       (options may also follow DB; -- ends them, for a table named -x)\n"
    L"\n"
    L"Prints a SQLite 2 database as SQL text. The database is only read.\n"
    L"\n"
    L"sqlite2-dump DB [TABLE...]\n"
    L"    The text the SQLite 2.8 shell's .dump printed, byte for byte (only the tables\n"
    L"    named, when names are given). Like that shell it stops a damaged table where\n"
    L"    its read fails and goes on with the rest; the error stream names each such\n"
    L"    table. SQLite 3 reads numbers in this text as numbers ('007' as 7).\n"
    L"\n"
    L"sqlite2-dump --sqlite3 DB > dump.sql\n"
    L"    A script for SQLite 3:  sqlite3 new.db < dump.sql\n"
    L"    Every table, row and value comes back exactly as SQLite 2 returned it: text\n"
    L"    stays text ('007', '1.50', ' 12'), NULL stays NULL, rows keep their rowids and\n"
    L"    order. Declared column types are kept, except where SQLite 3 would change a\n"
    L"    value the column holds (its INTEGER, REAL or NUMERIC columns turn '007' into 7):\n"
    L"    such a column is declared TEXT, and the error stream names it. Indices, views\n"
    L"    and triggers follow the data; one SQLite 3 would refuse is named, not written.\n"
    L"    In views and triggers, names SQLite 3 has as keywords (to, add, current_date,\n"
    L"    ...) are put in double quotes; a trigger whose name SQLite 3 already has is\n"
    L"    renamed; a name that is not UTF-8 is written with \\xHH for each byte outside\n"
    L"    UTF-8. A table of more columns than SQLite 3 allows is not written. The error\n"
    L"    stream names each of these.\n"
    L"    A damaged file is rescued: every row it still holds is written to its own\n"
    L"    table (rows on pages out of place too, in key order; never the rows of a\n"
    L"    dropped table), what was lost is listed, pages no table reaches are named,\n"
    L"    and a summary ends the error stream.\n"
    L"\n"
    L"sqlite2-dump --sqlite2 DB NEW.db\n"
    L"    A repaired copy of a damaged database: a new SQLite 2 file (NEW.db must not\n"
    L"    exist) holding every row of every table the file still holds, with its rowid.\n"
    L"    Indices are rebuilt from the rows; views and triggers whose text reads come\n"
    L"    along. Where rows would break a UNIQUE index the first is kept and the others\n"
    L"    are named. DB is never changed. What was lost is listed, and a summary ends the\n"
    L"    error stream.\n"
    L"\n"
    L"Exit status: 0 when everything was dumped, 1 when the file could not be read or\n"
    L"anything was lost, 2 on a usage error.\n"
    L"\n"
    L"使い方: sqlite2-dump DB [テーブル...]\n"
    L"        sqlite2-dump --sqlite3 DB\n"
    L"        （オプションは DB の後でも構いません。-- の後はすべて名前です）\n"
    L"\n"
    L"SQLite 2 のデータベースを SQL のテキストとして出力します。データベースは読むだけです。\n"
    L"\n"
    L"sqlite2-dump DB [テーブル...]\n"
    L"    SQLite 2.8 のシェルの .dump と 1 バイトも違わない出力です（テーブル名を指定すると\n"
    L"    そのテーブルだけ）。そのシェルと同じく、壊れたテーブルは読めなくなったところで止まり、\n"
    L"    残りのテーブルへ進みます。止まったテーブルはエラー出力に示します。SQLite 3 はこの\n"
    L"    テキストの数字を数値として読みます（'007' は 7 になります）。\n"
    L"\n"
    L"sqlite2-dump --sqlite3 DB > dump.sql\n"
    L"    SQLite 3 用のスクリプトです:  sqlite3 new.db < dump.sql\n"
    L"    すべてのテーブル・行・値が SQLite 2 の返したとおりに戻ります。文字列は文字列のまま\n"
    L"    （'007'、'1.50'、' 12'）、NULL は NULL のまま、行は rowid と順序を保ちます。\n"
    L"    列の宣言型は保ちますが、SQLite 3 が列の値を変えてしまう場合（INTEGER・REAL・\n"
    L"    NUMERIC の列は '007' を 7 にします）はその列を TEXT と宣言し、エラー出力に列名を\n"
    L"    示します。インデックス・ビュー・トリガーはデータの後に続きます。SQLite 3 が受け\n"
    L"    付けないものは書かずに名前を示します。ビューとトリガーの中の名前が SQLite 3 の\n"
    L"    キーワード（to、add、current_date など）と同じ綴りなら二重引用符で囲み、SQLite 3 で\n"
    L"    名前が重なるトリガーは名前を変え、UTF-8 でない名前は UTF-8 でないバイトを \\xHH と\n"
    L"    書きます。SQLite 3 の上限より列の多いテーブルは書きません。どれもエラー出力に\n"
    L"    示します。壊れたファイルからも、残っている行をすべてそれぞれのテーブルに書き出し\n"
    L"    （場所のずれたページの行もキーの順に。削除されたテーブルの行は書きません）、失われた\n"
    L"    ものと、どのテーブルからも届かないページを一覧にして、最後にまとめをエラー出力に\n"
    L"    書きます。\n"
    L"\n"
    L"sqlite2-dump --sqlite2 DB NEW.db\n"
    L"    壊れたデータベースの修復したコピーです。新しい SQLite 2 のファイル（NEW.db は\n"
    L"    まだ無い名前）に、ファイルに残っているすべてのテーブルのすべての行を rowid と\n"
    L"    ともに書き込みます。インデックスは行から作り直し、読めるビュー・トリガーも\n"
    L"    写します。UNIQUE のインデックスに反する行は最初の行を残し、ほかの行の名前を\n"
    L"    示します。DB は変更しません。失われたものを一覧にし、最後にまとめをエラー出力に\n"
    L"    書きます。\n"
    L"\n"
    L"終了コード: すべて出力できたとき 0、ファイルを読めなかったときや失われたものが\n"
    L"あったとき 1、使い方の誤りは 2。\n";

int usage() {
    std::fputs(
        "usage: sqlite2-dump DB [TABLE...]\n       sqlite2-dump --sqlite3 DB\n       sqlite2-dump --sqlite2 DB NEW.db\n"
        "       sqlite2-dump --help\n",
        stderr);
    return 2;
}

// Messages and the help go out as the other tools' do (tools/common/ConsoleText.h): a console
// shows their characters, a redirected stream gets the bytes its reader expects.
void report(const std::string& line) { consoletext::writeUtf8Line(stderr, line); }

int help() {
    std::wstring text = kHelp;
    if (!text.empty() && text.back() == L'\n') text.pop_back();  // writeLine ends the line
    consoletext::writeLine(stdout, text);
    std::fflush(stdout);
    return 0;
}

// The command line, read: the mode and the positions of DB (and NEW) and the tables among the
// arguments.
struct Command {
    enum Mode { Plain, Sqlite3, Sqlite2 } mode = Plain;
    std::vector<size_t> names;  // DB first
};

bool parse(const std::vector<std::string>& args, Command* command) {
    bool options = true;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        if (options && a == "--") {
            options = false;
        } else if (options && (a == "--sqlite3" || a == "--sqlite2")) {
            if (command->mode != Command::Plain) return false;
            command->mode = a == "--sqlite3" ? Command::Sqlite3 : Command::Sqlite2;
        } else if (options && !a.empty() && a[0] == '-') {
            return false;
        } else {
            command->names.push_back(i);
        }
    }
    if (command->names.empty() || args[command->names[0]].empty()) return false;
    switch (command->mode) {
    case Command::Sqlite3: return command->names.size() == 1;
    case Command::Sqlite2: return command->names.size() == 2 && !args[command->names[1]].empty();
    default: return true;
    }
}

// args: UTF-8, without the program name; dbPath: in the encoding sqlite_open expects.
int run(const std::vector<std::string>& args, const Command& command, const std::string& dbPath) {
    if (command.mode == Command::Sqlite2)
        return dump::repairForSqlite2(dbPath, args[command.names[1]], report);
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    if (command.mode == Command::Sqlite3) return dump::dumpForSqlite3(dbPath, stdout, report);
    std::vector<std::string> tables;
    for (size_t i = 1; i < command.names.size(); i++) tables.push_back(args[command.names[i]]);
    return dump::dumpPlain(dbPath, tables, stdout, report);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) args.push_back(sqliteplus::toUtf8(argv[i]));
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "/?")) return help();
    Command command;
    if (!parse(args, &command)) return usage();
    // The script's lines end with LF alone and its values are the file's own bytes.
    _setmode(_fileno(stdout), _O_BINARY);
    return run(args, command, sqliteplus::toAnsi(argv[command.names[0] + 1]));
}
#else
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return help();
    Command command;
    if (!parse(args, &command)) return usage();
    return run(args, command, args[command.names[0]]);
}
#endif
