/*
** Table and index definitions as the SQLite 2.8 library reads them from the CREATE TABLE and
** CREATE INDEX texts stored in sqlite_master: column names and positions, declared type strings,
** the numeric-or-text class of each column, the INTEGER PRIMARY KEY alias, and the column lists of
** the automatic indices that UNIQUE and PRIMARY KEY constraints create.
**
** The reader uses it to load a file's schema; the builder uses it to lay out new files exactly as
** the library would.
*/
#ifndef QUORVANE_SQLITE2_SQL_SCHEMA_H
#define QUORVANE_SQLITE2_SQL_SCHEMA_H

#ifndef QUORVANE_LAYER_SQLITE2_SQL
#error "schema.h is inside the engine: only code that links sqlite2_sql may include it"
#endif

#include <string>
#include <vector>

namespace sqlite2 {

struct ColumnDef {
    std::string name;      // unquoted
    std::string type;      // declared type string as the library records it ("" when none)
    std::string typeText;  // the declared type as the CREATE text spells it, words and spaces too
    bool numeric = true;   // class: false when type (or COLLATE name) holds BLOB, CHAR, CLOB or TEXT
};

// An automatic index made while CREATE TABLE is processed, in creation order: the first is
// "(T autoindex 1)", the next "(T autoindex 2)", and so on.
struct AutoIndexDef {
    std::vector<int> columns;  // positions in TableDef::columns
    bool onConflictReplace = false;
};

struct TableDef {
    std::string name;  // unquoted
    std::vector<ColumnDef> columns;
    int ipkColumn = -1;  // the INTEGER PRIMARY KEY column aliasing the rowid, -1 when none
    std::vector<AutoIndexDef> autoIndices;
};

struct IndexDef {
    std::string name;                  // unquoted
    std::string table;                 // unquoted
    std::vector<std::string> columns;  // as written, unquoted; ASC/DESC dropped
    bool unique = false;
};

// Parse the stored texts. On failure return false with a message in *err.
bool parseCreateTable(const std::string& sql, TableDef* out, std::string* err);
bool parseCreateIndex(const std::string& sql, IndexDef* out, std::string* err);

// Position of a column by name, compared case-insensitively (ASCII); -1 when absent.
int findColumn(const TableDef& table, const std::string& name);

// True when a type string (or COLLATE name) makes a column text: it holds BLOB, CHAR, CLOB or TEXT
// in any case.
bool isTextTypeName(const std::string& type);

// The automatic index name: "(T autoindex N)".
std::string autoIndexName(const std::string& table, int number);

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_SQL_SCHEMA_H
