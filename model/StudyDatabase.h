// The application's one P-Study System database: the access layer's Database with an open that
// turns failure into false (after one diagnostic line on standard error).
#pragma once

#include "db/Database.h"

class StudyDatabase : public sqliteplus::Database {
public:
    // How long a statement waits for P-Study System to finish a write before it fails as busy.
    // The study program's writes (saving an answer, editing a collection) end within moments, so
    // a few seconds ride them out; the wait stays below the five seconds after which Windows
    // shows a window that does not answer as hung.
    static constexpr int kBusyTimeoutMs = 4000;

    // Opens path with mode 0 and sets the busy timeout. On a SqliteException writes "%s : %s\n"
    // (class name, message) to standard error and returns false; other exceptions pass on.
    bool open(const wchar_t* path);
};
