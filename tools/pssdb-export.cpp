// pssdb-export DB TARGET OUT: writes one element of a P-Study System database, with everything
// below it, as a pss-db document, through the same writer as the dialog. For batch exports and for
// checking the writer on any database, damaged ones included.
// pssdb-export --rescue DB TARGET OUT: the same document from a damaged database, written from a
// repaired copy of it, with an account of what was lost.
// pssdb-export --list DB: lists the folders and collections, one a line, so that a batch can pick
// the ids it exports.
//
// TARGET is an element id when it is a decimal integer (0 is the root folder; any other id must
// be named by a row: of element_info, of folder as element or as folder, or of section), and
// otherwise an element path such as A/B/C, looked up from the root folder. A backslash makes the
// character after it part of a name: "\/" is a "/" inside a name and "\\" a backslash. The list
// writes each element's path in that form, or its id where the path would not find it again.
//
// Exit status 0 when the whole document (or list) was written; otherwise 1, with one line on
// standard error that names the cause; lines of the database layer may come before it, never after
// it. Causes: an id or path that names no element, a database that P-Study System keeps locked
// beyond the busy timeout, a damaged or unreadable database, a folder table whose folders are
// listed inside each other so often that the document would pass the walk budget, OUT naming the
// database or its journal, a read-only OUT, or an output file that cannot be written.
// How OUT is written (beside it, then renamed, so a failure leaves an earlier OUT as it was;
// devices straight; read-only refused) is in export/OutputFile.h.

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "export/OutputFile.h"
#include "export/PssDbWriter.h"
#include "export/RescueExport.h"
#include "model/ElementList.h"
#include "model/FolderHierarchy.h"
#include "model/StudyDatabase.h"
#include "platform/Diagnostics.h"
#include "platform/TextConvert.h"
#include "tools/common/ConsoleText.h"
#include "tools/common/TargetNotation.h"

