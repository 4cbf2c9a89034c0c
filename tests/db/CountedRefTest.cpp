// CountedRef: handles sharing one target share one counter; the last release destroys the target.
// A probe type counts its own destructions, so each test sees exactly when that happens.
#include "db/CountedRef.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using sqliteplus::CountedRef;

namespace {

// No virtual destructor and no count of its own, like Connection and SqliteCursor.
struct Probe {
    explicit Probe(int* destroyedCounter) : destroyed(destroyedCounter) {}
    ~Probe() { ++*destroyed; }
    int value = 7;
    int* destroyed;
};

using ProbeRef = CountedRef<Probe>;

TEST(CountedRefTest, NewHandleOwnsTheTarget) {
    int destroyed = 0;
    {
        ProbeRef ref(new Probe(&destroyed));
        EXPECT_FALSE(ref.empty());
        EXPECT_EQ(1, ref.useCount());
        EXPECT_EQ(7, ref->value);
        EXPECT_EQ(7, (*ref).value);
        EXPECT_EQ(0, destroyed);
    }
    EXPECT_EQ(1, destroyed);
}

TEST(CountedRefTest, LastOfTwoHandlesDestroysTheTarget) {
    int destroyed = 0;
    auto* first = new ProbeRef(new Probe(&destroyed));
    auto* second = new ProbeRef(*first);
    EXPECT_EQ(first->get(), second->get());
    EXPECT_EQ(2, first->useCount());

    delete first;
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(1, second->useCount());
    EXPECT_EQ(7, (*second)->value);

    delete second;
    EXPECT_EQ(1, destroyed);
}

void takesByValue(ProbeRef copy, int expectedCount) { EXPECT_EQ(expectedCount, copy.useCount()); }

TEST(CountedRefTest, PassingByValueCountsAndReleases) {
    int destroyed = 0;
    ProbeRef ref(new Probe(&destroyed));
    takesByValue(ref, 2);
    EXPECT_EQ(1, ref.useCount());
    EXPECT_EQ(0, destroyed);
}

TEST(CountedRefTest, ExplicitReleaseEmptiesOnlyThatHandle) {
    int destroyed = 0;
    ProbeRef a(new Probe(&destroyed));
    ProbeRef b(a);
    a.release();
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(nullptr, a.get());
    EXPECT_EQ(0, destroyed);
    a.release();  // releasing an empty handle does nothing
    EXPECT_EQ(1, b.useCount());
    b.release();
    EXPECT_EQ(1, destroyed);
    EXPECT_TRUE(b.empty());
}

TEST(CountedRefTest, CopyOfEmptyHandleIsEmpty) {
    ProbeRef empty;
    ProbeRef copy(empty);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(0, copy.useCount());
    EXPECT_EQ(nullptr, copy.get());

    int destroyed = 0;
    ProbeRef assigned(new Probe(&destroyed));
    assigned = empty;  // taking an empty handle releases the old target
    EXPECT_TRUE(assigned.empty());
    EXPECT_EQ(1, destroyed);
}

TEST(CountedRefTest, AssignmentReleasesTheOldTargetAndSharesTheNew) {
    int destroyedA = 0, destroyedB = 0;
    ProbeRef a(new Probe(&destroyedA));
    ProbeRef b(new Probe(&destroyedB));
    ProbeRef keepB(b);

    a = b;
    EXPECT_EQ(1, destroyedA);
    EXPECT_EQ(0, destroyedB);
    EXPECT_EQ(3, b.useCount());
    EXPECT_EQ(b.get(), a.get());

    a.release();
    b.release();
    EXPECT_EQ(0, destroyedB);
    keepB.release();
    EXPECT_EQ(1, destroyedB);
}

TEST(CountedRefTest, SelfAssignmentKeepsTheTarget) {
    int destroyed = 0;
    ProbeRef ref(new Probe(&destroyed));
    ProbeRef& alias = ref;
    ref = alias;
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(1, ref.useCount());
    EXPECT_EQ(7, ref->value);

    // Assigning a handle that shares the same target, as the last other holder goes away.
    ProbeRef* other = new ProbeRef(ref);
    ref = *other;
    delete other;
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(1, ref.useCount());

    ProbeRef empty;
    ProbeRef& emptyAlias = empty;
    empty = emptyAlias;
    EXPECT_TRUE(empty.empty());
}

TEST(CountedRefTest, NullTargetIsCountedAndFreedWithoutHarm) {
    ProbeRef ref(static_cast<Probe*>(nullptr));
    EXPECT_FALSE(ref.empty());
    ProbeRef copy(ref);
    EXPECT_EQ(2, copy.useCount());
}

// The counter is changed atomically: handles copied and released on several threads at once
// destroy the target exactly once, after the last release.
TEST(CountedRefTest, ConcurrentCopiesDestroyTheTargetOnce) {
    int destroyed = 0;
    {
        ProbeRef shared(new Probe(&destroyed));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([shared] {
                for (int i = 0; i < 20000; ++i) {
                    ProbeRef copy(shared);
                    ProbeRef other;
                    other = copy;
                }
            });
        }
        for (std::thread& th : threads) th.join();
        EXPECT_EQ(0, destroyed);
        EXPECT_EQ(1, shared.useCount());
    }
    EXPECT_EQ(1, destroyed);
}

}  // namespace
