// Engine benchmarks on databases shaped like the study program's, made by the builder:
//   - a point query, SELECT answer FROM question WHERE qid=N, compiled, stepped and finalized,
//     with qid the INTEGER PRIMARY KEY, through an index (folder.fid), and with no index at all
//     (warm: the engine's in-memory index is built by the first query and kept);
//   - opening a 40 MB database;
//   - the engine's heap: every operator new of this program is counted, and the peak while a
//     40 MB database is opened, scanned in full and queried is reported (heap_peak_MB).
// Report medians with --benchmark_repetitions=10 --benchmark_report_aggregates_only=true.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

#include "sqlite2/builder/builder.h"
#include "sqlite2/sqlite.h"
#include "tools/common/StudyGenerator.h"

// --- Heap accounting --------------------------------------------------------------------------

namespace {

std::atomic<size_t> gHeapNow{0};
std::atomic<size_t> gHeapPeak{0};
constexpr size_t kHeader = 16;  // keeps the caller's block 16-byte aligned

void* countedAlloc(size_t n) {
    void* p = std::malloc(n + kHeader);
    if (!p) return nullptr;
    *static_cast<size_t*>(p) = n;
    size_t now = gHeapNow.fetch_add(n) + n;
    size_t peak = gHeapPeak.load();
    while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(p) + kHeader;
}

void countedFree(void* q) {
    if (!q) return;
    void* p = static_cast<char*>(q) - kHeader;
    gHeapNow.fetch_sub(*static_cast<size_t*>(p));
    std::free(p);
}

}  // namespace

