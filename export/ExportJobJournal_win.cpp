// The export journal and the recovery of interrupted exports; see ExportJobJournal.h.
#include "export/ExportJobJournal.h"

#include <vector>

#include "export/ExportFiles.h"
#include "export/ExportJob.h"
#include "platform/WideFormat.h"

namespace {

constexpr DWORD kMaxJournalBytes = 4096;

std::wstring hex8(DWORD value) {
    static const wchar_t kHex[] = L"0123456789abcdef";
    std::wstring out(8, L'0');
    for (int i = 7; i >= 0; --i, value >>= 4) out[i] = kHex[value & 0xF];
    return out;
}

bool isHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); }

// The id of a journal's name "~qvXXXXXXXX.job"; "" for any other name.
std::wstring journalId(const std::wstring& name) {
    const size_t prefix = wcslen(kExportTempPrefix);
    if (name.size() != prefix + 8 + 4 || name.compare(0, prefix, kExportTempPrefix) != 0 ||
        name.compare(prefix + 8, 4, L".job") != 0) {
        return std::wstring();
    }
    for (size_t i = prefix; i < prefix + 8; ++i) {
        if (!isHexDigit(name[i])) return std::wstring();
    }
    return name.substr(prefix, 8);
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A name of one entry of the desktop: never a path, never the desktop or its parent.
bool isPlainName(const std::wstring& name) {
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(L"\\/:") == std::wstring::npos;
}

// A real folder (not a link to one) at path.
bool isPlainFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::wstring journalText(const ExportJournal& journal) {
    return std::wstring(kJournalFirstLine) + L"\n" + journal.target + L"\n" + journal.aside + L"\n";
}

// Puts the journal on the disk: after a crash it must say what the renames were.
bool writeJournal(HANDLE file, const std::wstring& text) {
    const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    DWORD written = 0;
    return SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 &&
           WriteFile(file, text.data(), bytes, &written, nullptr) && written == bytes && SetEndOfFile(file) &&
           FlushFileBuffers(file);
}

// The lines of a journal that is no longer held open, or nothing: held by a running export, not
// ours, too long.
std::vector<std::wstring> readFinishedJournal(const std::wstring& path) {
    std::vector<std::wstring> lines;
    // Without FILE_SHARE_WRITE this fails while the export that wrote the journal still runs.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    std::wstring text(kMaxJournalBytes / sizeof(wchar_t), L'\0');
    DWORD read = 0;
    const BOOL ok = ReadFile(file, &text[0], kMaxJournalBytes, &read, nullptr);
    CloseHandle(file);
    if (!ok || read == kMaxJournalBytes) return lines;
    text.resize(read / sizeof(wchar_t));
    size_t start = 0;
    for (size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (lines.size() != 3 || lines[0] != kJournalFirstLine) lines.clear();
    return lines;
}

}  // namespace

std::wstring ExportJournal::tempFolder() const { return desktop + L"\\" + kExportTempPrefix + id + L".tmp"; }
std::wstring ExportJournal::journalPath() const { return desktop + L"\\" + kExportTempPrefix + id + L".job"; }

bool startJournal(ExportJournal& journal) {
    const DWORD seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (DWORD attempt = 0; attempt < 100; ++attempt) {
        journal.id = hex8(seed + attempt * 7919);
        // Shared for reading only: a second export must not take it for an interrupted one.
        journal.file = CreateFileW(journal.journalPath().c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (journal.file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return false;
        }
        // A folder of that name that is not ours (no journal named it) is left alone.
        if (writeJournal(journal.file, journalText(journal)) &&
            CreateDirectoryW(journal.tempFolder().c_str(), nullptr)) {
            SetFileAttributesW(journal.tempFolder().c_str(), FILE_ATTRIBUTE_HIDDEN);
            return true;
        }
        endJournal(journal);
    }
    return false;
}

bool updateJournal(const ExportJournal& journal) { return writeJournal(journal.file, journalText(journal)); }

void endJournal(ExportJournal& journal) {
    if (journal.file == INVALID_HANDLE_VALUE) return;
    CloseHandle(journal.file);
    journal.file = INVALID_HANDLE_VALUE;
    DeleteFileW(journal.journalPath().c_str());
}

void leaveJournal(ExportJournal& journal) {
    if (journal.file == INVALID_HANDLE_VALUE) return;
    writeJournal(journal.file, journalText(journal));
    CloseHandle(journal.file);
    journal.file = INVALID_HANDLE_VALUE;
}

bool discardTempFolder(const ExportJournal& journal) {
    const std::wstring folder = journal.tempFolder();
    // Only the one file this writer puts there; the folder itself is never walked.
    DeleteFileW((folder + L"\\" + journal.target + L".pssdb7x").c_str());
    if (RemoveDirectoryW(folder.c_str())) return true;
    if (GetLastError() != ERROR_DIR_NOT_EMPTY) return false;  // held: hidden until a later try
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    return true;
}

std::wstring freeNameBeside(const std::wstring& folder, const std::wstring& base,
                            const std::wstring& suffix) {
    for (int number = 1; number < 100; ++number) {
        std::wstring name = base + suffix;
        if (number > 1) name.insert(name.size() - 1, platform::formatWide(L" %d", number));
        if (!exists(folder + L"\\" + name)) return name;
    }
    return std::wstring();
}

void recoverInterruptedExports(const std::wstring& desktop) {
    std::vector<std::wstring> journals;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((desktop + L"\\" + kExportTempPrefix + L"????????.job").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            !journalId(entry.cFileName).empty()) {
            journals.push_back(entry.cFileName);
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);

    for (const std::wstring& name : journals) {
        ExportJournal journal;
        journal.desktop = desktop;
        journal.id = journalId(name);
        const std::vector<std::wstring> lines = readFinishedJournal(journal.journalPath());
        if (lines.empty()) continue;
        journal.target = lines[1];
        journal.aside = lines[2];
        if (!isPlainName(journal.target)) continue;
        if (!journal.aside.empty()) {
            if (!isPlainName(journal.aside) ||
                journal.aside.compare(0, journal.target.size(), journal.target) != 0)
                continue;
            // Cut off between the two renames: the earlier export goes back under its name. When
            // the new one had taken the name already, the earlier one stays visible beside it.
            const std::wstring target = desktop + L"\\" + journal.target;
            const std::wstring aside = desktop + L"\\" + journal.aside;
            if (isPlainFolder(aside) && !exists(target)) renameEntry(aside, target);
        }
        // A hidden folder another program still holds keeps its journal for the next try.
        if (isPlainFolder(journal.tempFolder()) && !discardTempFolder(journal)) continue;
        DeleteFileW(journal.journalPath().c_str());
    }
}
