/*
** The query compiler: binds the names of a parsed SELECT to the schema, decides the datatype of
** every expression, and chooses for each table of the FROM list the access path the SQLite 2.8
** library would choose (rowid lookup, index equality or range scan, full scan), because that
** choice decides the order of the rows and, in edge cases, the rows themselves.
**
** The library's planner in brief: joins are nested loops in FROM order. For each table a WHERE
** term "column op expr" (op one of = < <= > >= IN) whose expr uses only earlier tables is usable.
** A rowid = or IN term wins outright. Otherwise each index scores 8 per leading column fixed by =,
** +1 for a < bound and +2 for a > bound on the next column, or 4 for an IN on its first column;
** the first best index of the table's list is taken. ORDER BY is served by an index of the first
** table when its terms are plain columns in one direction that an index delivers.
**
** Where no index serves an = term, the executor may use an in-memory index (memindex.h) instead
** of a full scan; it yields the same rows in the same order.
*/
#ifndef QUORVANE_SQLITE2_SQL_SELECT_H
#define QUORVANE_SQLITE2_SQL_SELECT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalog.h"
#include "parse.h"

namespace sqlite2 {

// How one table of the FROM list is read.
enum class Access : uint8_t {
    FullScan,    // every row in rowid order
    RowidEq,     // rowid = value (at most one row)
    RowidIn,     // rowid IN set, visited in set order (a row may come twice)
    RowidRange,  // rows in rowid order from a start point
    IndexEq,     // index entries equal to the = values (or to each IN value), by key
    IndexRange,  // index entries within bounds after the = prefix; also the ORDER BY scan
    MemIndex,    // in-memory index on an unindexed column: the rows equal to a value
};

// The access path of one FROM table, and the WHERE terms tested once its row is known.
struct LevelPlan {
    const TableInfo* table = nullptr;
    Access access = Access::FullScan;
    const Expr* value = nullptr;  // RowidEq, MemIndex: the value; RowidIn / IndexEq IN: the IN expr
    const Expr* low = nullptr;    // RowidRange / IndexRange lower bound
    bool lowStrict = false;
    const Expr* high = nullptr;  // upper bound
    bool highStrict = false;
    const IndexInfo* index = nullptr;   // IndexEq, IndexRange
    std::vector<const Expr*> eqValues;  // values of the leading index columns fixed by =
    bool inLookup = false;              // IndexEq driven by value (an IN expr)
    bool reverse = false;               // index scanned backwards (ORDER BY ... DESC)
    int memColumn = -1;                 // MemIndex: the column
    bool memNumeric = true;             // MemIndex: numeric or text equality
    std::vector<const Expr*> filters;   // terms evaluated for each row of this level
};

struct SortTerm {
    const Expr* expr = nullptr;
    bool numeric = true;
    bool desc = false;
};

// A compiled SELECT: everything the executor needs. Shares the catalog it was compiled against,
// so the tables stay valid even after the schema is reloaded.
struct CompiledSelect {
    std::shared_ptr<const Catalog> catalog;
    std::unique_ptr<Select> ast;               // owns the expressions
    std::vector<std::unique_ptr<Expr>> owned;  // expressions made for * expansion
    std::vector<const TableInfo*> tables;      // FROM order
    std::vector<std::string> tableNames;       // alias, else table name
    std::vector<const Expr*> outputs;          // result columns after * expansion
    std::vector<std::string> names;            // result column names
    std::vector<std::string> types;            // declared types ("" with typeIsNull)
    std::vector<bool> typeIsNull;
    std::vector<LevelPlan> levels;             // one per FROM table
    std::vector<const Expr*> constantFilters;  // WHERE terms that use no table
    std::vector<SortTerm> sort;                // empty when no sort is needed
    bool distinct = false;
    int32_t limit = -1;
    int32_t offset = 0;
};

// Compiles a parsed SELECT (taking ownership). On failure returns null with the library's message.
std::shared_ptr<CompiledSelect> compileSelect(std::unique_ptr<Select> select,
                                              std::shared_ptr<const Catalog> catalog, std::string* err);

// True for the names that mean the rowid: ROWID, OID, _ROWID_ (any case).
bool isRowidName(const std::string& name);

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_SQL_SELECT_H
