// A join read the other way round gives the library's rows in the library's order: the same rows,
// the same order among rows of equal ORDER BY keys, the same errors, on random folder trees shaped
// like the study program's (names repeating, folder rows out of eid order, with and without its
// indices), on damaged copies of them and on odd values in the join's columns; every statement run
// once by the engine's choice of plan and once by the library's nested loops (plan_choice.h).
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Differential.h"
#include "SqlQuery.h"
#include "sqlite2/builder/builder.h"
#include "sqlite2/plan_choice.h"
#include "support/TestSupport.h"
#include "tools/common/FolderTreeGenerator.h"

namespace {

using Rows = std::vector<std::string>;

const char kTree[] =
    "SELECT e.eid, type, name FROM element_info as e, folder as f WHERE e.eid = f.eid AND f.fid = %d "
    "ORDER BY name";

// The tree's statement and its relatives: other ORDER BY terms and directions, LIMIT and OFFSET,
// the folder row's own rowid in the result, the other FROM order, a join on a column that is no
// rowid, and folder rows found by a range or an IN list instead of one fid.
const char* const kStatements[] = {
    kTree,
    "SELECT e.eid, type, name FROM element_info as e, folder as f WHERE e.eid = f.eid AND f.fid = %d "
    "ORDER BY name DESC",
    "SELECT e.eid, type, name FROM element_info as e, folder as f WHERE e.eid = f.eid AND f.fid = %d "
    "ORDER BY type DESC, name",
    "SELECT e.eid, f.rowid, name FROM element_info as e, folder as f WHERE f.fid = %d AND f.eid = e.eid "
    "ORDER BY name",
    "SELECT name FROM element_info as e, folder as f WHERE e.eid = f.eid AND f.fid = %d ORDER BY name "
    "LIMIT 2 OFFSET 1",
    "SELECT f.eid, e.name FROM folder as f, element_info as e WHERE f.eid = e.eid AND f.fid = %d "
    "ORDER BY e.name",
    "SELECT e.eid, f.fid, name FROM element_info e, folder f WHERE f.fid = %d AND e.name = f.eid "
    "ORDER BY name",
    "SELECT e.eid, f.fid FROM element_info e, folder f WHERE e.eid = f.eid AND e.type = 1 AND f.fid > %d "
    "ORDER BY name",
    "SELECT e.name, f.fid FROM element_info e, folder f WHERE e.eid = f.eid AND f.fid IN (%d, 1, 2, 1) "
    "ORDER BY e.name",
    "SELECT e.eid, f.fid FROM element_info e, folder f WHERE e.eid = f.eid + 0 AND f.fid = %d ORDER BY type",
};

std::string format(const char* statement, int id) {
    char sql[512];
    std::snprintf(sql, sizeof sql, statement, id);
    return sql;
}

// One file seen through two connections, each holding its read lock throughout as the tree
// control's nested statements do: one chooses its plans, the other runs the library's.
struct BothPlans {
    explicit BothPlans(const std::string& path) : chosen(path), reference(path) {
        if (reference.db()) sqlite2::useReferencePlans(reference.db(), true);
    }
    differential::LongLived chosen;
    differential::LongLived reference;
};

// Runs every statement on both for ids spread over -1..maxId+1 (both ends included, about 12 of
// them: the library's plan costs a scan per statement, and the sanitizer builds run this too);
// returns the statements that differed (at most a few) and counts the answers that ended in an
// error.
std::vector<std::string> differences(BothPlans& both, int maxId, size_t* errors = nullptr,
                                     uint64_t* runs = nullptr) {
    std::vector<std::string> differing;
    const int step = std::max(1, (maxId + 3) / 12);
    std::vector<int> ids;
    for (int id = -1; id < maxId; id += step) ids.push_back(id);
    ids.push_back(maxId);
    ids.push_back(maxId + 1);
    for (const char* statement : kStatements) {
        for (size_t k = 0; k < ids.size() && differing.size() < 5; k++) {
            const int id = ids[k];
            std::string sql = format(statement, id);
            if (runs) ++*runs;
            std::vector<std::string> reference = both.reference.run(sql);
            if (errors && !reference.empty() && reference.back().rfind("E: ", 0) == 0) ++*errors;
            if (both.chosen.run(sql) != reference) differing.push_back(sql);
        }
    }
    return differing;
}

std::string buildTree(const testsupport::TempDir& dir, const studygen::FolderTreeShape& shape,
                      const std::string& name) {
    sqlite2::DatabaseBuilder b;
    std::string err;
    const std::string path = dir.file(name);
    EXPECT_TRUE(studygen::addFolderTree(&b, shape, &err) && b.write(path, &err)) << err;
    return path;
}

struct TreeCase {
    int folders;
    bool indexed;
    int names;
    bool shuffled;
    uint64_t seed;
    bool eidKey = true;  // element_info.eid the INTEGER PRIMARY KEY
};

const TreeCase kTrees[] = {
    {40, true, 2, true, 1},          {40, false, 2, true, 2},  {90, true, 6, true, 3},
    {90, false, 6, true, 4},         {90, true, 10, false, 5}, {90, false, 1, false, 6},
    {120, true, 3, true, 7},         {120, false, 3, true, 8}, {60, true, 3, true, 9, false},
    {60, false, 2, true, 10, false},
};

}  // namespace

