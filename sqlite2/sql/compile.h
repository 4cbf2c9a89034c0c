/*
** The query compiler: binds the names of a parsed SELECT to the schema, decides the datatype of
** every expression, names the result columns, builds the constant sets of IN lists and compiles
** subqueries, then has the planner (plan.h) choose how each table is read. The result is the
** compiled form of compiled.h; the parse tree is left as it was.
**
** Errors are found in the library's order, so that the first message matches: FROM tables, then
** the result columns, then WHERE, then ORDER BY, each left to right.
*/
#ifndef QUORVANE_SQLITE2_SQL_COMPILE_H
#define QUORVANE_SQLITE2_SQL_COMPILE_H

#ifndef QUORVANE_LAYER_SQLITE2_SQL
#error "compile.h is inside the engine: only code that links sqlite2_sql may include it"
#endif

#include <memory>
#include <string>

#include "catalog.h"
#include "compiled.h"
#include "parse.h"

namespace sqlite2 {

// Why a statement did not compile.
struct CompileError {
    std::string message;       // the library's text
    bool unknownName = false;  // a table or column the schema lacks: a newer schema may have it
};

// The values of a statement's literal slots (see CompiledSelect::slots), in slot order.
using LiteralValues = std::vector<Value>;

// Compiles a parsed SELECT against catalog. On failure returns null and fills *err. With
// literals, the integer literals of the WHERE clause whose values nothing decides at compile time
// become slots: the program then reads them from the values a run is given, so that one program
// serves every statement of the same shape; *literals receives this statement's own values, and
// text is the statement's text, from which the slots' offsets are counted.
std::shared_ptr<CompiledSelect> compileSelect(const Select& select, std::shared_ptr<const Catalog> catalog,
                                              CompileError* err, const char* text = nullptr,
                                              LiteralValues* literals = nullptr);

// The value of an integer literal as written, with a minus folded in front of it when negative:
// an integer when its text survives a round trip through %d, else the text itself ("007").
Value integerLiteralValue(const char* digits, size_t n, bool negative);

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_SQL_COMPILE_H
