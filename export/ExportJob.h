// The export command's work apart from its questions and messages: which collection goes into
// which folder on the desktop, what already answers to that folder's name, and the writing, which
// puts the complete document in place before anything existing is touched. CExportDlg::OnOutput
// asks the questions and shows the messages around these plain functions. Windows only.
#pragma once

#include <windows.h>

#include <string>

#include "export/PssDbWriter.h"

// The outcome of a step; the dialog has one message for each.
enum class ExportStatus {
    Ready,            // planExport: the target is known
    Done,             // writeExport: the new export is in place (an earlier one in the Recycle Bin)
    DoneOldKept,      // the new export is in place; the earlier one could not go to the Recycle
                      // Bin and stays beside it under a visible name (ExportPlaces::oldFolder)
    NewKept,          // the new export could not take the folder's name: the earlier folder is
                      // back (or kept, ExportPlaces::oldFolder), the new one beside it under
                      // "N (新しい出力)" (newFolder)
    NothingChosen,    // the id is -1: no collection
    NoSuchElement,    // the id names no element of the database
    NoCollections,    // the root of a database without P-Study System's tables (a first run's)
    PathTooLong,      // the folder or file path would not fit the path limit
    DifferentFolder,  // another entry answers to the folder's name (through a short name)
    FileInTheWay,     // a file has the folder's name: it is never replaced
    LinkInTheWay,     // a link (junction, symbolic link) has the folder's name: never replaced
    FolderHeld,       // the earlier folder could not be set aside because a program holds it (or
                      // a file in it): nothing was changed
    RemoveFailed,     // the earlier folder could not be set aside for another reason: nothing
                      // was changed
    FileFailed,       // the document could not be written or could not take its final name
    DatabaseBusy,     // the reasons a read of the database failed (WriteFailure)
    DatabaseDamaged,
    DatabaseIoError,
    OutOfMemory,
    DatabaseError,
    TooManyBlocks,
};

// Where an export goes. D is the desktop folder, N the collection's path made safe for a name.
struct ExportTarget {
    int eid = -1;
    std::wstring desktop;     // D
    std::wstring path;        // the collection's path as the database has it (for the question)
    std::wstring folderName;  // N
    std::wstring folder;      // D\N
    std::wstring file;        // D\N\N.pssdb7x
};

// Works out the target of exporting element eid into the folder desktop: Ready, or why not
// (NothingChosen, NoSuchElement, NoCollections, PathTooLong, or a failed read of the database).
// The root folder (0), which has no name, is exported under kRootFolderName, the folder tree's
// label for it (export/RootFolderName.h).
ExportStatus planExport(ConnectionRef& conn, int eid, const std::wstring& desktop, ExportTarget& target);

// What answers to the target folder's path now.
enum class ExistingEntry {
    None,      // nothing
    SameName,  // a folder whose own name is N, as Windows compares names: the one the user sees
    File,      // a file of that name
    Link,      // a link of that name (a junction or symbolic link, to a folder or a file)
    Other,     // an entry with another name, found through an alias such as its 8.3 short name
};
// existingPath, when not null, receives the path of the entry found, under its own name.
ExistingEntry findExisting(const ExportTarget& target, std::wstring* existingPath);

// Where writeExport left an export that is not in its usual place ("" when it is).
struct ExportPlaces {
    std::wstring oldFolder;  // the earlier export, kept under another name
    std::wstring newFolder;  // the new export, when it could not take the target's name
    bool newHeld = false;    // why not: another program held its folder (else the name was taken)
};

// Writes the document into a new hidden folder beside the target on the desktop, flushes it to
// the disk and closes it. Only then, when replace is true (and the entry still is SameName), the
// earlier folder is renamed aside, the new one renamed into place, and the earlier one sent to
// the Recycle Bin (owner owns any question the shell asks). At every moment the target's name
// holds a complete export, the old or the new, apart from the instant between two renames, and
// nothing reached through a link is ever touched. The new export never stays under a hidden
// name: when another program holds its folder for good, the document moves into a new folder
// "N (新しい出力)", and the emptied hidden folder, which cannot go while it is held, is left
// with a journal that says so, for the next start or export to remove.
// Done, or why not; places says where the exports are when not in their usual places.
ExportStatus writeExport(ConnectionRef& conn, const ExportTarget& target, bool replace,
                         ExportPlaces* places = nullptr, HWND owner = nullptr);

// Finishes what an export that was cut off (the process killed, the machine turned off) left in
// the folder desktop: its earlier export goes back under its name when the new one had not taken
// it, and its hidden folder and journal go. The same removes a hidden folder that an export had
// to leave because another program held it. Entries are recognised by the journal only that
// writer leaves, never by their names alone; the journals of exports still running are skipped,
// and a journal stays until its hidden folder is gone.
void recoverInterruptedExports(const std::wstring& desktop);

// The names of writeExport's hidden entries: this prefix, 8 hexadecimal digits, then ".tmp" for
// the folder the document is written in and ".job" for its journal.
inline const wchar_t kExportTempPrefix[] = L"~qv";
// The names an earlier export and a new one get when they cannot have the target's name: the
// target's name and one of these (then " (前回の出力 2)" and so on when that is taken too).
inline const wchar_t kOldExportSuffix[] = L" (前回の出力)";
inline const wchar_t kNewExportSuffix[] = L" (新しい出力)";
