// Opening the P-Study System database at start-up: a failure becomes false and one diagnostic line.
#include "model/StudyDatabase.h"

#include <cstdio>

#include "db/SqliteException.h"

bool StudyDatabase::open(const wchar_t* path) {
    try {
        Database::open(path, 0);
        return true;
    } catch (const sqliteplus::SqliteException& e) {
        std::fprintf(stderr, "%s : %s\n", e.what(), e.getMessage());
        return false;
    }
}
