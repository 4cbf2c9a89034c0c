/*
 * Retries taking the pager's read lock while it reports busy, sleeping between tries by a fixed
 * schedule of delays whose total is capped at the caller's budget.
 */
#include "busy_wait.h"

#include <chrono>
#include <thread>

#include "pager.h"
#include "result_codes.h"

namespace sqlite2 {

bool sleepBeforeRetry(int prior, int budgetMs) {
    static const int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 50, 50, 100};
    const int kCount = sizeof kDelays / sizeof kDelays[0];
    long long slept = 0;
    for (int i = 0; i < prior; i++) slept += i < kCount ? kDelays[i] : kDelays[kCount - 1];
    long long delay = prior < kCount ? kDelays[prior] : kDelays[kCount - 1];
    // With a budget of 30, the fifth try has slept 1+2+5+10=18 ms, so its 15 ms shrinks to 12; the
    // next try counts 33 already slept and stops.
    if (slept + delay > budgetMs) delay = budgetMs - slept;
    if (delay <= 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return true;
}

int beginReadWithin(Pager* pager, int budgetMs) {
    for (int prior = 0;; prior++) {
        int rc = pager->beginRead();
        // Any result but SQLITE_BUSY returns at once, SQLITE_OK included.
        if (rc != SQLITE_BUSY || !sleepBeforeRetry(prior, budgetMs)) return rc;
    }
}

}  // namespace sqlite2
