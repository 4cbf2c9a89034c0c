// Loading the dump's scripts into a real SQLite 3, the way its users do: through the C interface,
// the sqlite3 shell and Python's sqlite3 module.
#pragma once

#ifdef QUORVANE_HAVE_SQLITE3

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "support/ToolProcess.h"
#include "tools/common/QueryNotation.h"

using querynotation::Value;
using Row = std::vector<Value>;

// A database of SQLite 3, in memory unless a file is named, loaded from a script.
class Sqlite3Db {
public:
    explicit Sqlite3Db(const std::string& path = ":memory:") { sqlite3_open(path.c_str(), &db_); }
    ~Sqlite3Db() { sqlite3_close(db_); }
    Sqlite3Db(const Sqlite3Db&) = delete;
    Sqlite3Db& operator=(const Sqlite3Db&) = delete;
    // The script's first error, "" when it loaded whole.
    std::string load(const std::string& script) {
        char* message = nullptr;
        int rc = sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &message);
        std::string text = rc == SQLITE_OK ? "" : (message ? message : "error");
        sqlite3_free(message);
        return text;
    }
    // Each row's values as text, NULL as nullopt; types collects sqlite3_column_type.
    std::vector<Row> rows(const std::string& sql, std::vector<std::vector<int>>* types = nullptr) {
        std::vector<Row> out;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return out;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            Row row;
            std::vector<int> rowTypes;
            for (int i = 0; i < sqlite3_column_count(stmt); i++) {
                rowTypes.push_back(sqlite3_column_type(stmt, i));
                const unsigned char* text = sqlite3_column_text(stmt, i);
                if (text == nullptr) {
                    row.push_back(std::nullopt);
                } else {
                    row.push_back(
                        std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, i)));
                }
            }
            out.push_back(row);
            if (types) types->push_back(rowTypes);
        }
        sqlite3_finalize(stmt);
        return out;
    }
    std::vector<std::string> tables() {
        std::vector<std::string> names;
        for (const Row& row : rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid")) {
            names.push_back(*row[0]);
        }
        return names;
    }

private:
    sqlite3* db_ = nullptr;
};

// The path of a program found on PATH, "" when there is none.
inline std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && std::ifstream(candidate).good()) return candidate;
        start = end + 1;
    }
    return "";
}

// The loaders a user feeds a script to, each writing the database file it is given. A loader
// answers "" when it took the script without a word, else what it said (or that it is missing).
struct Loader {
    const char* name;
    std::string (*load)(const testsupport::TempDir& dir, const std::string& script, const std::string& db);
};

inline std::string loadWithProgram(const testsupport::TempDir& dir, const std::string& program,
                                   const std::vector<std::wstring>& args, const std::string& input) {
    std::string path = onPath(program);
    if (path.empty()) return program + " is not on PATH";
    testsupport::ProcessResult r = testsupport::runProcess(path, args, dir, input);
    if (r.exitCode != 0 || !r.err.empty()) return "exit " + std::to_string(r.exitCode) + ": " + r.err;
    return "";
}

inline const std::vector<Loader>& sqlite3Loaders() {
    static const std::vector<Loader> loaders = {
        {"the C interface", [](const testsupport::TempDir&, const std::string& script,
                               const std::string& db) { return Sqlite3Db(db).load(script); }},
        {"the sqlite3 shell",
         [](const testsupport::TempDir& dir, const std::string& script, const std::string& db) {
             return loadWithProgram(dir, "sqlite3", {L"-bail", testsupport::widen(db)}, script);
         }},
        {"Python's executescript",
         [](const testsupport::TempDir& dir, const std::string& script, const std::string& db) {
             return loadWithProgram(dir, "python3",
                                    {L"-c",
                                     L"import sqlite3, sys\n"
                                     L"db = sqlite3.connect(sys.argv[1])\n"
                                     L"db.executescript(sys.stdin.buffer.read().decode('utf-8'))\n"
                                     L"db.commit()\n",
                                     testsupport::widen(db)},
                                    script);
         }},
    };
    return loaders;
}

#endif  // QUORVANE_HAVE_SQLITE3