void* operator new(size_t n) {
    void* p = countedAlloc(n);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return countedAlloc(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return countedAlloc(n); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, size_t) noexcept { countedFree(p); }
void operator delete[](void* p, size_t) noexcept { countedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { countedFree(p); }

// --- Databases ----------------------------------------------------------------------------------

namespace {

constexpr int kQuestions = 20000;
constexpr int kLargeQuestions = 33000;  // about 40 MB

// Builds (once per run) a database in the temporary folder and returns its path.
std::string database(int questions, bool indexed) {
    std::string path = "/tmp/quorvane_bench_" + std::to_string(getpid()) + "_" + std::to_string(questions) +
                       (indexed ? "_ix" : "_noix") + ".db";
    if (access(path.c_str(), F_OK) == 0) return path;
    sqlite2::DatabaseBuilder builder;
    studygen::PStudyShape shape;
    shape.questions = questions;
    shape.indexed = indexed;
    std::string err;
    if (!studygen::addPStudyContent(&builder, shape, &err) || !builder.write(path, &err)) {
        std::fprintf(stderr, "engine_bench: cannot build %s: %s\n", path.c_str(), err.c_str());
        std::exit(1);
    }
    return path;
}

struct Cleanup {
    ~Cleanup() {
        for (int q : {kQuestions, kLargeQuestions})
            for (const char* kind : {"_ix", "_noix"})
                std::remove(("/tmp/quorvane_bench_" + std::to_string(getpid()) + "_" + std::to_string(q) +
                             kind + ".db")
                                .c_str());
    }
} gCleanup;

sqlite* openOrDie(const std::string& path) {
    char* message = nullptr;
    sqlite* db = sqlite_open(path.c_str(), 0, &message);
    if (!db) {
        std::fprintf(stderr, "engine_bench: %s: %s\n", path.c_str(), message ? message : "?");
        std::exit(1);
    }
    return db;
}

// Compiles, steps to the end and finalizes one statement; returns the number of rows.
int runQuery(sqlite* db, const char* sql) {
    sqlite_vm* vm = nullptr;
    char* message = nullptr;
    if (sqlite_compile(db, sql, nullptr, &vm, &message) != SQLITE_OK || !vm) {
        std::fprintf(stderr, "engine_bench: %s: %s\n", sql, message ? message : "no statement");
        std::exit(1);
    }
    int rows = 0, n;
    const char** values;
    const char** names;
    while (sqlite_step(vm, &n, &values, &names) == SQLITE_ROW) rows++;
    sqlite_finalize(vm, nullptr);
    return rows;
}

// With `nested`, an outer statement stands in the middle of its rows throughout, as when the
// exporter walks a section's questions: the read lock is then held, and the per-statement lock
// round (lock, stat, journal check, page-1 check, unlock: about 14 us of system calls on the
// benchmark machine) is not paid.
void pointQueries(benchmark::State& state, const std::string& path, const char* format, int range,
                  bool nested = false) {
    sqlite* db = openOrDie(path);
    sqlite_vm* outer = nullptr;
    if (nested) {
        int n;
        const char** values;
        const char** names;
        if (sqlite_compile(db, "SELECT * FROM sqlite_master", nullptr, &outer, nullptr) != SQLITE_OK ||
            !outer || sqlite_step(outer, &n, &values, &names) != SQLITE_ROW)
            state.SkipWithError("outer statement failed");
    }
    std::mt19937 rng(7);
    char sql[128];
    std::snprintf(sql, sizeof sql, format, range);
    if (runQuery(db, sql) < 1) state.SkipWithError("the last id of the range has no row");
    for (auto _ : state) {
        std::snprintf(sql, sizeof sql, format, 1 + int(rng() % unsigned(range)));
        benchmark::DoNotOptimize(runQuery(db, sql));
    }
    if (outer) sqlite_finalize(outer, nullptr);
    sqlite_close(db);
}

// Ids are drawn from the first `range` rows: a working set that stays in the page cache, like
// the questions of the collection being exported. The "AllRows" variants spread over the whole
// 24 MB table, so most pages come from the file (through the system's cache) each time.
constexpr int kWarmRange = 1000;

void BM_PointQuery_IntegerPrimaryKey(benchmark::State& state) {
    pointQueries(state, database(kQuestions, true), "SELECT answer FROM question WHERE qid=%d",
                 int(state.range(0)));
}
BENCHMARK(BM_PointQuery_IntegerPrimaryKey)->Arg(kWarmRange)->Arg(kQuestions);

void BM_PointQuery_IntegerPrimaryKey_Nested(benchmark::State& state) {
    pointQueries(state, database(kQuestions, true), "SELECT answer FROM question WHERE qid=%d",
                 int(state.range(0)), true);
}
BENCHMARK(BM_PointQuery_IntegerPrimaryKey_Nested)->Arg(kWarmRange)->Arg(kQuestions);

void BM_PointQuery_Indexed_Nested(benchmark::State& state) {
    pointQueries(state, database(kQuestions, true), "SELECT fid FROM folder WHERE eid=%d",
                 int(state.range(0)), true);
}
BENCHMARK(BM_PointQuery_Indexed_Nested)->Arg(200);

void BM_PointQuery_Indexed(benchmark::State& state) {
    // folder.eid carries an index in the indexed shape.
    pointQueries(state, database(kQuestions, true), "SELECT fid FROM folder WHERE eid=%d",
                 int(state.range(0)));
}
BENCHMARK(BM_PointQuery_Indexed)->Arg(200);

void BM_PointQuery_NoIndexWarm(benchmark::State& state) {
    pointQueries(state, database(kQuestions, false), "SELECT answer FROM question WHERE qid=%d",
                 int(state.range(0)));
}
BENCHMARK(BM_PointQuery_NoIndexWarm)->Arg(kWarmRange)->Arg(kQuestions);

void BM_PointQuery_NoIndexWarm_Nested(benchmark::State& state) {
    pointQueries(state, database(kQuestions, false), "SELECT answer FROM question WHERE qid=%d",
                 int(state.range(0)), true);
}
BENCHMARK(BM_PointQuery_NoIndexWarm_Nested)->Arg(kWarmRange)->Arg(kQuestions);

void BM_Open40MB(benchmark::State& state) {
    std::string path = database(kLargeQuestions, true);
    for (auto _ : state) {
        sqlite* db = openOrDie(path);
        sqlite_close(db);
    }
}
BENCHMARK(BM_Open40MB)->Unit(benchmark::kMicrosecond);

void BM_HeapPeak40MB(benchmark::State& state) {
    std::string path = database(kLargeQuestions, false);
    for (auto _ : state) {
        gHeapPeak.store(gHeapNow.load());
        size_t base = gHeapNow.load();
        sqlite* db = openOrDie(path);
        benchmark::DoNotOptimize(runQuery(db, "SELECT * FROM question"));
        benchmark::DoNotOptimize(runQuery(db, "SELECT answer FROM question WHERE qid=32999"));
        benchmark::DoNotOptimize(runQuery(db, "SELECT answer FROM question WHERE qid=17"));
        benchmark::DoNotOptimize(runQuery(db, "SELECT qid, mode FROM question ORDER BY mode"));
        sqlite_close(db);
        state.counters["heap_peak_MB"] = double(gHeapPeak.load() - base) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_HeapPeak40MB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
