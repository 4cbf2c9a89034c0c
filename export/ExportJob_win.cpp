// The export command's file work. The order is what keeps a user's previous export safe: the new
// document is complete, flushed to the disk and closed in a hidden folder on the same volume
// before the existing folder is touched at all. Then two renames, each of one entry and never of
// its contents, swap the folders: the earlier one aside under a visible name, the new one into
// place. Only after that does the earlier one go, into the Recycle Bin, from where the user can
// restore it. A failed read of the database, a full disk, a folder held by another program or a
// process killed half-way therefore never costs an export: the target's name holds the earlier
// or the new one, and a journal beside the hidden folder lets the next export finish what a
// killed one left (ExportJobJournal.h).
//
// Nothing is ever deleted by walking a folder. On Wine a Unix symbolic link to a file looks like
// a plain file and one to a folder like a folder; a walk would delete through them, and even a
// rename or the Recycle Bin moves the folder a link points to. So an existing entry that is a
// link is never set aside, and only whole folders are moved.
//
// Only the folder the user was asked about is ever replaced: a name such as MYIMPO~1 is also the
// 8.3 short name of some long-named folder, and a search for it finds that folder. The entry's
// own name must equal the target's name before anything is removed.
#include "export/ExportJob.h"

#include <windows.h>

#include <vector>

#include "export/ExportFiles.h"
#include "export/ExportJobJournal.h"
#include "export/FolderName.h"
#include "export/RootFolderName.h"
#include "model/FolderHierarchy.h"
#include "platform/WideFormat.h"

namespace {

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

// Makes sure the document is on the disk, not only in the system's cache, before the previous
// export is given up for it. A virus scanner or an indexer opens a new file the moment it is
// closed: sharing everything, the flush goes through beside such a reader.
bool flushToDisk(const std::wstring& file) {
    HANDLE h =
        CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool flushed = FlushFileBuffers(h) != 0;
    return CloseHandle(h) && flushed;
}

// The longest name beside the target that an export may use: " (前回の出力 99)".
size_t longestSideName(const std::wstring& folderName) {
    return folderName.size() + wcslen(kOldExportSuffix) + 3;
}

// Gives the new export, complete in the hidden folder, a readable name beside the target:
// "N (新しい出力)" (or the next free one). A folder that another program holds cannot be renamed,
// but the document in it can move: it goes into a new folder of that name, and the emptied
// hidden folder stays with its journal until it can go (recoverInterruptedExports). Ends the
// journal one way or the other. The new export's folder; the hidden one only when nothing else
// could be made, and then it is shown and no journal points at it, so nothing removes it.
std::wstring keepNewExport(ExportJournal& journal, const ExportTarget& target, bool held) {
    const std::wstring temp = journal.tempFolder();
    const std::wstring kept = freeNameBeside(target.desktop, target.folderName, kNewExportSuffix);
    if (!kept.empty()) {
        const std::wstring keptPath = target.desktop + L"\\" + kept;
        if (!held && renameEntry(temp, keptPath)) {
            SetFileAttributesW(keptPath.c_str(), FILE_ATTRIBUTE_NORMAL);
            endJournal(journal);
            return keptPath;
        }
        const std::wstring document = L"\\" + target.folderName + L".pssdb7x";
        if (CreateDirectoryW(keptPath.c_str(), nullptr)) {
            if (renameEntry(temp + document, keptPath + document)) {
                if (RemoveDirectoryW(temp.c_str())) {
                    endJournal(journal);
                } else {
                    leaveJournal(journal);
                }
                return keptPath;
            }
            RemoveDirectoryW(keptPath.c_str());
        }
    }
    SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    endJournal(journal);
    return temp;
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
        // A database without P-Study System's tables (the empty file of a first run) has nothing
        // to export: the user hears so before any question, rather than after both.
        std::vector<int> topLevel;
        if (!getChildIds(conn, topLevel, 0)) {
            const sqliteplus::QueryFailure& read = conn->getFailure();
            // The statement cannot run on this database at all: there is no such table.
            if (read.code == SQLITE_ERROR) return ExportStatus::NoCollections;
            return statusOf(classifyReadFailure(read.code));
        }
        target.path = kRootFolderName;
    } else {
        // An id the database no longer knows has no path: its empty name must not turn into a
        // file on the desktop itself.
        std::wstring ownName;
        const bool named = getElementName(conn, ownName, eid);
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
    const size_t sideFolder = desktop.size() + 1 + longestSideName(target.folderName);
    if (target.file.size() >= kExportPathCapacity || tempFile >= kExportPathCapacity ||
        sideFolder >= kExportPathCapacity) {
        return ExportStatus::PathTooLong;
    }
    return ExportStatus::Ready;
}

ExistingEntry findExisting(const ExportTarget& target, std::wstring* existingPath) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(target.folder.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return ExistingEntry::None;
    FindClose(search);
    if (existingPath) *existingPath = target.desktop + L"\\" + entry.cFileName;
    if (!sameFileName(entry.cFileName, target.folderName)) return ExistingEntry::Other;
    // Only a real folder can be set aside. A link (a junction, or a Unix link under Wine, where a
    // rename would move the folder it points to) and a file are never replaced.
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || isLinkEntry(target.folder))
        return ExistingEntry::Link;
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return ExistingEntry::File;
    return ExistingEntry::SameName;
}

