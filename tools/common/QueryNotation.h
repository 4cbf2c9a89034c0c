// The line notation of the SQLite 2 fixtures' expected files, shared by the sqlite2-query tool
// and the fixture tests, so that the tool's output and the files compare byte for byte.
//
//   O: OK | O: ERROR <message>       the result of sqlite_open
//   Q: <statement>                   starts a block
//   R: <v1>|<v2>|...                 one row
//   S: none                          the text held no statement
//   E: <code>[ <message>]            the statement failed
//   (an empty line ends a block)
//
// Payloads escape \ CR LF TAB, other control bytes (\xHH) and a space that would end the line
// (\s); in rows also | (\|), and NULL is \N.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct sqlite;

namespace querynotation {

using Value = std::optional<std::string>;  // nullopt = SQL NULL

// "<tag>: <payload>", or "<tag>:" alone when the payload is empty; payload escaped.
std::string taggedLine(char tag, const std::string& payload);
// An R: line for the values.
std::string rowLine(const std::vector<Value>& values);

// Undoes the escapes of a Q:, E: or O: payload. False on a malformed escape.
bool unescape(const std::string& payload, std::string* out);
// Splits an R: payload at its unescaped | and unescapes each value (\N is NULL).
bool splitRow(const std::string& payload, std::vector<Value>* out);

// One statement of an expected file and the lines that followed its Q: line.
struct Block {
    std::string sql;                 // unescaped statement text
    std::vector<std::string> lines;  // the R:, S: and E: lines as written
    int lineNumber = 0;              // of the Q: line, 1-based
};

// A whole expected file: comment lines dropped, a CR before LF dropped.
struct ExpectedFile {
    std::string openLine;  // "O: OK" or "O: ERROR ..."
    std::vector<Block> blocks;
};
bool parseExpected(const std::string& text, ExpectedFile* out, std::string* error);

// The O: line for an open attempt: db not null means success; message from sqlite_open.
std::string openLine(const sqlite* db, const char* errorMessage);
// Compiles the first statement of sql, steps it to the end and finalizes it, returning its result
// lines (without the Q: line and the empty line that ends the block).
std::vector<std::string> runStatement(sqlite* db, const std::string& sql);

}  // namespace querynotation
