// Spelling names and values in SQL text, for both dumps.
#pragma once

#include <string>

namespace dump {

// 'text' with every ' doubled.
void appendQuoted(std::string& out, const char* text, size_t size);
// "name" with every " doubled: an identifier SQLite 3 takes whatever it holds.
void appendIdentifier(std::string& out, const std::string& name);
// A text value for SQLite 3 that survives any loader: valid UTF-8 without control characters is a
// quoted literal; control characters other than tab and LF join it as char(...) (a loader reading
// the script as text may turn CR LF into LF); text that is not UTF-8 is CAST(X'..' AS TEXT).
void appendSqlite3Text(std::string& out, const char* text, size_t size);

}  // namespace dump
