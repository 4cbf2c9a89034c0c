// Error texts handed out by the SQLite library. The library writes them in UTF-8; the layer keeps
// them, like every exception message, in the system ANSI code page.
#pragma once

#include <string>

namespace sqliteplus {

// Converts a library error text (UTF-8) to the ANSI code page and frees it with sqlite_freemem.
// A null text gives "".
std::string takeLibraryText(char* text);
// The same for the text of a failed open, which may quote the file path as the bytes the library
// was given, in the ANSI code page already: that part is kept as it is, the rest converted.
std::string takeOpenFailureText(char* text, const std::string& ansiPath);

}  // namespace sqliteplus
