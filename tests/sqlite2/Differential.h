// A differential harness for the engine's caches: the same statements through one long-lived
// connection, whose plan cache, record of the last row and in-memory indices carry over from one
// statement to the next, and through a fresh connection each; on the fixtures' databases, where
// the library's recorded answers are the reference, and on damaged copies of them, where the fresh
// connection is.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sqlite2/sqlite.h"
#include "support/TestSupport.h"
#include "tools/common/QueryNotation.h"

namespace differential {

// A connection that keeps one statement open on sqlite_master, so its read lock (and every cache
// that lives as long as the lock) lasts from one statement to the next.
class LongLived {
public:
    explicit LongLived(const std::string& path) {
        db_ = sqlite_open(path.c_str(), 0, nullptr);
        if (db_ &&
            sqlite_compile(db_, "SELECT * FROM sqlite_master", nullptr, &holder_, nullptr) == SQLITE_OK &&
            holder_)
            sqlite_step(holder_, nullptr, nullptr, nullptr);
    }
    ~LongLived() {
        if (holder_) sqlite_finalize(holder_, nullptr);
        if (db_) sqlite_close(db_);
    }
    LongLived(const LongLived&) = delete;
    LongLived& operator=(const LongLived&) = delete;
    sqlite* db() const { return db_; }
    std::vector<std::string> run(const std::string& sql) { return querynotation::runStatement(db_, sql); }

private:
    sqlite* db_ = nullptr;
    sqlite_vm* holder_ = nullptr;
};

// The expected file beside a fixture, parsed; a file that does not parse fails the current test.
inline querynotation::ExpectedFile expectedOf(const std::string& path) {
    querynotation::ExpectedFile expected;
    std::string error;
    EXPECT_TRUE(
        querynotation::parseExpected(testsupport::readFile(path + ".expected.txt"), &expected, &error))
        << error;
    return expected;
}

// The statement's result on a connection opened for it alone.
inline std::vector<std::string> runFresh(const std::string& path, const std::string& sql) {
    sqlite* db = sqlite_open(path.c_str(), 0, nullptr);
    if (!db) return {"O: ERROR"};
    std::vector<std::string> lines = querynotation::runStatement(db, sql);
    sqlite_close(db);
    return lines;
}

// One table of a database, as the generator sees it: its name, its columns, and some of the values
// they hold.
struct TableShape {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::string> literals;   // SQL literals of values found in the table
    std::vector<std::string> unindexed;  // columns that neither an index nor the rowid serves
};

inline std::string lower(std::string s) {
    for (char& c : s) c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    return s;
}

// Whether a column of the table is served by an index (its first column, or any column of an index
// whose text is not stored) or stands for the rowid.
inline bool servedByKey(sqlite* db, const std::string& table, const std::string& column) {
    for (const std::string& line : querynotation::runStatement(
             db, "SELECT sql FROM sqlite_master WHERE type='index' AND tbl_name='" + table + "'")) {
        if (line == "R: \\N") return true;
        size_t open = line.find('(');
        if (open == std::string::npos) return true;
        size_t end = line.find_first_of(",)", open);
        std::string first = line.substr(open + 1, end - open - 1);
        first.erase(0, first.find_first_not_of(' '));
        first.erase(first.find_last_not_of(' ') + 1);
        if (lower(first) == lower(column)) return true;
    }
    std::vector<std::string> rows =
        querynotation::runStatement(db, "SELECT rowid = " + column + " FROM " + table + " LIMIT 5");
    return !rows.empty() &&
           std::all_of(rows.begin(), rows.end(), [](const std::string& r) { return r == "R: 1"; });
}

// The tables of the database open on db, with up to a few dozen of their values as literals.
inline std::vector<TableShape> readShapes(sqlite* db) {
    std::vector<TableShape> shapes;
    std::vector<std::string> names;
    for (const std::string& line :
         querynotation::runStatement(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
        if (line.rfind("R: ", 0) == 0) names.push_back(line.substr(3));
    }
    for (const std::string& name : names) {
        TableShape t;
        t.name = name;
        sqlite_vm* vm = nullptr;
        std::string sql = "SELECT * FROM " + name + " LIMIT 40";
        if (sqlite_compile(db, sql.c_str(), nullptr, &vm, nullptr) != SQLITE_OK || !vm) continue;
        int n = 0;
        const char** values = nullptr;
        const char** columns = nullptr;
        int rc;
        while ((rc = sqlite_step(vm, &n, &values, &columns)) == SQLITE_ROW) {
            for (int i = 0; i < n; i++) {
                if (!values[i]) continue;
                std::string v = values[i];
                if (v.size() > 30 || v.find_first_of("'\r\n") != std::string::npos) continue;
                t.literals.push_back("'" + v + "'");
                bool digits = !v.empty() && v.find_first_not_of("-0123456789") == std::string::npos;
                if (digits) t.literals.push_back(v);
            }
        }
        if (columns) {
            for (int i = 0; i < n; i++) t.columns.push_back(columns[i]);
        }
        sqlite_finalize(vm, nullptr);
        for (const std::string& c : t.columns) {
            if (!servedByKey(db, name, c)) t.unindexed.push_back(c);
        }
        if (!t.columns.empty()) shapes.push_back(t);
    }
    return shapes;
}

// Random SELECTs over the tables: equalities (which the in-memory indices serve), ranges on rowids
// and columns with literals at the integer edges, NULL, texts and function values as bounds,
// scalar subqueries as lookup values, IN lists (empty, or with calls, which are errors), DISTINCT,
// ORDER BY, LIMIT, two-table joins with DISTINCT and LIMIT, and FROM items of one name.
class StatementGenerator {
public:
    StatementGenerator(std::vector<TableShape> tables, uint32_t seed)
        : tables_(std::move(tables)), rng_(seed), numbers_(seed ^ 0x9e3779b9u) {}

    std::string next() {
        const TableShape& t = pick(tables_);
        std::string col = pick(t.columns);
        std::string sql;
        switch (below(10)) {
        case 0:
            sql = "SELECT rowid, " + col + " FROM " + t.name + " WHERE " + col + " = " + literal(t);
            break;
        case 1:
            sql = "SELECT rowid FROM " + t.name + " WHERE rowid " + pick(kOps) + " " + literal(t);
            if (below(2)) sql += " AND rowid " + pick(kOps) + " " + literal(t);
            break;
        case 2:
            sql = "SELECT rowid, " + col + " FROM " + t.name + " WHERE " + col + " " + pick(kOps) + " " +
                  literal(t);
            if (below(2)) sql += " AND " + col + " " + pick(kOps) + " " + literal(t);
            break;
        case 3: {
            const TableShape& u = pick(tables_);
            sql = "SELECT rowid FROM " + t.name + " WHERE " + col + " = (SELECT " + pick(u.columns) +
                  " FROM " + u.name + " WHERE rowid = " + literal(u) + ")";
            break;
        }
        case 4:
            sql = "SELECT DISTINCT " + col + " FROM " + t.name;
            if (below(2)) sql += " ORDER BY " + col + (below(2) ? " DESC" : "");
            break;
        case 5: {
            const TableShape& u = pick(tables_);
            sql = "SELECT a.rowid, b.rowid FROM " + t.name + " a, " + u.name + " b WHERE b." +
                  pick(u.columns) + " = a." + col;
            break;
        }
        case 6:
            sql = "SELECT * FROM " + t.name + " WHERE " + col + " = " + literal(t) +
                  " OR rowid = " + literal(t);
            break;
        case 7: {
            sql = "SELECT rowid FROM " + t.name + " WHERE " + (below(2) ? "rowid" : col) +
                  (below(3) == 0 ? " NOT IN (" : " IN (");
            uint32_t n = below(4);
            for (uint32_t i = 0; i < n; i++) {
                if (i) sql += ", ";
                sql += below(4) == 0 ? "abs(" + literal(t) + ")" : literal(t);
            }
            sql += ")";
            break;
        }
        case 8: {
            const TableShape& u = pick(tables_);
            sql = "SELECT DISTINCT a." + col + " FROM " + t.name + " a, " + u.name + " b LIMIT " +
                  std::to_string(int(below(4)) - 1) + " OFFSET " + std::to_string(below(5));
            return sql;
        }
        default: {
            const TableShape& u = pick(tables_);
            const char* const heads[] = {"*", "s.*", "s.rowid", "s.", "s.", "a.*, s."};
            std::string head = pick(heads);
            if (head.back() == '.') head += below(2) ? col : pick(u.columns);
            sql = "SELECT " + head + " FROM " + t.name + (head.rfind("a.", 0) == 0 ? " a, " : " s, ") +
                  u.name + " s";
            break;
        }
        }
        if (below(3) == 0) sql += " LIMIT " + std::to_string(below(4));
        return sql;
    }

    // An equality on a column without an index, which an in-memory index serves, and the same
    // statement with the comparison itself compared with 1, which leaves no column to look up and
    // so is a scan of the table (a plus sign before the column would make it numeric): the two
    // must give the same rows and errors in the same order. Empty when no table has such a column.
    std::pair<std::string, std::string> equalityAndScan() {
        std::vector<const TableShape*> candidates;
        for (const TableShape& t : tables_) {
            if (!t.unindexed.empty()) candidates.push_back(&t);
        }
        if (candidates.empty()) return {};
        const TableShape& t = *pick(candidates);
        std::string col = pick(t.unindexed);
        std::string value = literal(t);
        std::string limit = below(2) ? " LIMIT " + std::to_string(below(3)) : "";
        std::string head = "SELECT rowid, * FROM " + t.name + " WHERE ";
        return {head + col + " = " + value + limit, head + "(" + col + " = " + value + ") = 1" + limit};
    }

    // Two statements that must give the same answer: one with a number beyond 32 or 64 bits in a
    // place where the library reads it as a 32-bit integer (an ORDER BY column number, LIMIT and
    // OFFSET, an operand of a bit operator, a substr() number, a literal after a sign, the truth
    // of a WHERE term), the other with the number it is read as; and ORDER BY a column number
    // against ORDER BY the column's name, which an index may serve.
    std::pair<std::string, std::string> numberPair() {
        const TableShape& t = pickNumber(tables_);
        size_t k = 1 + belowNumber(uint32_t(t.columns.size()));
        const std::string& col = t.columns[k - 1];
        const std::string from = " FROM " + t.name;
        switch (belowNumber(7)) {
        case 0: {
            std::string dir = belowNumber(2) ? " DESC" : "";
            return {"SELECT *" + from + " ORDER BY " + wide(int32_t(k)) + dir,
                    "SELECT *" + from + " ORDER BY " + std::to_string(k) + dir};
        }
        case 1: {
            std::string dir = belowNumber(2) ? " DESC" : "";
            return {"SELECT *" + from + " ORDER BY " + std::to_string(k) + dir,
                    "SELECT *" + from + " ORDER BY " + col + dir};
        }
        case 2: {
            int32_t limit = int32_t(belowNumber(5)) - 1, offset = int32_t(belowNumber(4));
            std::string noLimit = belowNumber(2) ? "2147483648" : "9223372036854775808";
            std::string wideLimit = limit < 0 ? noLimit : wide(limit);
            return {"SELECT rowid" + from + " LIMIT " + wideLimit + " OFFSET " + wide(offset),
                    "SELECT rowid" + from + " LIMIT " + std::to_string(limit) + " OFFSET " +
                        std::to_string(offset)};
        }
        case 3: {
            int32_t x = int32_t(belowNumber(8)), n = int32_t(belowNumber(40));
            std::string select = "SELECT rowid, " + col + " | %X, " + col + " & %X, " + col + " << %N, " +
                                 col + " >> %N, ~" + col + ", %X << " + col + from;
            return {fill(select, wide(x), std::to_string(n + 32)),
                    fill(select, std::to_string(x), std::to_string(n))};
        }
        case 4: {
            int32_t p = int32_t(belowNumber(5)) - 1, n = int32_t(belowNumber(4));
            return {
                "SELECT substr(" + col + ", " + wide(p) + ", " + wide(n) + ")" + from,
                "SELECT substr(" + col + ", " + std::to_string(p) + ", " + std::to_string(n) + ")" + from};
        }
        case 5: {
            bool negate = belowNumber(2) != 0;
            return {"SELECT rowid" + from + " WHERE " + (negate ? "NOT " : "") + col,
                    "SELECT rowid" + from + " WHERE (" + col + " | 0) " + (negate ? "=" : "<>") + " 0"};
        }
        default: {
            // A sign before digits beyond 64 bits saturates (-) or keeps the low 32 bits (+).
            int32_t x = int32_t(belowNumber(3));
            return {"SELECT rowid, " + col + " + -18446744073709551617, " + col + " * +" + wide(x) + from +
                        " WHERE -9223372036854775809 OR rowid",
                    "SELECT rowid, " + col + " + 0, " + col + " * " + std::to_string(x) + from +
                        " WHERE 0 OR rowid"};
        }
        }
    }

private:
    // v plus 2^32, or v minus 2^32 written with a minus sign: either is read as v.
    std::string wide(int32_t v) {
        int64_t w = int64_t(v) + (belowNumber(2) ? int64_t(4294967296) : -int64_t(4294967296));
        if (w < 0 && belowNumber(2)) w -= int64_t(1) << 33;  // another 2^33 below: the same low bits
        return std::to_string(w);
    }
    static std::string fill(std::string text, const std::string& x, const std::string& n) {
        for (size_t at; (at = text.find("%X")) != std::string::npos;) text.replace(at, 2, x);
        for (size_t at; (at = text.find("%N")) != std::string::npos;) text.replace(at, 2, n);
        return text;
    }
    template <typename T>
    const T& pickNumber(const std::vector<T>& items) {
        return items[belowNumber(uint32_t(items.size()))];
    }
    uint32_t belowNumber(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(numbers_); }

    static constexpr const char* kOps[] = {"=", "<", "<=", ">", ">="};
    static constexpr const char* kEdges[] = {
        "0",
        "-0",
        "1",
        "-1",
        "039",
        "+3",
        "5",
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "4294967296",
        "'007'",
        "7.0",
        "1.5e9",
        "'abc'",
        "NULL",
        "9223372036854775808",
        "-4294967297",
        "''",
        "'1.0'",
        "12.50",
        "'1.'",
        "'-5'",
        "1E3",
        "1/0",
        "abs(-3)",
        "length('ab')",
        "'同じ名前'",
        "+2147483648",
        "18446744073709551617",
        "-9223372036854775809",
        "+4294967297",
        "'4294967297'",
    };

    template <typename T, size_t N>
    std::string pick(const T (&items)[N]) {
        return items[below(uint32_t(N))];
    }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[below(uint32_t(items.size()))];
    }
    std::string literal(const TableShape& t) {
        if (t.literals.empty() || below(2)) return pick(kEdges);
        return pick(t.literals);
    }
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }

    std::vector<TableShape> tables_;
    std::mt19937 rng_;
    std::mt19937 numbers_;  // numberPair's own, so next() makes the statements it always made
};

}  // namespace differential
