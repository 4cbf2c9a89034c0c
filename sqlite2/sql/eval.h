/*
** Expression evaluation: the value of a compiled expression (compiled.h) over the rows the FROM
** tables of a run currently stand on, with the arithmetic, comparisons, LIKE and GLOB, IN and the
** built-in functions of SQLite 2.8.
**
** An expression reads two things from outside itself: the current rows, and the results of its
** subqueries. The executor provides both (exec.h); it runs a subquery the first time it is asked
** and keeps the result for the rest of its run. A constant is evaluated with neither, which is
** how the compiler builds the set of an IN list; it refuses a list item with a subquery, whose
** value it could not know.
*/
#ifndef QUORVANE_SQLITE2_SQL_EVAL_H
#define QUORVANE_SQLITE2_SQL_EVAL_H

#ifndef QUORVANE_LAYER_SQLITE2_SQL
#error "eval.h is inside the engine: only code that links sqlite2_sql may include it"
#endif

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog.h"
#include "compiled.h"
#include "format.h"
#include "value.h"

namespace sqlite2 {

// The row one FROM table stands on, as its expressions read it.
struct TableRow {
    const TableInfo* table = nullptr;
    int32_t rowid = 0;
    std::vector<FieldView> fields;  // the decoded record; the bytes belong to the executor
};

// Results of the subqueries of a run, and the run's way to stop on a value it refuses.
class SubqueryResults {
public:
    // The set of an IN (SELECT ...) node; null when there is none to give.
    virtual const ValueSet* subquerySet(const CompiledExpr& e) = 0;
    // The value of a (SELECT ...) node: its first row's value, NULL without rows.
    virtual Value subqueryValue(const CompiledExpr& e) = 0;
    // Ends the run with an error of the engine's own: the expression met a value on which the
    // library's answer is not known.
    virtual void refuse(const std::string& message) = 0;

protected:
    ~SubqueryResults() = default;
};

// What an expression is evaluated against.
struct EvalContext {
    const TableRow* rows = nullptr;  // one per FROM table, in FROM order
    size_t nRows = 0;
    SubqueryResults* subqueries = nullptr;  // null: a constant
    const Value* literals = nullptr;        // the values of the statement's literal slots
};

Value evaluate(const CompiledExpr& e, const EvalContext& ctx);
// The same value, stored in *out: a column's text goes into the memory out already holds.
void evaluateInto(const CompiledExpr& e, const EvalContext& ctx, Value* out);

// The set of an IN node: its constant list, or the rows of its subquery (null for a constant).
const ValueSet* membersOf(const CompiledExpr& in, const EvalContext& ctx);

// The value of an expression that uses no table.
inline Value evaluateConstant(const CompiledExpr& e) { return evaluate(e, EvalContext()); }

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_SQL_EVAL_H