TEST(JoinOrder, RandomTreesGiveTheLibrarysRowsAndOrderByEitherPlan) {
    testsupport::TempDir dir;
    for (const TreeCase& c : kTrees) {
        studygen::FolderTreeShape shape;
        shape.folders = c.folders;
        shape.indexed = c.indexed;
        shape.names = c.names;
        shape.shuffled = c.shuffled;
        shape.seed = c.seed;
        shape.eidKey = c.eidKey;
        const std::string path = buildTree(dir, shape, "tree" + std::to_string(c.seed) + ".db");
        BothPlans both(path);
        ASSERT_NE(both.chosen.db(), nullptr);
        uint64_t runs = 0;
        std::vector<std::string> differing = differences(both, c.folders, nullptr, &runs);
        EXPECT_TRUE(differing.empty()) << "seed " << c.seed << ": " << differing.front();
        // The comparison is worth something only if the faster plan ran, for most statements.
        EXPECT_GT(sqlite2::reorderedRuns(both.chosen.db()), runs / 2) << "seed " << c.seed;
        EXPECT_EQ(sqlite2::reorderedRuns(both.reference.db()), 0u);
    }
}

// Damage anywhere past page 1: in element_info's pages the library's scan fails part way or reads
// other values, in folder's or its index's the lookups find other rows; either way both plans
// must agree, errors included.
TEST(JoinOrder, DamagedCopiesGiveTheSameAnswerByEitherPlan) {
    testsupport::TempDir dir;
    std::mt19937 rng(2029);
    size_t errors = 0;
    for (bool indexed : {true, false}) {
        studygen::FolderTreeShape shape;
        shape.folders = 60;
        shape.indexed = indexed;
        shape.names = 3;
        const std::string bytes = testsupport::readFile(buildTree(dir, shape, "clean.db"));
        ASSERT_GT(bytes.size(), 1024u);
        for (int copy = 0; copy < 8; copy++) {
            std::string damaged = bytes;
            std::uniform_int_distribution<size_t> at(1024, damaged.size() - 1);
            for (int i = 0; i < 4; i++) damaged[at(rng)] = char(rng() & 0xFF);
            const std::string path = dir.file("damaged" + std::to_string(copy) + ".db");
            ASSERT_TRUE(testsupport::writeFile(path, damaged));
            BothPlans both(path);
            if (!both.chosen.db()) continue;  // the damage is in the schema
            std::vector<std::string> differing = differences(both, shape.folders, &errors);
            EXPECT_TRUE(differing.empty())
                << "copy " << copy << (indexed ? " indexed: " : ": ") << differing.front();
        }
    }
    EXPECT_GT(errors, 0u) << "no statement met the damage";
}

