// Opening the P-Study System database at start-up: a failure becomes false and one diagnostic line.
// The database belongs to a program that writes it while we read, so its write locks are waited
// out for a few seconds rather than failing the first statement that meets one.
#include "model/StudyDatabase.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "db/SqliteException.h"
#include "platform/Diagnostics.h"

bool StudyDatabase::open(const wchar_t* path) {
    try {
        Database::open(path, 0);
        startLockWait(kLockWaitMs);
        return true;
    } catch (const sqliteplus::SqliteException& e) {
        platform::diagnostic("%s : %s\n", e.what(), e.getMessage());
        return false;
    }
}

void StudyDatabase::startLockWait(int ms) {
    m_lockWaitMs = ms > 0 ? ms : 0;
    m_lockWaited = 0;
    if (getHandle()) sqlite_busy_handler(getHandle(), &StudyDatabase::waitForLock, this);
}

int StudyDatabase::waitForLock(void* self, const char*, int prior) {
    // Short steps first, so that a lock held for a moment costs a moment; then 50 ms steps, which
    // find the lock gone soon after P-Study System lets go.
    static const int kSteps[] = {1, 2, 5, 10, 15, 20, 25, 25};
    const int kCount = sizeof kSteps / sizeof kSteps[0];
    StudyDatabase* db = static_cast<StudyDatabase*>(self);
    long long step = prior < kCount ? kSteps[prior] : 50;
    const long long left = db->m_lockWaitMs - db->m_lockWaited;
    if (left <= 0) return 0;
    if (step > left) step = left;
    // The time is measured, not assumed: a sleep lasts at least a tick of the system's clock.
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    const auto slept = std::chrono::steady_clock::now() - start;
    db->m_lockWaited += std::chrono::duration_cast<std::chrono::milliseconds>(slept).count();
    return 1;
}
