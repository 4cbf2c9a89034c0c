/*
** The planner: chooses for each table of the FROM list the access path the SQLite 2.8 library
** would choose (rowid lookup, index equality or range scan, full scan), because that choice
** decides the order of the rows and, in edge cases, the rows themselves; and places every WHERE
** term at the first loop where all its tables are known.
**
** The library's planner in brief: joins are nested loops in FROM order. For each table a WHERE
** term "column op expr" (op one of = < <= > >= IN) whose expr uses only earlier tables is usable.
** A rowid = or IN term wins outright. Otherwise each index is scored (IndexScore in plan.cpp): 8
** per leading column fixed by =, +1 for a < bound and +2 for a > bound on the next column, or 4
** for an IN on its first column; the first best index of the table's list is taken. ORDER BY is
** served by an index of the first table when its terms are plain columns in one direction that an
** index delivers.
**
** Where no index serves an = term, the executor may use an in-memory index (memindex.h) instead
** of a full scan; it yields the same rows in the same order.
*/
#ifndef QUORVANE_SQLITE2_SQL_PLAN_H
#define QUORVANE_SQLITE2_SQL_PLAN_H

#ifndef QUORVANE_LAYER_SQLITE2_SQL
#error "plan.h is inside the engine: only code that links sqlite2_sql may include it"
#endif

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compiled.h"

namespace sqlite2 {

// One ORDER BY term as written.
struct OrderByTerm {
    const CompiledExpr* expr = nullptr;
    int collate = -1;  // -1 none, 0 COLLATE numeric-class name, 1 text-class name
    bool desc = false;
};

// The bit of a FROM table in a table mask (a join has at most 32 tables).
uint32_t tableBit(size_t i);
// The tables an expression reads, as a mask of FROM positions.
uint32_t maskOf(const CompiledExpr* e);

// Plans a compiled SELECT whose tables, result columns and expressions are in place: fills its
// levels, constantFilters and sort. where may be null.
void planSelect(CompiledSelect* cs, const CompiledExpr* where, const std::vector<OrderByTerm>& orderBy);

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_SQL_PLAN_H