// Values in folder.eid that name a rowid only under some comparisons, or none, or two ways: the
// reordered plan may look up only a value that names exactly one rowid, and otherwise leaves the
// statement to the library's plan.
TEST(JoinOrder, OddValuesInTheJoinColumnGiveTheSameAnswerByEitherPlan) {
    testsupport::TempDir dir;
    for (const char* index : {"CREATE INDEX folder_fid ON folder(fid);\n", ""}) {
        std::string script =
            std::string(
                "CREATE TABLE element_info(eid INTEGER PRIMARY KEY, type INTEGER, name TEXT);\n"
                "CREATE TABLE folder(fid INTEGER, eid INTEGER);\n") +
            index +
            "INSERT INTO element_info VALUES (7, 1, 'seven'), (-2147483648, 1, 'min'), "
            "(0, 1, 'zero'), (2147483647, 1, 'max'), (8, 1, 'seven');\n"
            "INSERT INTO folder VALUES (1, '007'), (1, '7.0'), (1, ' 7'), (1, NULL), (1, '-0'), "
            "(1, '+7'), (1, 'abc'), (1, '2147483648'), (1, '-2147483648'), (1, '7'), (1, '8'), "
            "(1, 7), (1, '0'), (1, '-2147483649'), (1, 2147483647), (2, '8'), (2, '7');\n";
        const std::string path = testsupport::buildTestDb(dir, script, index[0] ? "ix.db" : "noix.db");
        BothPlans both(path);
        ASSERT_NE(both.chosen.db(), nullptr);
        std::vector<std::string> differing = differences(both, 2);
        EXPECT_TRUE(differing.empty()) << differing.front();
        // Folder 1's odd values send its statement back to the library's plan; folder 2 holds
        // only plain integers, which the reordered plan looks up.
        const uint64_t before = sqlite2::reorderedRuns(both.chosen.db());
        both.chosen.run(format(kTree, 1));
        EXPECT_EQ(sqlite2::reorderedRuns(both.chosen.db()), before);
        EXPECT_EQ(both.chosen.run(format(kTree, 2)), Rows({"R: 8|1|seven", "R: 7|1|seven"}));
        EXPECT_EQ(sqlite2::reorderedRuns(both.chosen.db()), before + 1);
    }
}

namespace {

// The library's sort leaves rows of equal ORDER BY keys in the reverse of the order its nested
// loops made them: element_info's scan (in rowid order) outside, folder's rows of the fid inside
// (by the index: in folder rowid order). So among equal names the later element comes first, and
// for one element the later folder row.
struct TieCase {
    const char* what;
    const char* rows;  // INSERT statements for element_info and folder
    const char* sql;
    Rows expected;
};

const TieCase kTies[] = {
    {"equal names among folders and collections",
     "INSERT INTO element_info VALUES (2, 0, 'A'), (3, 1, 'A'), (4, 1, 'B'), (5, 0, 'A');\n"
     "INSERT INTO folder VALUES (1, 5), (1, 3), (1, 2), (1, 4);\n",
     kTree,
     {"5|0|A", "3|1|A", "2|0|A", "4|1|B"}},
    {"folder rows inserted in another order than the elements",
     "INSERT INTO element_info VALUES (9, 1, 'x'), (4, 1, 'x'), (7, 1, 'x'), (1, 1, 'w');\n"
     "INSERT INTO folder VALUES (1, 4), (2, 9), (1, 1), (1, 9), (1, 7);\n",
     kTree,
     {"1|1|w", "9|1|x", "7|1|x", "4|1|x"}},
    {"one element listed twice in the folder",
     "INSERT INTO element_info VALUES (2, 1, 'X'), (3, 1, 'X');\n"
     "INSERT INTO folder VALUES (1, 3), (1, 2), (1, 3);\n",
     "SELECT e.eid, f.rowid, name FROM element_info as e, folder as f WHERE e.eid = f.eid AND f.fid = 1 "
     "ORDER BY name",
     {"3|3|X", "3|1|X", "2|2|X"}},
    {"DESC",
     "INSERT INTO element_info VALUES (2, 1, 'A'), (3, 1, 'B'), (4, 1, 'A'), (5, 1, 'B');\n"
     "INSERT INTO folder VALUES (1, 4), (1, 5), (1, 2), (1, 3);\n",
     "SELECT e.eid, type, name FROM element_info as e, folder as f WHERE e.eid = f.eid AND f.fid = 1 "
     "ORDER BY name DESC",
     {"5|1|B", "3|1|B", "4|1|A", "2|1|A"}},
    {"several ORDER BY terms",
     "INSERT INTO element_info VALUES (2, 1, 'A'), (3, 0, 'A'), (4, 1, 'A'), (5, 0, 'B'), (6, 0, 'A');\n"
     "INSERT INTO folder VALUES (1, 6), (1, 2), (1, 5), (1, 4), (1, 3);\n",
     "SELECT e.eid, type, name FROM element_info as e, folder as f WHERE e.eid = f.eid AND f.fid = 1 "
     "ORDER BY type, name",
     {"6|0|A", "3|0|A", "5|0|B", "4|1|A", "2|1|A"}},
    {"a sort key that ties every row",
     "INSERT INTO element_info VALUES (3, 1, 'c'), (1, 1, 'a'), (2, 1, 'b');\n"
     "INSERT INTO folder VALUES (1, 2), (1, 3), (1, 1);\n",
     "SELECT e.eid FROM element_info as e, folder as f WHERE e.eid = f.eid AND f.fid = 1 ORDER BY type",
     {"3", "2", "1"}},
};

}  // namespace

