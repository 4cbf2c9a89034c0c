// Files made by the builder, read back through the engine's C API: every row comes back as it was
// given, the library's own fixtures rebuilt from their rows read the same as the originals, and
// lookups through the built indices find the same rows as full scans.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BuilderFileCheck.h"
#include "sqlite2/builder/builder.h"
#include "sqlite2/sqlite.h"
#include "support/TestSupport.h"
#include "tools/common/StudyGenerator.h"

namespace {

using testsupport::TempDir;
using Value = std::optional<std::string>;
using Rows = std::vector<std::vector<Value>>;

// All rows of one statement; fails the test on any error.
Rows query(const std::string& path, const std::string& sql) {
    Rows rows;
    char* msg = nullptr;
    sqlite* db = sqlite_open(path.c_str(), 0, &msg);
    if (!db) {
        ADD_FAILURE() << "open " << path << ": " << (msg ? msg : "");
        sqlite_freemem(msg);
        return rows;
    }
    sqlite_vm* vm = nullptr;
    int rc = sqlite_compile(db, sql.c_str(), nullptr, &vm, &msg);
    if (rc != SQLITE_OK || !vm) {
        ADD_FAILURE() << sql << ": " << rc << " " << (msg ? msg : "");
        sqlite_freemem(msg);
        sqlite_close(db);
        return rows;
    }
    int n = 0;
    const char** values = nullptr;
    while ((rc = sqlite_step(vm, &n, &values, nullptr)) == SQLITE_ROW) {
        std::vector<Value> row;
        for (int i = 0; i < n; i++) row.push_back(values[i] ? Value(values[i]) : Value());
        rows.push_back(std::move(row));
    }
    EXPECT_EQ(rc, SQLITE_DONE) << sql;
    rc = sqlite_finalize(vm, &msg);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (msg ? msg : "");
    sqlite_freemem(msg);
    sqlite_close(db);
    return rows;
}

std::string show(const Value& v) { return v ? "'" + *v + "'" : "NULL"; }

void expectSameRows(const Rows& got, const Rows& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); i++) {
        ASSERT_EQ(got[i].size(), want[i].size()) << what << " row " << i;
        for (size_t c = 0; c < got[i].size(); c++)
            EXPECT_EQ(got[i][c], want[i][c]) << what << " row " << i << " column " << c << ": got "
                                             << show(got[i][c]) << ", want " << show(want[i][c]);
    }
}

void expectSound(const std::string& path) {
    auto report = buildercheck::checkDatabaseFile(path);
    EXPECT_TRUE(report.problems.empty()) << buildercheck::describe(report);
}

// Builds through the C++ API (so rowids can be chosen freely) and writes to dir/name.
std::string writeBuilt(const sqlite2::DatabaseBuilder& b, const TempDir& dir, const std::string& name) {
    std::string err;
    EXPECT_TRUE(b.write(std::filesystem::path(dir.file(name)).u8string(), &err)) << err;
    return dir.file(name);
}

TEST(BuilderReadBackTest, EveryRowComesBackAsGiven) {
    // Texts around the cell, overflow-page and record-header boundaries, numbers kept as written,
    // NULL against the empty string, CR LF, quotes and non-ASCII text, rowids across the range.
    const std::vector<std::string> texts = {"",
                                            "x",
                                            "it's",
                                            "line 1\r\nline 2\r\n",
                                            "東京都\r\n渋谷区",
                                            "007",
                                            "1.50",
                                            "-2.0",
                                            "1e3",
                                            std::string(229, 'a'),
                                            std::string(230, 'b'),
                                            std::string(253, 'c'),
                                            std::string(1245, 'd'),
                                            std::string(65531, 'e'),
                                            std::string(300000, 'f')};
    const int32_t rowids[] = {
        INT32_MIN, INT32_MIN + 1, -65537,  -256,          -7,       -1, 0, 1, 2, 3, 99, 255, 256, 1000,
        65535,     65536,         1 << 24, INT32_MAX - 1, INT32_MAX};
    // Rows are added in reverse rowid order; both tables must come back in ascending order.
    std::map<int32_t, std::vector<Value>> rows;
    for (size_t i = 0; i < std::size(rowids); i++)
        rows[rowids[i]] = {Value(texts[i % texts.size()]),
                           i % 4 == 0 ? Value() : Value(texts[(i * 7) % texts.size()]),
                           i % 3 == 0 ? Value("") : Value()};
    sqlite2::DatabaseBuilder b;
    std::string err;
    ASSERT_TRUE(b.addTable("CREATE TABLE t(k INTEGER PRIMARY KEY, s TEXT, n NUMERIC, z)", &err)) << err;
    ASSERT_TRUE(b.addTable("CREATE TABLE plain(s TEXT, n, z)", &err)) << err;
    Rows want;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const auto& v = it->second;
        ASSERT_TRUE(b.addRow("t", it->first, {Value(), v[0], v[1], v[2]}, &err)) << err;
        ASSERT_TRUE(b.addRow("plain", it->first, v, &err)) << err;
    }
    for (const auto& r : rows)
        want.push_back({std::to_string(r.first), r.second[0], r.second[1], r.second[2]});
    TempDir dir;
    std::string path = writeBuilt(b, dir, "rt.db");
    expectSound(path);
    expectSameRows(query(path, "SELECT * FROM t"), want, "t");
    expectSameRows(query(path, "SELECT rowid, * FROM plain"), want, "plain");
    // And each row found by its rowid.
    for (const auto& w : want)
        expectSameRows(query(path, "SELECT * FROM t WHERE k = " + *w[0]), {w}, "rowid " + *w[0]);
}

