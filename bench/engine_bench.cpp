// Engine benchmarks on databases shaped like the study program's, made by the builder:
//   - a point query, SELECT answer FROM question WHERE qid=N, compiled, stepped and finalized,
//     with qid the INTEGER PRIMARY KEY, through an index (folder.fid), and with no index at all
//     (warm: the engine's in-memory index is built by the first query and kept while an outer
//     statement holds the lock; without one, every query is a lock of its own and reads the
//     whole table again, as the library's scan does);
//   - the selection dialog's tree fill over 2,000 folders: one statement per folder, nested as the
//     tree control runs them (one lock throughout), or each with a lock of its own; and over 500 to
//     8,000 folders of a tree with repeating names and folder rows out of eid order, with the
//     study program's indices and without;
//   - opening a 40 MB database, and a schema of 20,000 or 40,000 tables;
//   - the engine's heap: every operator new of this program is counted, and the peak while a
//     40 MB database is opened, scanned in full and queried is reported (heap_peak_MB).
// Each point query also prints x_io_floor: its time against the I/O floor's share of one statement
// (io_floor.h) in the export of the 20,000-question database; the tree fill against reading its
// database's file.
// Report medians with --benchmark_repetitions=10 --benchmark_report_aggregates_only=true.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/SqliteCursor.h"
#include "export/PssDbWriter.h"
#include "io_floor.h"
#include "model/StudyDatabase.h"
#include "sqlite2/builder/builder.h"
#include "sqlite2/sqlite.h"
#include "support/HeapMeter.h"
#include "tools/common/FolderTreeGenerator.h"
#include "tools/common/StudyGenerator.h"

// --- Databases ----------------------------------------------------------------------------------

