/*
** Writes a new SQLite 2.8 database file in one go, from table and index definitions and rows.
**
** The reader never writes, so test databases and the bundled sample are made here instead: the
** caller declares tables and indices with the CREATE texts the file will store, adds rows, and
** calls write(). Every b-tree is then laid out bottom-up (tree_layout.cpp), as the library itself
** would have left it after inserting the same rows, except that pages are packed full.
**
** Rows are checked the way the library checks an INSERT: a rowid used twice or a value repeated
** in a UNIQUE column is refused with a message, so a file made here never holds what the library
** could not have written. write() assembles the whole file, writes it under a temporary name in
** the destination folder and renames it; nothing else is written.
**
** A large file is better written as the rows come: beginWrite() after the last declaration, then
** the rows table by table in declaration order, each table's in rising rowid order, then
** endWrite(). The file is the same, byte for byte, as write() would make from the same rows; the
** builder then holds about one page per tree level instead of every row, and sorts the keys of
** each index in temporary files beside the new file, removed when it is done.
*/
#ifndef QUORVANE_SQLITE2_BUILDER_BUILDER_H
#define QUORVANE_SQLITE2_BUILDER_BUILDER_H

#ifndef QUORVANE_LAYER_SQLITE2_BUILDER
#error "builder.h is inside the engine: only code that links sqlite2_builder may include it"
#endif

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "schema.h"

namespace sqlite2 {

// The values of one row, one per column in table order; nullopt is SQL NULL.
using RowValues = std::vector<std::optional<std::string>>;

// The rowid an INTEGER PRIMARY KEY value stands for, as the library converts it on INSERT: an
// integer text, or a number text with an integral value, within the signed 32-bit range. False
// for anything else (the library's "datatype mismatch").
bool integerKeyValue(const std::string& text, int32_t* out);

// The key of an index over columns (positions in table) for a row, as the file stores it: the
// column fields, then the rowid. *hasNull tells whether a column is NULL: such a key never breaks a
// UNIQUE index. The first keySize - 4 bytes are what two rows compare on for uniqueness.
std::string indexKeyOf(const TableDef& table, const std::vector<int>& columns, int32_t rowid,
                       const RowValues& values, bool* hasNull);

class DatabaseBuilder {
public:
    DatabaseBuilder();
    ~DatabaseBuilder();
    DatabaseBuilder(const DatabaseBuilder&) = delete;
    DatabaseBuilder& operator=(const DatabaseBuilder&) = delete;

    // Declare a table or an index. sql is the text to store in sqlite_master: from CREATE to the
    // closing parenthesis, without the ';'. A table's automatic indices (UNIQUE, non-rowid
    // PRIMARY KEY) are declared with it. Objects keep the order in which they were declared.
    // False with a message in *err when the text does not parse or a name is taken.
    bool addTable(const std::string& sql, std::string* err);
    bool addIndex(const std::string& sql, std::string* err);

    // Declare a view or a trigger (type "view" or "trigger"): a row of sqlite_master with no tree
    // of its own (root page 0) holding sql as given, and table as its tbl_name. The builder does
    // not read the text; whoever calls this has checked it. False when type is neither, or when
    // the name is taken (a view's by a table or view, a trigger's by a trigger).
    bool addSchemaText(const std::string& type, const std::string& name, const std::string& table,
                       const std::string& sql, std::string* err);

    // The table of that name (case-insensitive), or nullptr.
    const TableDef* findTable(const std::string& name) const;

    // The rowid the library would give a row inserted without one: 1 + the largest rowid so far,
    // 1 for an empty table. False when the largest is already 2147483647.
    bool nextRowid(const std::string& table, int32_t* out) const;

    // Adds a row. values holds one entry per column; the INTEGER PRIMARY KEY column, if any, is
    // either nullopt or the rowid's own text (it is stored as NULL, the rowid carries it).
    // Refuses an unknown table, a wrong value count, a rowid already used, text holding a NUL
    // byte and a record too large for the library.
    bool addRow(const std::string& table, int32_t rowid, RowValues values, std::string* err);

    // Lays out the file and writes it to path (through a temporary file in the same folder).
    // Refuses UNIQUE violations here, once all rows are known. path is UTF-8.
    bool write(const std::string& path, std::string* err) const;

    // The whole file image, as write() would store it.
    bool image(std::string* out, std::string* err) const;

    // Starts writing the file to path (under a temporary name in the same folder). From then on
    // nothing more can be declared, and addRow() takes the rows of one table after the other in
    // declaration order (a table left out stays empty) and each table's in rising rowid order:
    // it refuses a row of a table already passed, and a rowid not above the one before, on top of
    // what it always refuses. write() and image() are then not available. False when the file
    // cannot be made, or rows were added before.
    bool beginWrite(const std::string& path, std::string* err);
    // Writes what is left (the indices, sqlite_master, the header) and puts the file at its name.
    // Refuses UNIQUE violations here, and reports any write that failed on the way; the file is
    // then not made, and no temporary file stays.
    bool endWrite(std::string* err);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_BUILDER_BUILDER_H
