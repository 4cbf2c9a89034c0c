/*
** A second plan for a join: the same tables read in another order, chosen when it costs less,
** and used only where it returns exactly the library's rows in exactly the library's order.
**
** The library runs a join as nested loops in FROM order. The folder tree's statement
**
**     SELECT e.eid, type, name FROM element_info as e, folder as f
**     WHERE e.eid = f.eid AND f.fid = N ORDER BY name
**
** so scans all of element_info and, for each of its rows, looks up folder's rows of fid N: the
** whole table once per folder. Read the other way round, folder's rows of fid N come first (from
** its index, or an in-memory index), and each finds its element by the INTEGER PRIMARY KEY.
**
** The rows are the same; their order is not, and ORDER BY leaves rows with equal keys in the
** order the loops made them (the library's sorter hands them out last made, first out). So a
** reordered run gathers its rows, carries for each the place its row of every table has in the
** library's loop over that table, and sorts by the ORDER BY keys, then by those places, latest
** first. A place is the row's rowid for a table the library scans (its scan goes in rowid order
** where the scan witness says so), or the row's position among the rows its access path visits
** for a table whose access path uses no other table (the same path runs in both orders).
**
** What makes the rows the same, on any file, damaged or not:
**   - The table the library scans is looked up instead. Its scan witness (scan_witness.h) must be
**     clean: the scan would read every row without error, in rowid order, and the lookup is
**     checked against the rowids the scan delivers. A rowid lookup takes only a value that names
**     exactly one rowid under the comparison of the join term (an integer spelt as %d prints it);
**     any other value, and any disagreement between the lookup and the witness, stops the run.
**   - The other table is read by the same access path as in the library's plan (it uses no
**     column of the first table), or by a scan or an in-memory index where the library scans it
**     (an in-memory index stands for a scan); that table's witness is then required too.
**   - Every WHERE term is still tested on every row the library would test it on, and no term
**     has a subquery, so no evaluation can fail in one order and not in the other.
**   - Any error of the reordered run, and any stop above, discards its rows and runs the
**     library's plan from the start: it decides the answer, its error included. Nothing has been
**     handed out by then, as the rows are sorted before the first is returned.
**
** Only joins of two tables with a sort are reordered; anything else runs the library's plan.
*/
#ifndef QUORVANE_SQLITE2_SQL_JOIN_ORDER_H
#define QUORVANE_SQLITE2_SQL_JOIN_ORDER_H

#ifndef QUORVANE_LAYER_SQLITE2_SQL
#error "join_order.h is inside the engine: only code that links sqlite2_sql may include it"
#endif

#include <vector>

#include "compiled.h"

namespace sqlite2 {

// What stands for a row's place in the library's loop over its table.
enum class LoopPlace : uint8_t {
    Rowid,  // the library scans the table: its rowid (the scan witness must be clean)
    Visit,  // the same access path in both plans: the row's position among those it visits
};

struct JoinOrder {
    std::vector<LevelPlan> levels;   // in the order they run
    std::vector<int> from;           // the FROM position of each level run
    std::vector<LoopPlace> place;    // per FROM table
    std::vector<bool> checkedRowid;  // per level run: a rowid lookup whose values are checked
    // For the cost estimate: whether each FROM table's access path, in the library's plan and in
    // this one, looks rows up (= or IN) rather than walking a range or the whole table.
    std::vector<bool> referenceLookup;
    std::vector<bool> reorderedLookup;
};

// Adds a reordered plan to a planned SELECT when one is allowed (above) and could cost less.
void planJoinOrder(CompiledSelect* cs);

// Whether to run the reordered plan: its estimated cost against the library's, from the tables'
// row counts.
bool preferReordered(const JoinOrder& order, const std::vector<size_t>& rowsPerTable);

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_SQL_JOIN_ORDER_H