TEST(JoinOrder, TiesComeOutInTheLibrarysOrderByEitherPlan) {
    testsupport::TempDir dir;
    int n = 0;
    for (const TieCase& c : kTies) {
        for (const char* index : {"CREATE INDEX folder_fid ON folder(fid);\n", ""}) {
            const std::string script =
                std::string(
                    "CREATE TABLE element_info(eid INTEGER PRIMARY KEY, type INTEGER, name TEXT);\n"
                    "CREATE TABLE folder(fid INTEGER, eid INTEGER);\n") +
                index + c.rows;
            const std::string path =
                testsupport::buildTestDb(dir, script, "ties" + std::to_string(n++) + ".db");
            BothPlans both(path);
            ASSERT_NE(both.chosen.db(), nullptr) << c.what;
            EXPECT_EQ(sqltest::query(both.chosen.db(), format(c.sql, 1)), c.expected)
                << c.what << (index[0] ? ", indexed" : "");
            EXPECT_EQ(sqltest::query(both.reference.db(), format(c.sql, 1)), c.expected)
                << c.what << (index[0] ? ", indexed" : "") << ", the library's plan";
        }
    }
}

// The folder tree fixture, made by the genuine library, holds the library's own order of equal
// names for every folder: the library's plan, kept for the tests, gives it too.
TEST(JoinOrder, TheLibrarysPlanGivesTheFixturesRecordedAnswers) {
    for (const char* name : {"folder_tree.db", "study_small.db", "format_stress.db", "edge_numbers.db"}) {
        const std::string path = testsupport::fixturePath(name);
        const querynotation::ExpectedFile expected = differential::expectedOf(path);
        differential::LongLived db(path);
        ASSERT_NE(db.db(), nullptr);
        sqlite2::useReferencePlans(db.db(), true);
        int failures = 0;
        for (const querynotation::Block& block : expected.blocks) {
            if (db.run(block.sql) != block.lines) {
                ADD_FAILURE() << name << " line " << block.lineNumber << ": " << block.sql;
                if (++failures == 5) break;
            }
        }
    }
}

// Every statement of every expected file, the small semantics cases included (whatever the engine
// answers there today), gives the same answer by either plan.
TEST(JoinOrder, EveryFixtureStatementGivesTheSameAnswerByEitherPlan) {
    std::vector<std::string> files = {"study_small.db", "folder_tree.db", "format_stress.db",
                                      "edge_numbers.db"};
    const std::filesystem::path semantics = std::filesystem::path(testsupport::fixturesDir()) / "semantics";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(semantics, ec))
        if (entry.path().extension() == ".db")
            files.push_back("semantics/" + entry.path().filename().string());
    EXPECT_GT(files.size(), 4u) << "no semantics cases in " << semantics.string();
    for (const std::string& name : files) {
        const std::string path = testsupport::fixturePath(name);
        const querynotation::ExpectedFile expected = differential::expectedOf(path);
        BothPlans both(path);
        ASSERT_NE(both.chosen.db(), nullptr) << name;
        int failures = 0;
        for (const querynotation::Block& block : expected.blocks) {
            if (both.chosen.run(block.sql) != both.reference.run(block.sql)) {
                ADD_FAILURE() << name << " line " << block.lineNumber << ": " << block.sql;
                if (++failures == 5) break;
            }
        }
    }
}
