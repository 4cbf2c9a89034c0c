// What every fuzz target does with a compiled statement: step through its rows (bounded, so a
// statement that yields rows without end cannot stall a run) and finalise it.
#pragma once

#include "sqlite2/sqlite.h"

inline void drainStatement(sqlite_vm* vm) {
    int n;
    const char** values;
    const char** names;
    for (int rows = 0; rows < 100000 && sqlite_step(vm, &n, &values, &names) == SQLITE_ROW; rows++) {
    }
    char* message = nullptr;
    sqlite_finalize(vm, &message);
    if (message) sqlite_freemem(message);
}
