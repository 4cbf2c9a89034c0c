/*
** The schema of an open database as the query compiler sees it: every table with its columns and
** root page, and every index with its column positions, in the order the SQLite 2.8 library keeps
** them, because that order decides which index a query uses.
**
** It is read from sqlite_master (root page 2, five fields per row, in rowid order) under a read
** lock and kept until the file's schema cookie changes. A connection of the library has two
** databases: "main", the file, with sqlite_master and the file's tables; and "temp", the
** connection's own temporary database, which holds only sqlite_temp_master and is empty on a
** connection that never created anything (temporary objects never live in the file). Nothing else
** is ever attached here.
**
** Names are found through a hash table, so the size of a schema never makes a lookup slow.
*/
#ifndef QUORVANE_SQLITE2_SQL_CATALOG_H
#define QUORVANE_SQLITE2_SQL_CATALOG_H

#ifndef QUORVANE_LAYER_SQLITE2_SQL
#error "catalog.h is inside the engine: only code that links sqlite2_sql may include it"
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pager.h"
#include "schema.h"

namespace sqlite2 {

// One index b-tree of a table.
struct IndexInfo {
    std::string name;
    uint32_t root = 0;
    std::vector<int> columns;  // positions in the table's columns, in key order
    bool replace = false;      // ON CONFLICT REPLACE (automatic indices only)
};

// One table. indices is in the library's list order: most recent CREATE INDEX first, automatic
// indices last in reverse order of their numbers, REPLACE indices behind the others at the front.
struct TableInfo {
    TableDef def;
    uint32_t root = 0;    // 0: no b-tree (an empty table that is never read)
    bool inTemp = false;  // lives in the "temp" database (sqlite_temp_master), not in the file
    std::vector<IndexInfo> indices;

    bool isRowidAlias(int col) const { return col >= 0 && col == def.ipkColumn; }
};

class Catalog {
public:
    // Reads the schema. The pager must hold a read lock. A malformed schema is SQLITE_CORRUPT
    // with a message; a read error returns its code and leaves *err alone.
    static int load(Pager* pager, std::unique_ptr<Catalog>* out, std::string* err);

    // A table by name, compared case-insensitively; nullptr when there is none.
    const TableInfo* find(const std::string& name) const;
    // A table of the named database ("main" or "temp", in any case); nullptr when that database
    // has no such table or there is no such database.
    const TableInfo* find(const std::string& database, const std::string& name) const;
    // The name of the database a table lives in, as a qualifier names it.
    static const char* databaseOf(const TableInfo& table) { return table.inTemp ? "temp" : "main"; }

    int32_t cookie() const { return cookie_; }
    // True when the file's format is 3: every column then compares and sorts as a number.
    bool allNumeric() const { return allNumeric_; }

private:
    // Adds a table unless one of that name exists already (the library keeps the first).
    TableInfo* add(std::unique_ptr<TableInfo> table);

    std::vector<std::unique_ptr<TableInfo>> tables_;
    std::unordered_map<std::string, TableInfo*> byName_;  // name in upper case (ASCII) -> table
    int32_t cookie_ = 0;
    bool allNumeric_ = false;
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_SQL_CATALOG_H
