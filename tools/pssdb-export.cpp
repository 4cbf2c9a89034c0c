// pssdb-export DB TARGET OUT: writes one element of a P-Study System database, with everything
// below it, as a pss-db document, through the same writer as the dialog. For batch exports and for
// checking the writer on any database, damaged ones included.
//
// TARGET is an element id when it is a decimal integer (0 is the root folder; an id is written
// exactly as the writer writes it, whether the database holds a row for it or not), and otherwise
// an element path such as A/B/C, looked up from the root folder.
//
// Exit status 0 when the whole document was written; otherwise 1, with one line on standard error
// that names the cause (lines of the database layer may come before it): a database that
// P-Study System keeps locked beyond the busy timeout, a damaged or unreadable database, a folder
// table whose folders are listed inside each other without end, or an output file that cannot be
// written. How OUT is written (beside it, then renamed; devices straight; read-only refused) is
// in export/OutputFile.h.
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>

#include "export/OutputFile.h"
#include "export/PssDbWriter.h"
#include "model/FolderHierarchy.h"
#include "model/StudyDatabase.h"
#include "platform/TextConvert.h"

namespace {

// Messages carry the user's own names; they are printed in the console's character set. detail,
// the database's own text for a failed read, is already in it.
void fail(const std::wstring& message, const std::string& detail = std::string()) {
#ifdef _WIN32
    std::string text = sqliteplus::toAnsi(L"pssdb-export: " + message);
#else
    std::string text = sqliteplus::toUtf8(L"pssdb-export: " + message);
#endif
    if (!detail.empty()) text += " (" + detail + ")";
    std::fprintf(stderr, "%s\n", text.c_str());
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
            L"the folder table lists folders inside each other so often that the document would have no "
            L"end; nothing written");
        break;
    case WriteFailure::None:
    case WriteFailure::CannotOpen:
    case WriteFailure::WriteFailed: fail(L"cannot write the file \"" + outPath + L"\""); break;
    }
}

// TARGET is an id when it is an optional "-" and decimal digits; anything else (a "+", spaces,
// other characters) makes it a path. Digits beyond the 32-bit range are refused rather than
// wrapped, so a mistyped id never exports some other element.
enum class IdParse { Id, NotANumber, OutOfRange };
IdParse parseElementId(const std::wstring& text, int& out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == L'-') {
        negative = true;
        ++i;
    }
    if (i == text.size()) return IdParse::NotANumber;
    long long value = 0;
    bool tooLarge = false;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return IdParse::NotANumber;
        if (!tooLarge) {
            value = value * 10 + (text[i] - L'0');
            if (value > 2147483648LL) tooLarge = true;
        }
    }
    if (negative) value = -value;
    if (tooLarge || value > 2147483647LL || value < -2147483647LL - 1) return IdParse::OutOfRange;
    out = static_cast<int>(value);
    return IdParse::Id;
}

int run(const std::wstring& dbPath, const std::wstring& target, const std::wstring& outPath) {
    StudyDatabase database;
    if (!database.open(dbPath.c_str())) {
        fail(L"cannot open the database \"" + dbPath + L"\"");
        return 1;
    }
    ConnectionRef conn = database.createConnection();

    int eid = -1;
    switch (parseElementId(target, eid)) {
    case IdParse::Id: break;
    case IdParse::OutOfRange: fail(L"element id \"" + target + L"\" is outside the 32-bit range"); return 1;
    case IdParse::NotANumber:
        // Elements may have negative ids; only -1 means that the path names none.
        conn->clearFailure();
        eid = resolvePath(conn, 0, target);
        if (eid == -1) {
            const sqliteplus::QueryFailure& read = conn->getFailure();
            if (read.failed) {
                failExport(classifyReadFailure(read.code), read.message, outPath);
            } else {
                fail(L"no element at the path \"" + target + L"\"");
            }
            return 1;
        }
        break;
    }

    // Opening the output truncates it: never let a slip of the arguments destroy the database.
    std::error_code ec;
    if (std::filesystem::equivalent(std::filesystem::path(outPath), std::filesystem::path(dbPath), ec)) {
        fail(L"the output file \"" + outPath + L"\" is the database itself");
        return 1;
    }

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

int usage() {
    std::fprintf(stderr, "pssdb-export: usage: pssdb-export DB TARGET OUT (TARGET: element id or path)\n");
    return 1;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    std::setlocale(LC_ALL, "");
    if (argc != 4) return usage();
    return run(argv[1], argv[2], argv[3]);
}
#else
int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    if (argc != 4) return usage();
    // Arguments arrive as UTF-8 here, the encoding of the file system's names.
    return run(sqliteplus::fromUtf8(argv[1]), sqliteplus::fromUtf8(argv[2]), sqliteplus::fromUtf8(argv[3]));
}
#endif
