// The application's one P-Study System database: the access layer's Database with an open that
// turns failure into false (after one diagnostic line on standard error), and the wait for
// P-Study System's write lock.
#pragma once

#include "db/Database.h"

class StudyDatabase : public sqliteplus::Database {
public:
    // How long, in all, the statements of one task wait for P-Study System to finish a write
    // before they fail as busy. The study program's writes (saving an answer, editing a
    // collection) end within moments, so a few seconds ride them out. The budget is shared: a
    // task that runs many statements (an export, a list) never waits longer than this in total,
    // however often it meets the lock, so the user hears of a lock that goes on within this time.
    static constexpr int kLockWaitMs = 3000;

    // Opens path with mode 0 and starts a task with the budget kLockWaitMs. On a SqliteException
    // writes "%s : %s\n" (class name, message) to standard error and returns false; other
    // exceptions pass on.
    bool open(const wchar_t* path);

    // Starts a new task: the statements from now on may wait ms in all for the lock (0: they
    // fail at once while it is held). Does nothing before open.
    void startLockWait(int ms);

private:
    // The busy handler: sleeps in short steps while the task's budget lasts.
    static int waitForLock(void* self, const char* table, int prior);

    int m_lockWaitMs = 0;        // the task's budget
    long long m_lockWaited = 0;  // what the task has spent of it
};
