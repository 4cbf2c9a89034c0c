// Export of a whole generated database (the root folder) to a pss-db file, for databases of
// 20,000 and 80,000 questions; the target is a quarter of a second for 20,000. Each prints its
// time as a ratio to the I/O floor (io_floor.h), the statements it ran and the time per statement. Peak
// memory is measured on the pssdb-export tool instead (its resident set must not grow with the database),
// since the builder that makes the databases here holds a whole file in memory.
//
// BM_WalkOnly reads exactly what the export reads, without formatting or writing, so the
// difference between the two is the cost of the output side. Argument 2 is 1 when the walk holds
// the database's shared lock throughout, as the export does, and 0 when each statement takes it
// on its own: the difference is the engine's per-statement locking and cache refresh.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "db/SqliteCursor.h"
#include "export/PssDbWriter.h"
#include "io_floor.h"
#include "model/FolderHierarchy.h"
#include "model/StudyDatabase.h"
#include "tools/common/StudyGenerator.h"

namespace fs = std::filesystem;

namespace {

fs::path benchDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "quorvane-export-bench";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// The generated database of n questions, made once per process.
std::string databaseOf(int n) {
    static std::map<int, std::string> made;
    auto it = made.find(n);
    if (it != made.end()) return it->second;
    const std::string path = (benchDir() / ("pstudy-" + std::to_string(n) + ".db")).string();
    sqlite2::DatabaseBuilder builder;
    studygen::PStudyShape shape;
    shape.questions = n;
    std::string err;
    if (!studygen::addPStudyContent(&builder, shape, &err) || !builder.write(path, &err)) {
        std::fprintf(stderr, "cannot build %s: %s\n", path.c_str(), err.c_str());
        return std::string();
    }
    made[n] = path;
    return path;
}

void BM_ExportRoot(benchmark::State& state) {
    const std::string db = databaseOf(static_cast<int>(state.range(0)));
    StudyDatabase database;
    if (db.empty() || !database.open(fs::path(db).wstring().c_str())) {
        state.SkipWithError("no database");
        return;
    }
    const fs::path out = benchDir() / "root.pssdb7x";
    uint64_t statements = 0;
    double seconds = 0;
    for (auto _ : state) {
        const uint64_t before = sqliteplus::compiledStatementCount();
        const auto start = std::chrono::steady_clock::now();
        PssDbWriter writer(database.createConnection());
        if (!writer.writeFile(0, out.wstring())) state.SkipWithError("export failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        statements = sqliteplus::compiledStatementCount() - before;
    }
    const uint64_t bytes = fs::file_size(out);
    const double perExport = seconds / double(state.iterations());
    const double floor = iofloor::seconds(db, bytes, (benchDir() / "floor.tmp").string());
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["statements"] = static_cast<double>(statements);
    state.counters["us_per_statement"] = statements ? perExport * 1e6 / double(statements) : 0;
    state.counters["io_floor_ms"] = floor * 1e3;
    state.counters["x_io_floor"] = floor > 0 ? perExport / floor : 0;
}

// The same reads as the export, in the same order, with nothing formatted or written.
void walk(ConnectionRef& conn, int eid, long& sink) {
    const int type = eid == 0 ? 0 : getElementType(conn, eid);
    if (eid != 0) {
        ElementInfo info = getElementInfo(conn, eid);
        sink += static_cast<long>(elementPath(conn, eid).size()) + info.author()[0] + info.writer()[0] +
                info.description()[0] + info.ctime() + info.utime();
    }
    std::vector<int> ids;
    if (type == 0) {
        getChildIds(conn, ids, eid);
        for (int child : ids) walk(conn, child, sink);
        return;
    }
    getQuestionIds(conn, ids, eid);
    for (int qid : ids) {
        Question q = getQuestion(conn, qid);
        sink += static_cast<long>(q.question().size() + q.answer().size() + q.hint().size() +
                                  q.description().size() + q.pronounce().size()) +
                q.wavfilename()[0] + q.ext1()[0] + q.ext2()[0] + q.ctime() + q.utime() +
                findSqlInt(conn, L"SELECT mode FROM question WHERE qid=%d", qid);
    }
}

void BM_WalkOnly(benchmark::State& state) {
    const std::string db = databaseOf(static_cast<int>(state.range(0)));
    StudyDatabase database;
    if (db.empty() || !database.open(fs::path(db).wstring().c_str())) {
        state.SkipWithError("no database");
        return;
    }
    for (auto _ : state) {
        ConnectionRef conn = database.createConnection();
        sqliteplus::CursorRef lock;
        if (state.range(1)) {
            lock = conn->createCursor(L"SELECT name FROM sqlite_master");
            lock->next();
        }
        long sink = 0;
        walk(conn, 0, sink);
        benchmark::DoNotOptimize(sink);
    }
}

}  // namespace

BENCHMARK(BM_ExportRoot)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkOnly)->Args({20000, 1})->Args({20000, 0})->Args({80000, 1})->Unit(benchmark::kMillisecond);
