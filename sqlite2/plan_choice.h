/*
** How a connection chooses its plans, for tests that hold the engine's faster plans against the
** library's own. Not part of the library's interface.
**
** By default a statement may run by a plan of the engine's own where that plan returns exactly
** the library's rows in the library's order (a join read the other way round, join_order.h in
** sql/). With reference plans on, every statement runs the library's nested loops in FROM order.
*/
#ifndef QUORVANE_SQLITE2_PLAN_CHOICE_H
#define QUORVANE_SQLITE2_PLAN_CHOICE_H

#include <cstdint>

#include "sqlite2/sqlite.h"

namespace sqlite2 {

// On: every statement of db that starts from now on runs by the library's plan.
void useReferencePlans(sqlite* db, bool on);

// The statements of db whose rows came from a reordered plan since it was opened.
uint64_t reorderedRuns(const sqlite* db);

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_PLAN_CHOICE_H
