// libFuzzer target: arbitrary bytes as a database file. Each input is written to a temporary file,
// opened, and queried with the statements Quorvane itself runs (folder tree, element records,
// questions, name lookups) plus full scans. Whatever the bytes, the engine must return a result
// code: no crash, hang, leak or out-of-bounds read.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzDrain.h"
#include "sqlite2/sqlite.h"

namespace {

const char* const kStatements[] = {
    "SELECT * FROM sqlite_master",
    "SELECT type FROM element_info WHERE eid=1",
    "SELECT name FROM element_info WHERE eid = 3",
    "SELECT fid FROM folder WHERE eid = 2",
    "SELECT eid FROM folder WHERE fid=0",
    "SELECT e.eid, type, name FROM element_info as e, folder as f WHERE e.eid = f.eid AND f.fid = 0 ORDER BY name",
    "SELECT qid FROM section WHERE sid = 5 ORDER BY rowid",
    "SELECT answer FROM question WHERE qid=1001",
    "SELECT question, ext1, ext2 FROM question WHERE qid=1002",
    "SELECT eid FROM element_info WHERE name = 'a' AND eid in (SELECT eid FROM folder WHERE fid = 0)",
    "SELECT rowid, * FROM section",
    "SELECT qid, mode FROM question ORDER BY mode",
    "SELECT * FROM question",
    "SELECT * FROM element_info ORDER BY name DESC",
};

std::string tempPath() {
    static std::string path = "/tmp/quorvane_fuzz_database_" + std::to_string(getpid()) + ".db";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = tempPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    char* message = nullptr;
    sqlite* db = sqlite_open(path.c_str(), 0, &message);
    if (message) sqlite_freemem(message);
    if (db == nullptr) return 0;
    for (const char* sql : kStatements) {
        sqlite_vm* vm = nullptr;
        message = nullptr;
        if (sqlite_compile(db, sql, nullptr, &vm, &message) == SQLITE_OK && vm) {
            drainStatement(vm);
        }
        if (message) sqlite_freemem(message);
    }
    sqlite_close(db);
    return 0;
}
