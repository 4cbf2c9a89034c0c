// File-system steps of the export command: the output folder's name, the desktop folder, and the
// moves that set an earlier output folder aside and hand it to the Recycle Bin. Windows only.
//
// The folder name comes from the database (a collection's path), so it is made safe here: it can
// only ever name one direct child of the desktop folder, never the desktop itself, its parent, a
// device, or a nested path.
#pragma once

#include <windows.h>

#include <string>

// Capacity of the path buffers of the export command, terminator included.
constexpr size_t kExportPathCapacity = MAX_PATH;  // 260

// Replaces, in place, the characters a Windows file name cannot hold by look-alikes:
//   \ -> U+FFE5   / -> U+FF0F   : -> U+FF1A   * -> U+FF0A   ? -> U+FF1F
//   " -> U+201D   < -> U+FF1C   > -> U+FF1E   | -> U+FF5C
// and then the names Windows treats specially: control characters become their visible "control
// picture" (U+2400 + code, U+2421 for DEL); dots and spaces at the end (so also "." and "..")
// become U+FF0E and U+3000; a reserved device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, COM and
// LPT with a superscript 1, 2 or 3, with or without an extension) gets a full-width first letter;
// the empty name becomes "_".
void prepareFolderName(std::wstring& name);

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

// Deletes the folder path with everything in it, depth first; nonzero when the folder itself was
// removed. clearReadOnly == 1 clears the read-only attribute of each entry first. A junction or
// symbolic link is removed itself; what it points to is never entered or touched.
int removeDirectoryTree(const wchar_t* path, int clearReadOnly);
