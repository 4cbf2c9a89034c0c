// Spelling names and values in SQL text, for both dumps.
#pragma once

#include <string>

namespace dump {

// 'text' with every ' doubled.
void appendQuoted(std::string& out, const char* text, size_t size);
// "name" with every " doubled: an identifier SQLite 3 takes whatever it holds.
void appendIdentifier(std::string& out, const std::string& name);
// A text value for SQLite 3 that survives any loader and SQLite 3's default limits: valid UTF-8
// without control characters is a quoted literal; control characters other than tab and LF join
// it as char(...) (a loader reading the script as text may turn CR LF into LF). A text that would
// need more than a few such pieces, and text that is not UTF-8, is CAST(X'..' AS TEXT): one
// shallow expression whatever the text holds, where thousands of || would pass SQLite 3's limit
// on the depth of an expression and a long run of control characters its limit on the arguments
// of a function.
void appendSqlite3Text(std::string& out, const char* text, size_t size);

// True when bytes [0, size) are well-formed UTF-8 (no overlong forms, no surrogates, at most
// U+10FFFF), which is what a script read as UTF-8 text can carry.
bool isUtf8(const char* text, size_t size);
// A name as a UTF-8 script can carry it: each byte that is not part of a UTF-8 character becomes
// the four characters \xHH (its value in hexadecimal). Valid UTF-8 comes back unchanged.
std::string utf8Name(const std::string& name);

}  // namespace dump
