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
// written. The document is written beside OUT under a temporary name and only then takes OUT's
// place, so a failure leaves an earlier OUT exactly as it was, and no temporary file.
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>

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

// A name in OUT's folder (so the final rename stays on one volume) that no other run uses.
std::wstring temporaryPathBeside(const std::wstring& outPath) {
#ifdef _WIN32
    const unsigned long id = GetCurrentProcessId();
#else
    const unsigned long id = static_cast<unsigned long>(getpid());
#endif
    std::filesystem::path out(outPath);
    std::wstring name = L"." + out.filename().wstring() + L"." + std::to_wstring(id) + L".tmp";
    return (out.parent_path() / name).wstring();
}

// Puts the finished document in OUT's place, replacing an earlier file of that name.
bool replaceFile(const std::wstring& from, const std::wstring& to) {
#ifdef _WIN32
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(sqliteplus::toUtf8(from).c_str(), sqliteplus::toUtf8(to).c_str()) == 0;
#endif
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

    // The writer leaves nothing behind when it fails; the temporary file is ours only after it
    // succeeded.
    const std::wstring temporary = temporaryPathBeside(outPath);
    PssDbWriter writer(conn);
    if (!writer.writeFile(eid, temporary)) {
        failExport(writer.getFailure(), writer.getFailureDetail(), outPath);
        return 1;
    }
    if (!replaceFile(temporary, outPath)) {
        std::filesystem::remove(std::filesystem::path(temporary), ec);
        failExport(WriteFailure::WriteFailed, std::string(), outPath);
        return 1;
    }
    return 0;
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
