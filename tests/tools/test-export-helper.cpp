// test-export-helper: the other programs of the export tests, each a process of its own, as they
// are on a user's machine (Windows only).
//
//   test-export-helper hold FOLDER PATTERN SHARE MS
//       Prints "waiting" once it runs, then waits (up to a minute) for a folder matching PATTERN
//       to appear in FOLDER and opens it the way a file manager, an indexer or a virus scanner
//       does: a directory handle shared for "rwd" (read, write, delete) or "rw". A test reads
//       "waiting" before it starts the export, so that the start-up of this process (slow under
//       Wine on a busy machine) never lets the export finish unwatched. Prints "held", keeps the
//       handle MS milliseconds (or, when MS is -1, until its standard input ends), prints
//       "released" and ends.
//   test-export-helper export DB EID DESKTOP
//       Exports element EID of DB into the folder DESKTOP through the export command's own work,
//       replacing an earlier export; the exit code is the outcome (0 when done). Tests kill it
//       half-way.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "export/ExportJob.h"
#include "model/StudyDatabase.h"

namespace {

int hold(const std::wstring& folder, const std::wstring& pattern, const std::wstring& share, int ms) {
    DWORD mode = 0;
    if (share.find(L'r') != std::wstring::npos) mode |= FILE_SHARE_READ;
    if (share.find(L'w') != std::wstring::npos) mode |= FILE_SHARE_WRITE;
    if (share.find(L'd') != std::wstring::npos) mode |= FILE_SHARE_DELETE;
    std::printf("waiting\n");
    std::fflush(stdout);
    for (int waited = 0; waited < 60000; waited += 2) {
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) {
            Sleep(2);
            continue;
        }
        FindClose(search);
        const std::wstring path = folder + L"\\" + entry.cFileName;
        HANDLE h = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, mode, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        std::printf("held\n");
        std::fflush(stdout);
        if (ms >= 0) {
            Sleep(static_cast<DWORD>(ms));
        } else {
            char buffer[64];
            while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
            }
        }
        CloseHandle(h);
        std::printf("released\n");
        std::fflush(stdout);
        return 0;
    }
    std::printf("timeout\n");
    return 1;
}

int exportTo(const std::wstring& db, int eid, const std::wstring& desktop) {
    StudyDatabase database;
    if (!database.open(db.c_str())) return 100;
    ConnectionRef conn = database.createConnection();
    ExportTarget target;
    if (planExport(conn, eid, desktop, target) != ExportStatus::Ready) return 101;
    return static_cast<int>(writeExport(conn, target, true));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"hold" && argc == 6) return hold(argv[2], argv[3], argv[4], _wtoi(argv[5]));
    if (mode == L"export" && argc == 5) return exportTo(argv[2], _wtoi(argv[3]), argv[4]);
    std::fprintf(stderr, "usage: test-export-helper hold FOLDER PATTERN SHARE MS | export DB EID DESKTOP\n");
    return 2;
}
