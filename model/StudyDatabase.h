// The application's one P-Study System database: the access layer's Database with an open that
// turns failure into false (after one diagnostic line on standard error).
#pragma once

#include "db/Database.h"

class StudyDatabase : public sqliteplus::Database {
public:
    // Opens path with mode 0. On a SqliteException writes "%s : %s\n" (class name, message) to
    // standard error and returns false; other exceptions pass on.
    bool open(const wchar_t* path);
};
