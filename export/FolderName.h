// The name of the folder an export is written into, made from a collection's path. The path comes
// from the database, so the name is made safe here: it can only ever name one direct child of the
// desktop folder, never the desktop itself, its parent, a device, or a nested path. Pure text
// work, the same on every platform; the export command (ExportJob.h) joins it to the desktop.
#pragma once

#include <string>

// Replaces, in place, the characters a Windows file name cannot hold by look-alikes:
//   \ -> U+FFE5   / -> U+FF0F   : -> U+FF1A   * -> U+FF0A   ? -> U+FF1F
//   " -> U+201D   < -> U+FF1C   > -> U+FF1E   | -> U+FF5C
// and then the names Windows treats specially: control characters become their visible "control
// picture" (U+2400 + code, U+2421 for DEL); dots and spaces at the end (so also "." and "..")
// become U+FF0E and U+3000; a reserved device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, COM and
// LPT with a superscript 1, 2 or 3, with or without an extension) gets a full-width first letter;
// the empty name becomes "_".
void prepareFolderName(std::wstring& name);
