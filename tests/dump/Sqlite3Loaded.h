// A real SQLite 3 database in memory for the dump's scripts, and the byte helpers the tests use
// to damage SQLite 2.8 files (little-endian files, as the builder and the fixtures make them).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/common/QueryNotation.h"

namespace sqlite3test {

using querynotation::Value;
using Row = std::vector<Value>;

// A database of SQLite 3 in memory, loaded from a script.
class Sqlite3Db {
public:
    Sqlite3Db() { sqlite3_open(":memory:", &db_); }
    ~Sqlite3Db() { sqlite3_close(db_); }
    // The script's first error, "" when it loaded whole.
    std::string load(const std::string& script) {
        char* message = nullptr;
        int rc = sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &message);
        std::string text = rc == SQLITE_OK ? "" : (message ? message : "error");
        sqlite3_free(message);
        return text;
    }
    // Each row's values as text, NULL as nullopt; typeOf collects sqlite3_column_type.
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

// --- Bytes of a 2.8 file ------------------------------------------------------------------

inline uint32_t get32(const std::string& f, size_t at) {
    return uint32_t(uint8_t(f[at])) | uint32_t(uint8_t(f[at + 1])) << 8 | uint32_t(uint8_t(f[at + 2])) << 16 |
           uint32_t(uint8_t(f[at + 3])) << 24;
}
inline uint16_t get16(const std::string& f, size_t at) {
    return uint16_t(uint8_t(f[at]) | uint8_t(f[at + 1]) << 8);
}
inline void put32(std::string& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) f[at + i] = char(v >> (8 * i));
}
inline size_t pageAt(uint32_t pgno) { return size_t(pgno - 1) * 1024; }
// Offset in the file of cell i (in chain order) of page pgno.
inline size_t cellAt(const std::string& f, uint32_t pgno, int i) {
    uint32_t off = get16(f, pageAt(pgno) + 4);
    while (i-- > 0) off = get16(f, pageAt(pgno) + off + 6);
    return pageAt(pgno) + off;
}

// Every row of every table, keyed "table|rowid", from a loaded dump.
inline std::map<std::string, Row> allRows(Sqlite3Db& db) {
    std::map<std::string, Row> rows;
    for (const std::string& table : db.tables()) {
        for (Row& row : db.rows("SELECT rowid, * FROM \"" + table + "\"")) {
            std::string key = table + "|" + *row[0];
            EXPECT_EQ(rows.count(key), 0u) << key << " twice";
            rows[key] = row;
        }
    }
    return rows;
}

}  // namespace sqlite3test
