/*
** How the engine waits for a writer. The study program holds the database file for moments at a
** time while it writes; a reader that finds the file locked sleeps a little and tries again:
** 1, 2, 5, 10, ... up to 100 ms between tries, never beyond its budget in all, and then gives up
** (SQLITE_BUSY). The C interface's sqlite_busy_timeout handler and the rescue dump's wait for the
** read lock both sleep by this one schedule; only the budget is the caller's.
*/
#ifndef QUORVANE_SQLITE2_FILE_BUSY_WAIT_H
#define QUORVANE_SQLITE2_FILE_BUSY_WAIT_H

#ifndef QUORVANE_LAYER_SQLITE2_FILE
#error "busy_wait.h is inside the engine: only code that links sqlite2_file may include it"
#endif

namespace sqlite2 {

class Pager;

// After `prior` busy tries that were already waited for (0 after the first), sleeps before the
// next try and returns true; returns false at once when a budget of budgetMs in all is spent.
bool sleepBeforeRetry(int prior, int budgetMs);

// Takes pager's read lock, sleeping by sleepBeforeRetry while a writer holds the file: SQLITE_OK,
// SQLITE_BUSY once budgetMs is spent, or the error beginRead() gave.
int beginReadWithin(Pager* pager, int budgetMs);

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_FILE_BUSY_WAIT_H