namespace {

constexpr int kQuestions = 20000;
constexpr int kLargeQuestions = 33000;  // about 40 MB

// The file at path, built by fill (into an empty builder) the first time it is asked for.
template <typename Fill>
std::string builtOnce(const std::string& path, Fill fill) {
    if (access(path.c_str(), F_OK) == 0) return path;
    sqlite2::DatabaseBuilder builder;
    std::string err;
    if (!fill(&builder, &err) || !builder.write(path, &err)) {
        std::fprintf(stderr, "engine_bench: cannot build %s: %s\n", path.c_str(), err.c_str());
        std::exit(1);
    }
    return path;
}

// Builds (once per run) a database in the temporary folder and returns its path.
std::string database(int questions, bool indexed) {
    std::string path = "/tmp/quorvane_bench_" + std::to_string(getpid()) + "_" + std::to_string(questions) +
                       (indexed ? "_ix" : "_noix") + ".db";
    return builtOnce(path, [&](sqlite2::DatabaseBuilder* builder, std::string* err) {
        studygen::PStudyShape shape;
        shape.questions = questions;
        shape.indexed = indexed;
        return studygen::addPStudyContent(builder, shape, err);
    });
}

struct Cleanup {
    ~Cleanup() {
        std::remove(("/tmp/quorvane_bench_" + std::to_string(getpid()) + "_folders.db").c_str());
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

// The I/O floor's share of one statement: the floor of exporting the root of the indexed
// 20,000-question database, divided by the statements that export runs. Measured once.
double floorPerStatement();

// With `nested`, an outer statement stands in the middle of its rows throughout, as when the
// exporter walks a section's questions: the read lock is then held, and the per-statement lock
// round is not paid: lock, stat, journal check, and a new snapshot whose pages (page 1 and the
// query's path down its tree) are read from the file again (about 28 us for a rowid lookup on the
// benchmark machine, against 3 to 6 us nested).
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
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::snprintf(sql, sizeof sql, format, 1 + int(rng() % unsigned(range)));
        benchmark::DoNotOptimize(runQuery(db, sql));
    }
    const double perQuery = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                            double(state.iterations());
    const double share = floorPerStatement();
    state.counters["x_io_floor"] = share > 0 ? perQuery / share : 0;
    if (outer) sqlite_finalize(outer, nullptr);
    sqlite_close(db);
}

// Ids are drawn from the first `range` rows: a working set that stays in the page cache, like
// the questions of the collection being exported. The "AllRows" variants spread over the whole
// 24 MB table, so most pages come from the file (through the system's cache) each time.
constexpr int kWarmRange = 1000;

double floorPerStatement() {
    static const double share = [] {
        const std::string path = database(kQuestions, true);
        const std::string out = "/tmp/quorvane_bench_" + std::to_string(getpid()) + "_export.pssdb7x";
        StudyDatabase study;
        if (!study.open(std::filesystem::path(path).wstring().c_str())) return 0.0;
        const uint64_t before = sqliteplus::compiledStatementCount();
        PssDbWriter writer(study.createConnection());
        if (!writer.writeFile(0, std::filesystem::path(out).wstring())) return 0.0;
        const uint64_t statements = sqliteplus::compiledStatementCount() - before;
        const uint64_t bytes = std::filesystem::file_size(out);
        std::remove(out.c_str());
        const double floor = iofloor::seconds(path, bytes, out);
        return statements ? floor / double(statements) : 0.0;
    }();
    return share;
}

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

// A schema of n one-column tables, each with its root page.
std::string manyTables(int n) {
    std::string path =
        "/tmp/quorvane_bench_" + std::to_string(getpid()) + "_tables" + std::to_string(n) + ".db";
    if (access(path.c_str(), F_OK) == 0) return path;
    sqlite2::DatabaseBuilder builder;
    std::string err;
    for (int i = 0; i < n; i++) {
        if (!builder.addTable("CREATE TABLE t" + std::to_string(i) + "(a)", &err)) break;
    }
    if (!err.empty() || !builder.write(path, &err)) {
        std::fprintf(stderr, "engine_bench: cannot build %s: %s\n", path.c_str(), err.c_str());
        std::exit(1);
    }
    return path;
}

void BM_OpenManyTables(benchmark::State& state) {
    std::string path = manyTables(int(state.range(0)));
    for (auto _ : state) {
        sqlite* db = openOrDie(path);
        sqlite_close(db);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_OpenManyTables)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The study program's tables with kFolders folders, four to a parent folder, and a section with
// five questions in each, indexed as the study program indexes them (folder.fid, section.sid).
constexpr int kFolders = 2000;

std::string folderTree() {
    std::string path = "/tmp/quorvane_bench_" + std::to_string(getpid()) + "_folders.db";
    if (access(path.c_str(), F_OK) == 0) return path;
    sqlite2::DatabaseBuilder b;
    std::string err;
    auto text = [](int v) { return std::optional<std::string>(std::to_string(v)); };
    bool ok =
        b.addTable(
            "CREATE TABLE element_info(eid INTEGER PRIMARY KEY, type INTEGER, name TEXT, author TEXT, "
            "writer TEXT, description TEXT, ctime INTEGER, utime INTEGER)",
            &err) &&
        b.addTable("CREATE TABLE folder(fid INTEGER, eid INTEGER)", &err) &&
        b.addTable("CREATE TABLE section(sid INTEGER, qid INTEGER)", &err) &&
        b.addTable("CREATE TABLE question(qid INTEGER PRIMARY KEY, question TEXT, answer TEXT)", &err) &&
        b.addIndex("CREATE INDEX folder_fid ON folder(fid)", &err) &&
        b.addIndex("CREATE INDEX section_sid ON section(sid)", &err);
    int folderRow = 0, qid = 0;
    for (int k = 1; ok && k <= kFolders; k++) {
        ok = b.addRow("element_info", k,
                      {text(k), text(0), "フォルダ " + std::to_string(k), "作成者", "", "", text(0), text(0)},
                      &err) &&
             b.addRow("folder", ++folderRow, {text(k <= 4 ? 0 : (k - 1) / 4), text(k)}, &err);
    }
    for (int s = 0; ok && s < kFolders; s++) {
        const int eid = kFolders + 1 + s;
        ok = b.addRow("element_info", eid,
                      {text(eid), text(1), "問題集 " + std::to_string(s), "作成者", "編集部", "", text(0),
                       text(0)},
                      &err) &&
             b.addRow("folder", ++folderRow, {text(1 + s), text(eid)}, &err);
        for (int i = 0; ok && i < 5; i++) {
            ++qid;
            ok = b.addRow("section", qid, {text(eid), text(qid)}, &err) &&
                 b.addRow("question", qid, {text(qid), "第" + std::to_string(qid) + "問", "答え"}, &err);
        }
    }
    if (!ok || !b.write(path, &err)) {
        std::fprintf(stderr, "engine_bench: cannot build %s: %s\n", path.c_str(), err.c_str());
        std::exit(1);
    }
    return path;
}

// The selection dialog's fill: the root folder's statement, then, depth first, one for every
// folder among the rows. nested: as the tree control does it, a statement stays in the middle of
// its rows while the folders below its current row are read, so the read lock is held
// throughout; otherwise each statement runs to its end before the next begins, each with a lock
// of its own.
sqlite_vm* folderStatement(sqlite* db, int fid) {
    char sql[256];
    std::snprintf(
        sql, sizeof sql,
        "SELECT e.eid, type, name FROM element_info as e, folder as f WHERE e.eid = f.eid AND f.fid = %d "
        "ORDER BY name",
        fid);
    sqlite_vm* vm = nullptr;
    if (sqlite_compile(db, sql, nullptr, &vm, nullptr) != SQLITE_OK) return nullptr;
    return vm;
}

// Runs the fill once; returns the number of statements.
int fillTree(sqlite* db, bool nested) {
    int statements = 0;
    std::vector<sqlite_vm*> levels;  // nested: the open statements, the root's first
    std::vector<int> pending{0};     // otherwise: folders still to read
    if (nested) {
        levels.push_back(folderStatement(db, 0));
        pending.clear();
    }
    while (!levels.empty() || !pending.empty()) {
        int n;
        const char** values;
        if (!nested) {
            int fid = pending.back();
            pending.pop_back();
            sqlite_vm* vm = folderStatement(db, fid);
            statements++;
            while (vm && sqlite_step(vm, &n, &values, nullptr) == SQLITE_ROW)
                if (std::atoi(values[1]) == 0) pending.push_back(std::atoi(values[0]));
            sqlite_finalize(vm, nullptr);
            continue;
        }
        sqlite_vm* vm = levels.back();
        if (!vm || sqlite_step(vm, &n, &values, nullptr) != SQLITE_ROW) {
            if (vm) sqlite_finalize(vm, nullptr);
            levels.pop_back();
            statements++;
            continue;
        }
        if (std::atoi(values[1]) == 0) levels.push_back(folderStatement(db, std::atoi(values[0])));
    }
    return statements;
}

void treeFill(benchmark::State& state, const std::string& path, bool nested) {
    sqlite* db = openOrDie(path);
    int statements = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        statements = fillTree(db, nested);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["statements"] = statements;
    const double floor = iofloor::seconds(path, 0, path + ".floor");
    state.counters["x_io_floor"] = floor > 0 ? seconds / double(state.iterations()) / floor : 0;
    sqlite_close(db);
}

void BM_TreeFill2000Folders(benchmark::State& state) { treeFill(state, folderTree(), state.range(0) != 0); }
BENCHMARK(BM_TreeFill2000Folders)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// The tree as the study program leaves it (FolderTreeGenerator.h): names repeating among
// siblings, folder rows out of eid order, one or two collections per folder; with the program's
// indices or without any. Arguments: folders, indexed, nested.
std::string shuffledTree(int folders, bool indexed) {
    std::string path = "/tmp/quorvane_bench_" + std::to_string(getpid()) + "_tree" + std::to_string(folders) +
                       (indexed ? "_ix" : "_noix") + ".db";
    return builtOnce(path, [&](sqlite2::DatabaseBuilder* builder, std::string* err) {
        studygen::FolderTreeShape shape;
        shape.folders = folders;
        shape.indexed = indexed;
        return studygen::addFolderTree(builder, shape, err);
    });
}

void BM_TreeFill(benchmark::State& state) {
    const std::string path = shuffledTree(int(state.range(0)), state.range(1) != 0);
    treeFill(state, path, state.range(2) != 0);
    std::remove(path.c_str());
}
BENCHMARK(BM_TreeFill)
    ->ArgNames({"folders", "indexed", "nested"})
    ->ArgsProduct({{500, 1000, 2000, 8000}, {1, 0}, {1}})
    ->Args({2000, 1, 0})
    ->Args({2000, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

void BM_HeapPeak40MB(benchmark::State& state) {
    std::string path = database(kLargeQuestions, false);
    for (auto _ : state) {
        heapmeter::Peak peak;
        sqlite* db = openOrDie(path);
        benchmark::DoNotOptimize(runQuery(db, "SELECT * FROM question"));
        benchmark::DoNotOptimize(runQuery(db, "SELECT answer FROM question WHERE qid=32999"));
        benchmark::DoNotOptimize(runQuery(db, "SELECT answer FROM question WHERE qid=17"));
        benchmark::DoNotOptimize(runQuery(db, "SELECT qid, mode FROM question ORDER BY mode"));
        sqlite_close(db);
        state.counters["heap_peak_MB"] = double(peak.peakAbove()) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_HeapPeak40MB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