ExportStatus writeExport(ConnectionRef& conn, const ExportTarget& target, bool replace, ExportPlaces* places,
                         HWND owner) {
    ExportPlaces unused;
    if (!places) places = &unused;
    *places = ExportPlaces();
    recoverInterruptedExports(target.desktop);

    ExportJournal journal;
    journal.desktop = target.desktop;
    journal.target = target.folderName;
    if (!startJournal(journal)) return ExportStatus::FileFailed;
    const std::wstring temp = journal.tempFolder();
    // Everything before the first rename can still give up without a trace (a hidden folder that
    // another program holds goes later, by its journal).
    auto giveUp = [&journal](ExportStatus status) {
        if (discardTempFolder(journal)) {
            endJournal(journal);
        } else {
            leaveJournal(journal);
        }
        return status;
    };

    const std::wstring tempFile = temp + L"\\" + target.folderName + L".pssdb7x";
    {
        PssDbWriter writer(conn);
        if (!writer.writeFile(target.eid, tempFile)) return giveUp(statusOf(writer.getFailure()));
    }
    if (!flushToDisk(tempFile)) return giveUp(ExportStatus::FileFailed);

    std::wstring aside;  // the earlier export's path while it is set aside
    if (replace) {
        // The user may have renamed or replaced the folder while the questions were open.
        switch (findExisting(target, nullptr)) {
        case ExistingEntry::None: break;
        case ExistingEntry::Other: return giveUp(ExportStatus::DifferentFolder);
        case ExistingEntry::File: return giveUp(ExportStatus::FileInTheWay);
        case ExistingEntry::Link: return giveUp(ExportStatus::LinkInTheWay);
        case ExistingEntry::SameName: {
            journal.aside = freeNameBeside(target.desktop, target.folderName, kOldExportSuffix);
            if (journal.aside.empty() || !updateJournal(journal)) return giveUp(ExportStatus::RemoveFailed);
            aside = target.desktop + L"\\" + journal.aside;
            bool held = false;
            if (!renameEntry(target.folder, aside, &held)) {
                journal.aside.clear();
                return giveUp(held ? ExportStatus::FolderHeld : ExportStatus::RemoveFailed);
            }
            break;
        }
        }
    }

    SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);  // shown from the moment it has the name
    bool held = false;
    if (renameEntry(temp, target.folder, &held)) {
        endJournal(journal);
        if (!aside.empty() && !sendToRecycleBin(aside, owner)) {
            places->oldFolder = aside;
            return ExportStatus::DoneOldKept;
        }
        return ExportStatus::Done;
    }
    // Something holds the new folder, or took the name meanwhile: the earlier export goes back,
    // and the new one is kept beside it under a name that says what it is.
    SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_HIDDEN);
    if (!aside.empty()) places->oldFolder = renameEntry(aside, target.folder) ? target.folder : aside;
    // Whatever became of it, the earlier export is under a visible name now: no later recovery
    // is to move it.
    journal.aside.clear();
    updateJournal(journal);
    places->newHeld = held;
    places->newFolder = keepNewExport(journal, target, held);
    return ExportStatus::NewKept;
}
