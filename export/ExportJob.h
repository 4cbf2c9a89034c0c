// The export command's work apart from its questions and messages: which collection goes into
// which folder on the desktop, what already answers to that folder's name, and the writing, which
// puts the complete document in place before anything existing is touched. CExportDlg::OnOutput
// asks the questions and shows the messages around these plain functions. Windows only.
#pragma once

#include <string>

#include "export/PssDbWriter.h"

// The outcome of a step; the dialog has one message for each.
enum class ExportStatus {
    Ready,            // planExport: the target is known
    Done,             // writeExport: the new export is in place
    NothingChosen,    // the id is -1: no collection
    NoSuchElement,    // the id names no element of the database
    PathTooLong,      // the folder or file path would not fit the path limit
    DifferentFolder,  // another entry answers to the folder's name (through a short name)
    RemoveFailed,     // the existing folder could not be removed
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
// (NothingChosen, NoSuchElement, PathTooLong, or a failed read of the database). The root folder
// (0), which has no name, is exported as "ルートフォルダ", the folder tree's label for it.
ExportStatus planExport(ConnectionRef& conn, int eid, const std::wstring& desktop, ExportTarget& target);

// What answers to the target folder's path now.
enum class ExistingEntry {
    None,      // nothing
    SameName,  // an entry whose own name is N, as Windows compares names: the folder the user sees
    Other,     // an entry with another name, found through an alias such as its 8.3 short name
};
// existingPath, when not null, receives the path of the entry found, under its own name.
ExistingEntry findExisting(const ExportTarget& target, std::wstring* existingPath);

// Writes the document into a new temporary folder beside the target on the desktop, flushes it to
// the disk and closes it; only then removes the existing entry of the same name when replace is
// true (and it still is SameName), and gives the temporary folder the target's name. Done, or why
// not: every failure up to the removal leaves what was there untouched, and no failure leaves a
// temporary file or folder behind.
ExportStatus writeExport(ConnectionRef& conn, const ExportTarget& target, bool replace);

// The name of the temporary folders writeExport makes: this prefix, 8 hexadecimal digits, ".tmp".
inline const wchar_t kExportTempPrefix[] = L"~qv";