TEST(BuilderReadBackTest, DeepTreesReadBackInOrder) {
    sqlite2::DatabaseBuilder b;
    std::string err;
    ASSERT_TRUE(b.addTable("CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT, n)", &err)) << err;
    ASSERT_TRUE(b.addIndex("CREATE INDEX t_body ON t(body)", &err)) << err;
    Rows want;
    for (int i = 0; i < 1500; i++) {
        int32_t id = i * 5 - 3000;
        std::string body = std::to_string(i % 113) + std::string(200 + size_t(i % 90), 'q');
        ASSERT_TRUE(b.addRow("t", id, {Value(), body, std::to_string(i)}, &err)) << err;
        want.push_back({std::to_string(id), body, std::to_string(i)});
    }
    TempDir dir;
    std::string path = writeBuilt(b, dir, "deep.db");
    auto report = buildercheck::checkDatabaseFile(path);
    EXPECT_TRUE(report.problems.empty()) << buildercheck::describe(report);
    EXPECT_GE(report.tree("t")->depth, 2);
    EXPECT_GE(report.tree("t_body")->depth, 3);
    expectSameRows(query(path, "SELECT * FROM t"), want, "full scan");
    for (int k : {0, 1, 57, 112}) {
        std::string body = std::to_string(k) + std::string(200 + size_t(k % 90), 'q');
        expectSameRows(query(path, "SELECT id FROM t WHERE body = '" + body + "'"),
                       query(path, "SELECT id FROM t WHERE (body = '" + body + "' OR 0)"),
                       "body lookup " + std::to_string(k));
    }
}

// The rows of every table of a fixture, rebuilt with the same schema and rowids, read the same.
TEST(BuilderReadBackTest, FixturesRebuiltFromTheirRowsReadTheSame) {
    for (const char* name : {"study_small.db", "study_empty.db", "format_stress.db"}) {
        const std::string original = testsupport::fixturePath(name);
        Rows master = query(original, "SELECT type, name, tbl_name, sql FROM sqlite_master");
        sqlite2::DatabaseBuilder b;
        std::string err;
        std::vector<std::string> tables;
        for (const auto& m : master) {
            if (*m[0] == "table") {
                ASSERT_TRUE(b.addTable(*m[3], &err)) << name << ": " << err;
                tables.push_back(*m[1]);
            } else if (*m[0] == "index" && m[3]) {
                ASSERT_TRUE(b.addIndex(*m[3], &err)) << name << ": " << err;
            }
            // Views and triggers are not the builder's business; automatic indices come with their table.
        }
        for (const std::string& t : tables) {
            Rows rows = query(original, "SELECT rowid, * FROM " + t);
            for (auto& row : rows) {
                int32_t rowid = std::stoi(*row[0]);
                row.erase(row.begin());
                ASSERT_TRUE(b.addRow(t, rowid, row, &err)) << name << " " << t << ": " << err;
            }
        }
        TempDir dir;
        std::string rebuilt = writeBuilt(b, dir, name);
        expectSound(rebuilt);
        for (const std::string& t : tables)
            expectSameRows(query(rebuilt, "SELECT rowid, * FROM " + t),
                           query(original, "SELECT rowid, * FROM " + t), std::string(name) + " " + t);
        // The schema rows of the objects rebuilt, in the same order.
        expectSameRows(
            query(rebuilt, "SELECT type, name, tbl_name, sql FROM sqlite_master"),
            query(original,
                  "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type IN ('table', 'index')"),
            std::string(name) + " sqlite_master");
    }
}

