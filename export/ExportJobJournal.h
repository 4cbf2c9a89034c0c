// The journal of a running export: a small hidden file beside the hidden folder the document is
// written in, holding the names the export works with. It is the marker that tells an
// interrupted export's leftovers from a user's folder that merely looks like one: only this
// writer makes such a file, with this first line. The running export keeps it open without
// sharing deletion, so another export that finds it knows it is still running and leaves it.
//
//   ~qvXXXXXXXX.job   the journal (UTF-16): the first line below, the target's name N, and the
//                     name the earlier export is set aside under ("" until it is)
//   ~qvXXXXXXXX.tmp   the hidden folder of the new document, N.pssdb7x
//
// Windows only; used by ExportJob_win.cpp.
#pragma once

#include <windows.h>

#include <string>

inline const wchar_t kJournalFirstLine[] = L"Quorvane export journal 1";

struct ExportJournal {
    std::wstring desktop;
    std::wstring id;      // the 8 hexadecimal digits both names share
    std::wstring target;  // N
    std::wstring aside;   // the earlier export's name while it is set aside
    HANDLE file = INVALID_HANDLE_VALUE;

    std::wstring tempFolder() const;   // D\~qvXXXXXXXX.tmp
    std::wstring journalPath() const;  // D\~qvXXXXXXXX.job
};

// Makes a new journal and its hidden, empty folder in journal.desktop for journal.target, with a
// fresh id; false when none could be made (the desktop cannot be written).
bool startJournal(ExportJournal& journal);
// Writes journal.aside into the journal before the earlier export is renamed.
bool updateJournal(const ExportJournal& journal);
// Closes and deletes the journal: the export is over, whatever its outcome.
void endJournal(ExportJournal& journal);
// Closes the journal but leaves it, with journal.aside written as it is now: the export is over,
// but its hidden folder could not be removed yet; recoverInterruptedExports removes both later.
void leaveJournal(ExportJournal& journal);

// Deletes the new document and its folder. True when nothing of the export is left to clear up:
// the folder is gone, or someone else put anything into it (then it stays, shown). False while
// another program holds the folder: it stays hidden, for a later try.
bool discardTempFolder(const ExportJournal& journal);

// The first name "base suffix", "base suffix 2", ... "base suffix 99" (the number inside the
// suffix's parenthesis) under which nothing exists in folder; "" when all are taken.
std::wstring freeNameBeside(const std::wstring& folder, const std::wstring& base, const std::wstring& suffix);
