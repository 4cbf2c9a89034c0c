// CountedRef: a counted shared handle. Handles that share one target share one separately
// allocated counter; the last handle to be released destroys the target, then frees the counter.
// The target needs no virtual destructor and no count of its own. Invariants: an empty handle
// has both pointers null; a non-empty handle's counter is at least 1.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "db/RecycledBlocks.h"

namespace sqliteplus {

template <typename T>
class CountedRef {
public:
    CountedRef() = default;

    // Wraps a newly created object: the handle becomes its first owner.
    explicit CountedRef(T* newTarget) : target(newTarget), counter(newCounter()) {}

    CountedRef(const CountedRef& other) : target(other.target), counter(other.counter) {
        if (counter) counter->fetch_add(1);
    }

    CountedRef& operator=(const CountedRef& other) {
        if (this != &other) {
            // Take the new count first, so assigning a handle to a copy of itself is safe.
            if (other.counter) other.counter->fetch_add(1);
            release();
            target = other.target;
            counter = other.counter;
        }
        return *this;
    }

    ~CountedRef() { release(); }

    // Drops this handle's share; the last share destroys the target and then the counter.
    void release() {
        if (counter) {
            if (counter->fetch_sub(1) == 1) {
                delete target;
                counter->~atomic();
                Counters::give(counter);
            }
        }
        target = nullptr;
        counter = nullptr;
    }

    T* operator->() const { return target; }
    T& operator*() const { return *target; }
    T* get() const { return target; }
    bool empty() const { return counter == nullptr; }
    int32_t useCount() const { return counter ? counter->load() : 0; }

private:
    // Counters come from a list of freed ones: a handle is made for every statement.
    using Counters = RecycledBlocks<sizeof(std::atomic<int32_t>)>;
    static std::atomic<int32_t>* newCounter() { return new (Counters::take()) std::atomic<int32_t>(1); }

    T* target = nullptr;                      // the shared object
    std::atomic<int32_t>* counter = nullptr;  // handles sharing target
};

}  // namespace sqliteplus
