// Opening the P-Study System database at start-up: a failure becomes false and one diagnostic line.
// The database belongs to a program that writes it while we read, so its write locks are waited
// out for a few seconds rather than failing the first statement that meets one.
#include "model/StudyDatabase.h"

#include <cstdio>

#include "db/SqliteException.h"
#include "platform/Diagnostics.h"

bool StudyDatabase::open(const wchar_t* path) {
    try {
        Database::open(path, 0);
        // A lock that P-Study System holds for a brief write is waited for, never without bound.
        sqlite_busy_timeout(getHandle(), kBusyTimeoutMs);
        return true;
    } catch (const sqliteplus::SqliteException& e) {
        platform::diagnostic("%s : %s\n", e.what(), e.getMessage());
        return false;
    }
}
