// The parts of a SQLite 2.8 schema that the dump for SQLite 3 writes again as text SQLite 3 reads
// the same way: declared types, and the CREATE texts of views and triggers.
//
// SQLite 3 knows more keywords than 2.8 did (TO, ADD, EXISTS, RETURNING, CURRENT_DATE, ...): a
// 2.8 name spelled like one makes SQLite 3 refuse the text, or, for CURRENT_DATE and its kin,
// read the name as today's date. Such names are written in double quotes, which SQLite 3 reads
// as names whatever they spell. Names that are not UTF-8 are written as utf8Name() spells them
// (tools/common/DumpText.h), the same spelling the tables and columns get.
#pragma once

#include <string>
#include <vector>

namespace dump {

// True when SQLite 3 knows the word as a keyword (ASCII letters in any case).
bool isSqlite3Keyword(const char* word, size_t size);

// The declared type of a column, as the CREATE text spells it (ColumnDef::typeText), written so
// that SQLite 3 records every word of it: the words with one space between them and the (n) or
// (n, m) after them; a type whose words SQLite 3 would not all take bare (a keyword of SQLite 3,
// a quoted first word, bytes that are not UTF-8) as one name in double quotes.
std::string sqlite3Type(const std::string& typeText);

// A view or trigger as SQLite 3 should read it.
struct ObjectText {
    std::string sql;                  // the text to write, without the closing ;
    std::string name;                 // the name SQLite 3 gives it: unquoted, as utf8Name spells it
    std::vector<std::string> quoted;  // the names put in double quotes because SQLite 3 has them as keywords
    bool namesNotUtf8 = false;        // some names were not UTF-8 and are written as utf8Name spells them
    bool forEachStatement = false;    // a trigger FOR EACH STATEMENT, which SQLite 3 does not have
    std::string refused;              // why SQLite 3 cannot be given the text; empty when it can
};

// Reads a view's or trigger's CREATE text with the 2.8 tokenizer and writes it again: every
// token as it was, except the names that must be quoted or respelled, and (newName not null) the
// trigger's own name, replaced by newName in double quotes.
ObjectText rewriteObject(const std::string& sql, bool trigger, const std::string* newName = nullptr);

}  // namespace dump
