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

// Compiles a parsed SELECT against catalog. On failure returns null and fills *err.
std::shared_ptr<CompiledSelect> compileSelect(const Select& select, std::shared_ptr<const Catalog> catalog,
                                              CompileError* err);

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_SQL_COMPILE_H
