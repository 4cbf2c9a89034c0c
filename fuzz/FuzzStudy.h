// What the database fuzz targets do with a file: open it, run the statements Quorvane itself
// runs (folder tree, element records, questions, name lookups) plus full scans, and close it.
// Also the memory bound they hold the engine to.
#pragma once

#include <string>
#include <vector>

#include "FuzzDrain.h"
#include "sqlite2/sqlite.h"

inline void queryStudyDatabase(const std::string& path) {
    static const char* const kStatements[] = {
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
    char* message = nullptr;
    sqlite* db = sqlite_open(path.c_str(), 0, &message);
    if (message) sqlite_freemem(message);
    if (db == nullptr) return;
    for (const char* sql : kStatements) {
        sqlite_vm* vm = nullptr;
        message = nullptr;
        if (sqlite_compile(db, sql, nullptr, &vm, &message) == SQLITE_OK && vm) drainStatement(vm);
        if (message) sqlite_freemem(message);
    }
    sqlite_close(db);
}

// Called from LLVMFuzzerInitialize: no single allocation may reach 64 MB. Inputs are small, and
// nothing the engine holds for them should come near that: a block that size can only be sized
// by a number the file merely claims. Put first, so a limit given on the command line still wins.
inline void limitAllocations(int* argc, char*** argv) {
    static std::vector<char*> args;
    static char limit[] = "-malloc_limit_mb=64";
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + (args.empty() ? 0 : 1), limit);
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();
}
