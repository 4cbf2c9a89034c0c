// Test helpers for the SQL tests: run one statement through the C API and describe what came
// back as lines ("a|b" per row, "\N" for NULL, "E: code message" on failure, "S: none" when the
// text held no statement); check a table of such cases on a database built from a script.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlite2/sqlite.h"
#include "support/TestSupport.h"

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

// One statement and the lines query() gives for it.
struct Case {
    const char* sql;
    std::vector<std::string> rows;
};

// A test over a database built from a script of the builder (testsupport::buildTestDb), open
// for the whole test.
class ScriptDbTest : public ::testing::Test {
protected:
    explicit ScriptDbTest(const char* script) : script_(script) {}
    void SetUp() override {
        db_ = open(testsupport::buildTestDb(dir_, script_));
        ASSERT_NE(db_, nullptr);
    }
    void TearDown() override { sqlite_close(db_); }
    void expectAll(const std::vector<Case>& cases) {
        for (const Case& c : cases) EXPECT_EQ(query(db_, c.sql), c.rows) << c.sql;
    }
    const char* script_;
    testsupport::TempDir dir_;
    sqlite* db_ = nullptr;
};

}  // namespace sqltest
