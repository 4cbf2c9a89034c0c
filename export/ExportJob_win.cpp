// The export command's file work. The order is what keeps a user's previous export safe: the new
// document is complete, flushed to the disk and closed in a temporary folder on the same volume
// before the existing folder is removed, and a rename then gives it its final name. A failed read
// of the database or a full disk therefore never costs the previous export.
//
// Only the folder the user was asked about is ever replaced: a name such as MYIMPO~1 is also the
// 8.3 short name of some long-named folder, and a search for it finds that folder. The entry's
// own name must equal the target's name before anything is removed.
#include "export/ExportJob.h"

#include <windows.h>

#include "export/ExportFiles.h"
#include "model/FolderHierarchy.h"
#include "platform/WideFormat.h"

namespace {

// The root folder has no name; its export gets this one (the tree's label for it).
const wchar_t kRootFolderName[] = L"ルートフォルダ";
const wchar_t kNameOf[] = L"SELECT name FROM element_info WHERE eid = %d";
constexpr size_t kTempNameLength = 3 + 8 + 4;  // kExportTempPrefix, 8 hex digits, ".tmp"

ExportStatus statusOf(WriteFailure failure) {
    switch (failure) {
    case WriteFailure::DatabaseBusy: return ExportStatus::DatabaseBusy;
    case WriteFailure::DatabaseDamaged: return ExportStatus::DatabaseDamaged;
    case WriteFailure::DatabaseIoError: return ExportStatus::DatabaseIoError;
    case WriteFailure::OutOfMemory: return ExportStatus::OutOfMemory;
    case WriteFailure::DatabaseError: return ExportStatus::DatabaseError;
    case WriteFailure::TooManyBlocks: return ExportStatus::TooManyBlocks;
    case WriteFailure::None:
    case WriteFailure::CannotOpen:
    case WriteFailure::WriteFailed: break;
    }
    return ExportStatus::FileFailed;
}

// Windows compares file names without regard to case, by its own upper-case table.
bool sameFileName(const wchar_t* a, const std::wstring& b) {
    return CompareStringOrdinal(a, -1, b.c_str(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring hex8(DWORD value) {
    static const wchar_t kHex[] = L"0123456789abcdef";
    std::wstring out(8, L'0');
    for (int i = 7; i >= 0; --i, value >>= 4) out[i] = kHex[value & 0xF];
    return out;
}

// Creates a new, empty folder beside the target; its path, or "" when none could be made.
std::wstring makeTempFolder(const ExportTarget& target) {
    const DWORD seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (DWORD attempt = 0; attempt < 100; ++attempt) {
        std::wstring path =
            target.desktop + L"\\" + kExportTempPrefix + hex8(seed + attempt * 7919) + L".tmp";
        if (CreateDirectoryW(path.c_str(), nullptr)) return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return std::wstring();
    }
    return std::wstring();
}

// Makes sure the document is on the disk, not only in the system's cache, before the previous
// export is given up for it.
bool flushToDisk(const std::wstring& file) {
    HANDLE h =
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool flushed = FlushFileBuffers(h) != 0;
    return CloseHandle(h) && flushed;
}

}  // namespace

ExportStatus planExport(ConnectionRef& conn, int eid, const std::wstring& desktop, ExportTarget& target) {
    // Only -1 means that nothing is chosen; elements may have other negative ids.
    if (eid == -1) return ExportStatus::NothingChosen;
    target = ExportTarget();
    target.eid = eid;
    target.desktop = desktop;
    conn->clearFailure();
    if (eid == 0) {
        target.path = kRootFolderName;
    } else {
        // An id the database no longer knows has no path: its empty name must not turn into a
        // file on the desktop itself.
        std::wstring ownName;
        const bool named = getSqlString(conn, ownName, kNameOf, eid);
        if (named) target.path = elementPath(conn, eid);
        const sqliteplus::QueryFailure& read = conn->getFailure();
        if (read.failed) return statusOf(classifyReadFailure(read.code));
        if (!named) return ExportStatus::NoSuchElement;
    }
    target.folderName = target.path;
    prepareFolderName(target.folderName);
    target.folder = platform::formatWide(L"%s\\%s", desktop.c_str(), target.folderName.c_str());
    target.file = platform::formatWide(L"%s\\%s.pssdb7x", target.folder.c_str(), target.folderName.c_str());
    // The document is written in a temporary folder first: that path must fit as well.
    const size_t tempFile = desktop.size() + 1 + kTempNameLength + 1 + target.folderName.size() + 8;
    if (target.file.size() >= kExportPathCapacity || tempFile >= kExportPathCapacity)
        return ExportStatus::PathTooLong;
    return ExportStatus::Ready;
}

ExistingEntry findExisting(const ExportTarget& target, std::wstring* existingPath) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(target.folder.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return ExistingEntry::None;
    FindClose(search);
    if (existingPath) *existingPath = target.desktop + L"\\" + entry.cFileName;
    return sameFileName(entry.cFileName, target.folderName) ? ExistingEntry::SameName : ExistingEntry::Other;
}

ExportStatus writeExport(ConnectionRef& conn, const ExportTarget& target, bool replace) {
    const std::wstring temp = makeTempFolder(target);
    if (temp.empty()) return ExportStatus::FileFailed;
    // Everything before the removal can still give up without a trace.
    auto giveUp = [&temp](ExportStatus status) {
        removeDirectoryTree(temp.c_str(), 1);
        return status;
    };

    const std::wstring tempFile = temp + L"\\" + target.folderName + L".pssdb7x";
    {
        PssDbWriter writer(conn);
        if (!writer.writeFile(target.eid, tempFile)) return giveUp(statusOf(writer.getFailure()));
    }
    if (!flushToDisk(tempFile)) return giveUp(ExportStatus::FileFailed);

    if (replace) {
        // The user may have renamed or replaced the folder while the questions were open.
        switch (findExisting(target, nullptr)) {
        case ExistingEntry::None: break;
        case ExistingEntry::Other: return giveUp(ExportStatus::DifferentFolder);
        case ExistingEntry::SameName:
            if (removeDirectoryTree(target.folder.c_str(), 1) == 0) return giveUp(ExportStatus::RemoveFailed);
            break;
        }
    }
    // Fails when anything answers to the name now, so nothing is ever overwritten here.
    if (!MoveFileExW(temp.c_str(), target.folder.c_str(), 0)) return giveUp(ExportStatus::FileFailed);
    return ExportStatus::Done;
}