namespace {

// The tool's own line, always the last one it prints. Messages carry the user's own names, so
// they go out as the console shows them (tools/common/ConsoleText.h). detail is the database's
// own text for a failed read.
void fail(const std::wstring& message, const std::string& detail = std::string()) {
    std::wstring line = L"pssdb-export: " + message;
    if (!detail.empty()) line += L" (" + consoletext::fromSystemText(detail) + L")";
    consoletext::writeLine(stderr, line);
}

// The one line for a document that was not written.
void failExport(WriteFailure why, const std::string& detail, const std::wstring& outPath) {
    switch (why) {
    case WriteFailure::DatabaseBusy:
        fail(
            L"the database is locked: another program (P-Study System) is writing to it; try again in a "
            L"moment");
        break;
    case WriteFailure::DatabaseDamaged: fail(L"the database file is damaged; nothing written", detail); break;
    case WriteFailure::DatabaseIoError:
        fail(L"reading the database file failed; nothing written", detail);
        break;
    case WriteFailure::OutOfMemory: fail(L"out of memory while reading the database; nothing written"); break;
    case WriteFailure::DatabaseError: fail(L"reading the database failed; nothing written", detail); break;
    case WriteFailure::TooManyBlocks:
        fail(
            L"the folder table lists folders inside each other so often that the document would be too "
            L"large to write; nothing written");
        break;
    case WriteFailure::None:
    case WriteFailure::CannotOpen:
    case WriteFailure::WriteFailed: fail(L"cannot write the file \"" + outPath + L"\""); break;
    }
}

// The database layer's lines (narrow text of the system) go out as the tool's own do, so that a
// Japanese path reads the same in every line, in a console and redirected alike.
void writeDiagnostic(const std::string& line) {
    consoletext::writeLine(stderr, consoletext::fromSystemText(line));
}

std::filesystem::path fileSystemPath(const std::wstring& path) {
#ifdef _WIN32
    return std::filesystem::path(path);
#else
    return std::filesystem::path(sqliteplus::toUtf8(path));  // the arguments' own encoding
#endif
}

// Opens DB; false, after the tool's line saying why, when it does not open. undone is what the
// failure leaves undone ("nothing written").
bool openDatabase(StudyDatabase& database, const std::wstring& dbPath, const wchar_t* undone) {
    if (database.open(dbPath.c_str())) return true;
    const std::filesystem::path path = fileSystemPath(dbPath);
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    const std::wstring quoted = L"\"" + dbPath + L"\"";
    if (!std::filesystem::exists(status)) {
        fail(L"cannot open the database " + quoted + L": there is no such file; check the path; " + undone);
    } else if (std::filesystem::is_directory(status)) {
        fail(L"cannot open the database " + quoted + L": it is a folder, not a database file; " + undone);
#ifdef _WIN32
    } else if (std::FILE* readable = _wfopen(dbPath.c_str(), L"rb")) {
#else
    } else if (std::FILE* readable = std::fopen(path.c_str(), "rb")) {
#endif
        std::fclose(readable);
        fail(L"the file " + quoted +
             L" is not a readable database: it is damaged, or not a P-Study System database; " + undone);
    } else {
        fail(L"cannot open the database " + quoted + L": the file cannot be read; " + undone);
    }
    return false;
}

// True when two paths name one file, also when neither exists yet (a journal that is not there).
bool sameFile(const std::wstring& a, const std::wstring& b) {
    std::error_code ec;
    const std::filesystem::path pa = fileSystemPath(a), pb = fileSystemPath(b);
    if (std::filesystem::equivalent(pa, pb, ec)) return true;
    const std::wstring ca = std::filesystem::weakly_canonical(pa, ec).wstring();
    if (ec) return false;
    const std::wstring cb = std::filesystem::weakly_canonical(pb, ec).wstring();
    if (ec) return false;
#ifdef _WIN32
    return _wcsicmp(ca.c_str(), cb.c_str()) == 0;  // Windows' names ignore case
#else
    return ca == cb;
#endif
}

// The one line for a read that failed while TARGET was looked up or the tree was listed.
void failRead(ConnectionRef& conn) {
    const sqliteplus::QueryFailure& read = conn->getFailure();
    failExport(classifyReadFailure(read.code), read.message, std::wstring());
}

// A lookup that found nothing: a read that failed on the way is named as the cause instead.
void failLookup(ConnectionRef& conn, const std::wstring& notFound) {
    if (conn->getFailure().failed) {
        failRead(conn);
    } else {
        fail(notFound);
    }
}

// Sets eid to the element that TARGET names. False, after the tool's line, when it names none or
// the database could not be read.
bool findTarget(ConnectionRef& conn, const std::wstring& target, int& eid,
                const std::wstring& where = std::wstring()) {
    conn->clearFailure();
    switch (targetnotation::parseElementId(target, eid)) {
    case targetnotation::IdParse::Id:
        // The writer would write any id, even one that nothing names, as an empty element: a
        // mistyped id must not pass as an export: an id that no row names (idNamesData) is a slip
        // of the arguments, not an empty element. An id with data but without element_info row
        // (a collection's questions, a folder's children) is written as the writer writes it.
        if (eid == 0 || idNamesData(conn, eid)) return true;
        failLookup(conn, L"no element with the id " + target + where);
        return false;
    case targetnotation::IdParse::OutOfRange:
        fail(L"element id \"" + target + L"\" is outside the 32-bit range");
        return false;
    case targetnotation::IdParse::NotANumber: break;
    }
    // One lookup per name, from the root folder down. Elements may have negative ids; only -1
    // means that a folder holds no element of that name.
    eid = resolveNames(conn, 0, targetnotation::splitPath(target), true);
    if (eid != -1) return true;
    if (failedAsTooLong(conn)) {
        fail(L"the path \"" + target +
             L"\" is too long to look up: a name in it does not fit in the lookup's statement; give the "
             L"element's id instead (--list shows it)");
        return false;
    }
    failLookup(conn, L"no element at the path \"" + target + L"\"" + where);
    return false;
}

// True, after the tool's line, when OUT names the database file itself or its journal. Opening
// the output truncates it: a slip of the arguments must never destroy the database. A file at the
// journal's name is a hot journal to every reader of the database, ours and P-Study System's
// library alike: they would take the document for the database's pages.
bool isTheDatabase(const std::wstring& outPath, const std::wstring& dbPath) {
    if (sameFile(outPath, dbPath)) {
        fail(L"the output file \"" + outPath + L"\" is the database itself; nothing written");
        return true;
    }
    if (sameFile(outPath, dbPath + L"-journal")) {
        fail(L"the output file \"" + outPath + L"\" is the name of the database's journal; nothing written");
        return true;
    }
    return false;
}

int writeDocument(ConnectionRef& conn, int eid, const std::wstring& outPath);

int run(const std::wstring& dbPath, const std::wstring& target, const std::wstring& outPath) {
    StudyDatabase database;
    if (!openDatabase(database, dbPath, L"nothing written")) return 1;
    ConnectionRef conn = database.createConnection();

    int eid = -1;
    if (!findTarget(conn, target, eid)) return 1;

    // Opening the output truncates it: never let a slip of the arguments destroy the database.
    if (isTheDatabase(outPath, dbPath)) return 1;
    return writeDocument(conn, eid, outPath);
}

// pssdb-export --rescue DB TARGET OUT: the same document, written from a repaired copy of a
// damaged DB (export/RescueExport.h), and an account of what could not be read. Exit status 1
// when anything was lost.
int rescue(const std::wstring& dbPath, const std::wstring& target, const std::wstring& outPath) {
    if (isTheDatabase(outPath, dbPath)) return 1;
    RescueCopy copy;
    bool made = copy.make(dbPath);
    for (const std::string& line : copy.lines()) consoletext::writeUtf8Line(stderr, "pssdb-export: " + line);
    if (!made) {
        fail(L"the repaired copy could not be made; nothing written");
        return 1;
    }
    StudyDatabase database;
    if (!database.open(copy.path().c_str())) {
        fail(L"cannot open the repaired copy \"" + copy.path() + L"\"");
        return 1;
    }
    ConnectionRef conn = database.createConnection();
    int eid = -1;
    if (!findTarget(conn, target, eid,
                    L" in what could be read of the damaged database (it was lost); nothing written"))
        return 1;
    int status = writeDocument(conn, eid, outPath);
    if (status != 0) return status;
    RescueTally tally;
    if (!tallyRescue(conn, eid, copy.summary(), &tally)) {
        failRead(conn);
        return 1;
    }
    consoletext::writeLine(stderr, L"pssdb-export: " + std::to_wstring(tally.questions) +
                                       L" questions written from what could be read of the database");
    if (tally.hitCount > 0) {
        std::wstring paths;
        for (const std::wstring& path : tally.hitPaths) paths += (paths.empty() ? L"" : L", ") + path;
        if (tally.hitCount > int64_t(tally.hitPaths.size()))
            paths += L" and " + std::to_wstring(tally.hitCount - int64_t(tally.hitPaths.size())) + L" more";
        consoletext::writeLine(stderr, L"pssdb-export: " + std::to_wstring(tally.questionsWithoutRow) +
                                           L" of them lost their text, in " +
                                           std::to_wstring(tally.hitCount) + L" collections: " + paths);
    }
    if (tally.lostWhole > 0) {
        consoletext::writeLine(stderr, L"pssdb-export: " + std::to_wstring(tally.lostWhole) +
                                           L" folders or collections were lost whole");
    }
    const std::string summary = sqlite2::repairSummaryLine(copy.summary());
    if (!copy.summary().lostAnything()) {
        consoletext::writeUtf8Line(stderr, "pssdb-export: the database read whole (" + summary + ")");
        return 0;
    }
    consoletext::writeUtf8Line(
        stderr, "pssdb-export: the database is damaged; written what could be read (" + summary + ")");
    return 1;
}

int writeDocument(ConnectionRef& conn, int eid, const std::wstring& outPath) {
    PssDbWriter writer(conn);
    switch (writeOutputFile(outPath, [&](const std::wstring& path) { return writer.writeFile(eid, path); })) {
    case OutputResult::Written: return 0;
    case OutputResult::ReadOnly:
        fail(L"the output file \"" + outPath + L"\" is read-only; nothing written");
        break;
    case OutputResult::WriteFailed:
        failExport(writer.getFailure(), writer.getFailureDetail(), outPath);
        break;
    case OutputResult::ReplaceFailed: failExport(WriteFailure::WriteFailed, std::string(), outPath); break;
    }
    return 1;
}

// pssdb-export --list DB: one line per element, its fields separated by tabs, so that cmd's
// `for /f` reads them as tokens: id, kind, number of questions, path (last, since it may hold
// spaces). The list is printed only once it is whole: a failure prints nothing but the tool's line.
int list(const std::wstring& dbPath) {
    StudyDatabase database;
    if (!openDatabase(database, dbPath, L"nothing listed")) return 1;
    ConnectionRef conn = database.createConnection();
    conn->clearFailure();
    std::vector<ListedElement> elements;
    ListResult result = ListResult::Complete;
    try {
        result = listElements(conn, targetnotation::listNaming(), elements);
    } catch (const std::bad_alloc&) {
        failExport(WriteFailure::OutOfMemory, std::string(), std::wstring());
        return 1;
    }
    switch (result) {
    case ListResult::Complete: break;
    case ListResult::ReadFailed: failRead(conn); return 1;
    case ListResult::TooManyElements:
        fail(
            L"the folder table lists folders inside each other so often that the list would be too long; "
            L"nothing listed");
        return 1;
    }
    for (const ListedElement& e : elements) {
        consoletext::writeLine(stdout, std::to_wstring(e.eid) +
                                           (e.folder ? L"\tfolder\t" : L"\tcollection\t") +
                                           std::to_wstring(e.questions) + L"\t" + e.target);
    }
    std::fflush(stdout);
    return 0;
}

const wchar_t kHelp[] =
    L"pssdb-export DB TARGET OUT\n"
    L"  Writes the folder or collection TARGET of the P-Study System database DB, with everything\n"
    L"  below it, as a pss-db document to the file OUT. An existing OUT is replaced only once the\n"
    L"  document is complete. Nothing is printed when it succeeds; a folder that holds itself\n"
    L"  is written once and named in a line on standard error, and the exit status is still 0.\n"
    L"  TARGET is an element id (digits, as --list shows them; 0 is the whole database) or the\n"
    L"  path of names from the top folder down, separated by \"/\", such as \"語学/英語/英単語 基本\".\n"
    L"  Inside a name write \\/ for a \"/\" and \\\\ for a \"\\\"; a top-level name of digits\n"
    L"  is written with a \\ in front.\n"
    L"pssdb-export --list DB\n"
    L"  Lists every folder and collection, one a line: id, kind (folder or collection), number of\n"
    L"  questions (for a folder, those of every collection below it) and TARGET, separated by tabs.\n"
    L"  TARGET is the element's path, or its id where the path would not name it again (the root\n"
    L"  folder, a name with a line break, no name, a name that another element of the folder\n"
    L"  matches first, a path too long to look up): passed back, every TARGET names its element.\n"
    L"  Each folder is followed by what it holds, "
#ifdef _WIN32
    L"its elements sorted as the selection dialog's tree sorts them.\n"
#else
    L"its elements in the database's order of names\n"
    L"  (by character code; the dialog on Windows sorts its tree as Windows sorts names).\n"
#endif
    L"pssdb-export --rescue DB TARGET OUT\n"
    L"  The same for a damaged database: writes everything of TARGET that can still be read. DB is\n"
    L"  never changed: a repaired copy is made in a temporary folder of its own, TARGET is written\n"
    L"  from it and the copy is removed. Standard error lists what was lost, the number of\n"
    L"  questions written and the collections that lost questions. Exit status 1 when anything\n"
    L"  was lost. To keep a repaired copy, use sqlite2-dump --sqlite2 DB NEW.db.\n"
    L"pssdb-export --help\n"
    L"  Shows this text.\n"
    L"Exit status: 0 when done; 1 on failure, with a line \"pssdb-export: ...\" naming the cause as\n"
    L"the last line on standard error.\n"
    L"\n"
    L"pssdb-export データベース 対象 出力ファイル\n"
    L"  データベースのフォルダまたは問題集（対象）を、その下にあるものすべてと一緒に pss-db 形式で\n"
    L"  出力ファイルに書き出します。同じ名前のファイルがあるときは、書き出しが最後まで終わって\n"
    L"  から置き換えます。成功したときは何も表示しません。自分自身を含むフォルダは 1 回だけ書き、\n"
    L"  そのことをエラー出力に 1 行表示します（終了コードは 0 のままです）。\n"
    L"  対象は要素の番号（--list に表示される数字。0 はデータベース全体）か、いちばん上のフォルダ\n"
    L"  からの名前を「/」でつないだ場所（例：\"語学/英語/英単語 基本\"）です。名前の中の「/」は\n"
    L"  「\\/」、「\\」は「\\\\」と書きます。数字だけの名前がいちばん上にあるときは前に「\\」を付けます。\n"
    L"pssdb-export --list データベース\n"
    L"  フォルダと問題集を 1 行に 1 つずつ表示します。番号、種類（folder か collection）、問題数\n"
    L"  （フォルダはその下の問題集すべての合計）、対象をタブで区切って並べます。対象は場所ですが、\n"
    L"  場所ではその要素を指せないとき（ルートフォルダ、改行を含む名前、名前がない、同じフォルダに\n"
    L"  先に見つかる同じ名前がある、場所が長すぎて探せない）は番号です。どの行の対象も、そのまま\n"
    L"  書き出しの対象に渡せばその要素を指します。フォルダの後にはその中身が続きます。中身の順は、\n"
#ifdef _WIN32
    L"  選択ダイアログのツリーと同じです。\n"
#else
    L"  データベースの名前の順（文字コード順）です（Windows ではダイアログのツリーと同じ順です）。\n"
#endif
    L"pssdb-export --rescue データベース 対象 出力ファイル\n"
    L"  壊れたデータベースから、対象のうちまだ読めるものをすべて書き出します。データベースは\n"
    L"  変更しません。修復したコピーを専用の一時フォルダに作ってそこから書き出し、コピーは消します。\n"
    L"  エラー出力に、失われたもの、書き出した問題の数、問題を失った問題集を表示します。何か\n"
    L"  失われたときの終了コードは 1 です。修復したコピーを残すには sqlite2-dump --sqlite2 を使います。\n"
    L"pssdb-export --help\n"
    L"  この説明を表示します。\n"
    L"終了コード: 成功は 0。失敗は 1 で、エラー出力の最後の行「pssdb-export: …」が理由を示します。";

int help() {
    consoletext::writeLine(stdout, kHelp);
    std::fflush(stdout);
    return 0;
}

int usage() {
    fail(
        L"usage: pssdb-export DB TARGET OUT, pssdb-export --rescue DB TARGET OUT, or pssdb-export --list DB "
        L"(--help explains them)");
    return 1;
}

int runArguments(const std::vector<std::wstring>& args) {
    if (args.size() == 1 && (args[0] == L"--help" || args[0] == L"-h" || args[0] == L"/?")) return help();
    if (args.size() == 2 && args[0] == L"--list") return list(args[1]);
    if (args.size() == 4 && args[0] == L"--rescue") return rescue(args[1], args[2], args[3]);
    if (args.size() != 3) return usage();
    return run(args[0], args[1], args[2]);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    std::setlocale(LC_ALL, "");
    platform::setDiagnosticSink(writeDiagnostic);
    return runArguments(std::vector<std::wstring>(argv + 1, argv + argc));
}
#else
int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    platform::setDiagnosticSink(writeDiagnostic);
    // Arguments arrive as UTF-8 here, the encoding of the file system's names.
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i) args.push_back(sqliteplus::fromUtf8(argv[i]));
    return runArguments(args);
}
#endif