TEST(BuilderReadBackTest, IndexLookupsFindWhatFullScansFind) {
    // The generated study file (numeric indices) and a table with text and numeric indices over
    // values that compare differently as text and as numbers. "(term OR 0)" keeps the engine
    // from using an index, as the library's planner uses only terms joined by AND.
    TempDir dir;
    {
        sqlite2::DatabaseBuilder b;
        std::string err;
        studygen::PStudyShape shape;
        shape.questions = 3000;
        ASSERT_TRUE(studygen::addPStudyContent(&b, shape, &err)) << err;
        std::string path = writeBuilt(b, dir, "study.db");
        for (int sid : {1, 8, 9, 10, 30, 68, 69, 70})
            expectSameRows(
                query(path, "SELECT rowid, qid FROM section WHERE sid = " + std::to_string(sid)),
                query(path, "SELECT rowid, qid FROM section WHERE (sid = " + std::to_string(sid) + " OR 0)"),
                "sid " + std::to_string(sid));
        for (int fid : {0, 1, 2, 5, 9})
            expectSameRows(
                query(path, "SELECT eid FROM folder WHERE fid = " + std::to_string(fid)),
                query(path, "SELECT eid FROM folder WHERE (fid = " + std::to_string(fid) + " OR 0)"),
                "fid " + std::to_string(fid));
        EXPECT_EQ(query(path, "SELECT eid FROM folder WHERE eid = 12").size(), 1u);
    }
    {
        std::string path = testsupport::buildTestDb(
            dir,
            "CREATE TABLE v(t TEXT, n NUMERIC);\n"
            "CREATE INDEX v_t ON v(t);\nCREATE INDEX v_n ON v(n);\n"
            "INSERT INTO v VALUES('10', 10), ('010', '010'), ('1e1', 1e1), ('abc', 'abc'), (NULL, NULL),\n"
            " ('', ''), ('10', 10.0), ('-3', -3), ('b', 'B'), ('10 ', '10 ');\n",
            "v.db");
        // A bare number against the TEXT column is left out: there the library's scan compares
        // numerically while its index lookup finds only the exact text, and the engine copies that.
        const std::pair<const char*, const char*> terms[] = {
            {"t", "'10'"},  {"t", "'010'"}, {"t", "'abc'"}, {"t", "''"},    {"t", "'10 '"},
            {"t", "'-3'"},  {"n", "'10'"},  {"n", "'010'"}, {"n", "10"},    {"n", "1e1"},
            {"n", "'abc'"}, {"n", "''"},    {"n", "-3"},    {"n", "'10 '"}, {"n", "'B'"}};
        for (const auto& t : terms) {
            std::string term = std::string(t.first) + " = " + t.second;
            expectSameRows(query(path, "SELECT rowid FROM v WHERE " + term),
                           query(path, "SELECT rowid FROM v WHERE (" + term + " OR 0)"), term);
        }
    }
}

TEST(BuilderReadBackTest, SampleDatabaseReadsAsWritten) {
    TempDir dir;
    std::string script = testsupport::readFile(testsupport::sourceDir() + "/data/sample/sample.sql");
    ASSERT_FALSE(script.empty());
    std::string path = testsupport::buildTestDb(dir, script, "sample.db");
    expectSound(path);
    EXPECT_EQ(query(path, "SELECT qid FROM question").size(), 150u);
    Rows sections = query(path, "SELECT eid FROM element_info WHERE type <> 0");
    EXPECT_GE(sections.size(), 6u);
    EXPECT_LE(sections.size(), 10u);
    // Multi-line fields keep their CR LF, and names hold the characters Windows forbids in file names.
    EXPECT_FALSE(query(path, "SELECT qid FROM question WHERE question LIKE '%\r\n%'").empty());
    for (const char* c : {"\\", "/", ":", "*", "?", "\"", "<", ">", "|"})
        EXPECT_FALSE(
            query(path, std::string("SELECT eid FROM element_info WHERE name LIKE '%") + c + "%'").empty())
            << c;
    // Every question belongs to a section and every element to a folder.
    EXPECT_EQ(query(path, "SELECT qid FROM section").size(), 150u);
    EXPECT_EQ(query(path, "SELECT eid FROM folder").size(),
              query(path, "SELECT eid FROM element_info").size());
}

}  // namespace
