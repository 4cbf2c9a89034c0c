// The walks of the folder tree that the command line makes: pssdb-export --list (listElements)
// on a tree of 20,000 elements and on a chain of folders 4,000 deep, and the export of that chain
// (PssDbWriter). Targets: under a second each. BM_ListByFolder is the list read as the dialog's
// tree reads it, one statement per folder, for comparison on smaller trees.
//
// The tree: folders four to a parent, the rest collections spread over the folders with two
// questions each; names repeat among siblings. The chain: folder k holds folder k + 1, the last
// holds one collection. Both are indexed as the study program indexes them (folder.fid,
// section.sid).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "export/PssDbWriter.h"
#include "model/ElementList.h"
#include "model/StudyDatabase.h"
#include "platform/TextConvert.h"
#include "sqlite2/builder/builder.h"
#include "tools/common/TargetNotation.h"

namespace fs = std::filesystem;

namespace {

fs::path benchDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "quorvane-walk-bench";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

std::optional<std::string> text(int v) { return std::to_string(v); }

bool declareTables(sqlite2::DatabaseBuilder& b, std::string& err) {
    return b.addTable(
               "CREATE TABLE element_info(eid INTEGER PRIMARY KEY, type INTEGER, name TEXT, author TEXT, "
               "writer TEXT, description TEXT, ctime INTEGER, utime INTEGER)",
               &err) &&
           b.addTable("CREATE TABLE folder(fid INTEGER, eid INTEGER)", &err) &&
           b.addTable("CREATE TABLE section(sid INTEGER, qid INTEGER)", &err) &&
           b.addTable(
               "CREATE TABLE question(qid INTEGER PRIMARY KEY, question TEXT, answer TEXT, hint TEXT, "
               "description TEXT, wavfilename TEXT, pronounce TEXT, mode INTEGER, ctime INTEGER, "
               "utime INTEGER, ext1 TEXT, ext2 TEXT)",
               &err) &&
           b.addIndex("CREATE INDEX folder_fid ON folder(fid)", &err) &&
           b.addIndex("CREATE INDEX section_sid ON section(sid)", &err);
}

struct Rows {
    sqlite2::DatabaseBuilder& b;
    std::string& err;
    int folderRow = 0, qid = 0;
    bool element(int eid, int type, const std::string& name) {
        return b.addRow("element_info", eid, {text(eid), text(type), name, "", "", "", text(0), text(0)},
                        &err);
    }
    bool place(int fid, int eid) { return b.addRow("folder", ++folderRow, {text(fid), text(eid)}, &err); }
    bool question(int sid) {
        ++qid;
        return b.addRow("section", qid, {text(sid), text(qid)}, &err) &&
               b.addRow("question", qid,
                        {text(qid), "問" + std::to_string(qid), "答え", "", "", "", "", text(0), text(0),
                         text(0), "", ""},
                        &err);
    }
};

// kind 0: a tree of `elements` elements; kind 1: a chain of `elements` folders. Made once.
std::string databaseOf(int kind, int elements) {
    static std::map<std::pair<int, int>, std::string> made;
    auto it = made.find({kind, elements});
    if (it != made.end()) return it->second;
    const std::string path =
        (benchDir() / ((kind == 0 ? "tree-" : "chain-") + std::to_string(elements) + ".db")).string();
    sqlite2::DatabaseBuilder b;
    std::string err;
    Rows rows{b, err};
    bool ok = declareTables(b, err);
    if (kind == 0) {
        const int folders = elements / 4;
        for (int k = 1; ok && k <= folders; ++k)
            ok = rows.element(k, 0, "フォルダ " + std::to_string(k % 50)) &&
                 rows.place(k <= 4 ? 0 : (k - 1) / 4, k);
        for (int s = 0; ok && s < elements - folders; ++s) {
            const int eid = folders + 1 + s;
            ok = rows.element(eid, 1, "問題集 " + std::to_string(s % 100)) &&
                 rows.place(1 + s % folders, eid) && rows.question(eid) && rows.question(eid);
        }
    } else {
        for (int k = 1; ok && k <= elements; ++k)
            ok = rows.element(k, 0, "F" + std::to_string(k)) && rows.place(k - 1, k);
        ok = ok && rows.element(elements + 1, 1, "S") && rows.place(elements, elements + 1) &&
             rows.question(elements + 1);
    }
    if (!ok || !b.write(path, &err)) {
        std::fprintf(stderr, "walk_bench: cannot build %s: %s\n", path.c_str(), err.c_str());
        std::exit(1);
    }
    made[{kind, elements}] = path;
    return path;
}

void list(benchmark::State& state, bool byFolder) {
    const std::string db = databaseOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    StudyDatabase database;
    if (!database.open(sqliteplus::fromUtf8(db.c_str()).c_str())) {
        state.SkipWithError("cannot open the database");
        return;
    }
    ConnectionRef conn = database.createConnection();
    std::vector<ListedElement> elements;
    const ElementNaming naming = targetnotation::listNaming();
    for (auto _ : state) {
        const ListResult r =
            byFolder ? listElementsByFolder(conn, naming, elements) : listElements(conn, naming, elements);
        if (r != ListResult::Complete) state.SkipWithError("the list failed");
        benchmark::DoNotOptimize(elements.data());
    }
    state.counters["listed"] = static_cast<double>(elements.size());
}

void BM_List(benchmark::State& state) { list(state, false); }
void BM_ListByFolder(benchmark::State& state) { list(state, true); }

void BM_ExportChain(benchmark::State& state) {
    const std::string db = databaseOf(1, static_cast<int>(state.range(0)));
    StudyDatabase database;
    if (!database.open(sqliteplus::fromUtf8(db.c_str()).c_str())) {
        state.SkipWithError("cannot open the database");
        return;
    }
    const std::wstring out = (benchDir() / "chain.pssdb7x").wstring();
    for (auto _ : state) {
        PssDbWriter writer(database.createConnection());
        if (!writer.writeFile(0, out)) state.SkipWithError("the export failed");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(benchDir() / "chain.pssdb7x"));
}

}  // namespace

// Arguments: kind (0 tree, 1 chain), number of elements.
BENCHMARK(BM_List)->Args({0, 5000})->Args({0, 20000})->Args({1, 4000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListByFolder)->Args({0, 1000})->Args({1, 1000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportChain)->Arg(4000)->Unit(benchmark::kMillisecond);
