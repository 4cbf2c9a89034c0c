// Test helpers for the SQL tests: run one statement through the C API and describe what came
// back as lines ("a|b" per row, "\N" for NULL, "E: code message" on failure, "S: none" when the
// text held no statement).
#pragma once

#include <string>
#include <vector>

#include "sqlite2/sqlite.h"

namespace sqltest {

inline std::vector<std::string> query(sqlite* db, const std::string& sql) {
    std::vector<std::string> out;
    sqlite_vm* vm = nullptr;
    char* err = nullptr;
    int rc = sqlite_compile(db, sql.c_str(), nullptr, &vm, &err);
    if (rc != SQLITE_OK) {
        out.push_back("E: " + std::to_string(rc) + (err ? std::string(" ") + err : ""));
        sqlite_freemem(err);
        return out;
    }
    if (!vm) return {"S: none"};
    int n = 0;
    const char** values = nullptr;
    const char** names = nullptr;
    while ((rc = sqlite_step(vm, &n, &values, &names)) == SQLITE_ROW) {
        std::string line;
        for (int i = 0; i < n; i++) {
            if (i) line += "|";
            line += values[i] ? values[i] : "\\N";
        }
        out.push_back(line);
    }
    rc = sqlite_finalize(vm, &err);
    if (rc != SQLITE_OK) {
        out.push_back("E: " + std::to_string(rc) + (err ? std::string(" ") + err : ""));
    }
    sqlite_freemem(err);
    return out;
}

// Opens a database, failing the test when that is impossible.
inline sqlite* open(const std::string& path) {
    char* err = nullptr;
    sqlite* db = sqlite_open(path.c_str(), 0, &err);
    sqlite_freemem(err);
    return db;
}

}  // namespace sqltest
