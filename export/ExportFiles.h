// File-system steps of the export command: the desktop folder, and the moves that set an earlier
// output folder aside and hand it to the Recycle Bin. Windows only. The output folder's name is
// made safe by export/FolderName.h.
#pragma once

#include <windows.h>

#include <string>

// Capacity of the path buffers of the export command, terminator included.
constexpr size_t kExportPathCapacity = MAX_PATH;  // 260

// The file-system path of the shell folder csidl (CSIDL_DESKTOP is 0) into out, a buffer of
// kExportPathCapacity characters. False, with out untouched, when the shell's allocator or the
// folder's path cannot be obtained.
bool getSpecialFolderPath(int csidl, wchar_t* out);

// True when a search for exactly path finds an entry (a folder or a file).
bool pathExists(const wchar_t* path);

// True when the entry at path is a junction, symbolic link or mount point (as far as the system
// marks it: Wine marks a Unix link to a folder, but not one to a file).
bool isLinkEntry(const std::wstring& path);

// Gives the entry from the name to with one rename of the entry itself, never of its contents;
// fails when to exists. A rename refused because another program holds the entry (an indexer or
// virus scanner opening a new folder, a file manager showing an old one) is tried again for about
// three seconds: such programs let go within moments. On failure *held, when given, says whether
// it was refused for that reason to the end.
bool renameEntry(const std::wstring& from, const std::wstring& to, bool* held = nullptr);

// Moves the folder path into the Recycle Bin, where the user can restore it. Nothing is deleted
// for good without the user's say: on a volume without a Recycle Bin the folder is left where it
// is, and should the shell find it too large for the bin, it asks the user (owned by owner) first.
// True when the folder is gone from path.
bool sendToRecycleBin(const std::wstring& path, HWND owner);
