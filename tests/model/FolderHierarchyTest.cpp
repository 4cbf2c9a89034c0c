// Navigation of the folder tree: kinds, children, questions, name lookups and element paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/FolderHierarchy.h"
#include "model/ModelTestSupport.h"

using modeltest::CompileCounter;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Reads the shared small study fixture. The ids, names and counts in these cases are those stored
// in it.
class SmallFixtureTest : public modeltest::StudyDbTest {
protected:
    void SetUp() override { openFixture("study_small.db"); }
};

// Starts empty, and each test builds its own database through openRows with only the rows it
// needs.
class BuiltTreeTest : public modeltest::StudyDbTest {};

// Five names below the root. Resolving them takes one name lookup per level.
const std::wstring kDeepest = L"英語/単語/深い階層/レベル3/最深セクション";

}  // namespace

TEST_F(SmallFixtureTest, ElementType) {
    struct Case {
        int eid, type;
    } cases[] = {{1, 0}, {5, 1}, {17, 2}, {100, 1}, {0, -1}, {999, -1}, {-1, -1}, {INT32_MIN, -1}};
    // eid 0 is the root, which has children but no row of its own, so it gives -1 like the
    // negative and unknown ids.
    for (const Case& c : cases) EXPECT_EQ(getElementType(conn, c.eid), c.type) << "eid " << c.eid;
}

TEST_F(SmallFixtureTest, ChildrenAndQuestionsAppendInDatabaseOrder) {
    // The -5 shows that results are appended after what out already holds rather than replacing
    // it.
    std::vector<int> out = {-5};
    EXPECT_TRUE(getChildIds(conn, out, 0));
    EXPECT_EQ(out, (std::vector<int>{-5, 1, 2, 3, 16, 22}));  // not sorted by name
    // A second call appends again, so folder 3's children follow folder 0's.
    EXPECT_TRUE(getChildIds(conn, out, 3));
    EXPECT_EQ(out, (std::vector<int>{-5, 1, 2, 3, 16, 22, 14, 9, 100, 15, 17, 20, 21, 6}));

    struct Case {
        int sid;
        std::vector<int> qids;
    } cases[] = {
        {5, {1005, 1001, 1003, 1002, 1004}},  // by rowid, not by qid
        {6, {1010, 1011, 1012, 1014, 1015, 1016, 1017, 1013}},
        {22, {1090, 1099, 1091}},  // 1099 has no question row; it is listed all the same
        {13, {}},
        {999, {}},
    };
    for (const Case& c : cases) {
        // Seeded with 7 so that the expected list shows the same appending rule for questions.
        std::vector<int> qids = {7};
        EXPECT_TRUE(getQuestionIds(conn, qids, c.sid));
        std::vector<int> expected = {7};
        expected.insert(expected.end(), c.qids.begin(), c.qids.end());
        EXPECT_EQ(qids, expected) << "sid " << c.sid;
    }
    std::vector<int> none;
    EXPECT_TRUE(getChildIds(conn, none, 16));  // an empty folder
    EXPECT_TRUE(none.empty());
}

// No fixture here: a file without the study tables is opened directly so that every lookup fails.
TEST(FolderHierarchy, DatabaseErrorsBecomeValues) {
    // A file without the study tables: every query fails to compile.
    StudyDatabase db;
    ASSERT_TRUE(db.open(modeltest::widen(testsupport::fixturePath("zero_length.db")).c_str()));
    ConnectionRef conn = db.createConnection();

    std::vector<int> out = {1};
    // Each list query prints one QueryException line with the database's message and leaves out as
    // it was.
    CaptureStderr();
    bool children = getChildIds(conn, out, 0);
    bool questions = getQuestionIds(conn, out, 5);
    std::string err = GetCapturedStderr();
    EXPECT_FALSE(children);
    EXPECT_FALSE(questions);
    EXPECT_EQ(out, std::vector<int>{1});
    EXPECT_EQ(err, "QueryException : no such table: folder\nQueryException : no such table: section\n");

    // The single-value lookups turn the same failures into -1, false or the empty path, and
    // buildPath leaves its out text alone.
    CaptureStderr();
    EXPECT_EQ(getElementType(conn, 1), -1);
    EXPECT_EQ(findChildByName(conn, 0, L"英語"), -1);
    EXPECT_EQ(resolvePath(conn, 0, L"英語/単語"), -1);
    std::wstring path = L"kept";
    EXPECT_FALSE(buildPath(conn, path, 4));
    EXPECT_EQ(path, L"kept");
    EXPECT_EQ(elementPath(conn, 4), L"");
    EXPECT_EQ(GetCapturedStderr(), "");  // these report by value only
}

TEST_F(SmallFixtureTest, FindChildByName) {
    struct Case {
        int fid;
        std::wstring name;
        int eid;
    } cases[] = {
        {0, L"英語", 1},
        {1, L"単語", 4},
        {3, L"It's \"quoted\" <&>", 15},  // the stored name holds a quote
        {3, L"abc", 20},
        {3, L"ABC", 21},  // names compare case-sensitively
        {2, L"10", 18},
        {2, L"9", 19},
        {3, L"同じ名前", 100},  // several of that name: the first row the database returns
        {0, L"単語", -1},       // exists, but not in this folder
        {3, L"", -1},
        {3, L"x' OR '1'='1", -1},  // a quote in the name stays inside the literal
        {3, L"abc' OR name <> '", -1},
        {-1, L"英語", -1},
    };
    // The failure message prints the name as UTF-8 so that the Japanese names stay readable.
    for (const Case& c : cases)
        EXPECT_EQ(findChildByName(conn, c.fid, c.name), c.eid) << sqliteplus::toUtf8(c.name);
}

TEST_F(SmallFixtureTest, ResolvePath) {
    struct Case {
        std::wstring path;
        int eid;
        uint64_t statements;  // lookups run before the answer was known
    } cases[] = {
        {kDeepest, 11, 5},
        {L"英語/単語", 4, 2},
        {L"英語", 1, 1},
        {L"Misc & <Tests>/It's \"quoted\" <&>", 15, 2},
        {L"英語/ない/深い階層/レベル3", -1, 2},  // nothing is queried below the missing name
        {L"ない/単語", -1, 1},
        {L"", -1, 1},
        {L"英語/", -1, 2},
        {L"/英語", -1, 1},
        {L"英語//単語", -1, 2},
        {L"英語/単語/", -1, 3},
    };
    // resolvePath compiles one lookup per path part up to the first part that matches nothing. For
    // example, 英語/ない/深い階層/レベル3 compiles lookups for 英語 and ない and then stops. An empty part,
    // before, between or after slashes, is looked up and fails like any other missing name.
    for (const Case& c : cases) {
        SCOPED_TRACE(sqliteplus::toUtf8(c.path));
        // Made inside the loop so that taken() counts only this case's statements.
        CompileCounter compiles;
        EXPECT_EQ(resolvePath(conn, 0, c.path), c.eid);
        EXPECT_EQ(compiles.taken(), c.statements);
    }
    // A path below another folder, and a negative folder that runs nothing.
    EXPECT_EQ(resolvePath(conn, 4, L"深い階層/レベル3"), 10);
    CompileCounter compiles;
    // A negative start folder is rejected before any lookup, which is why the count below is zero.
    EXPECT_EQ(resolvePath(conn, -1, L"英語"), -1);
    EXPECT_EQ(resolvePath(conn, -7, L"英語/単語"), -1);
    EXPECT_EQ(compiles.taken(), 0u);
}

TEST_F(SmallFixtureTest, BuildPath) {
    struct Case {
        int eid;
        bool complete;
        std::wstring path;
    } cases[] = {
        {0, true, L""},
        {1, true, L"英語"},
        {4, true, L"英語/単語"},
        {11, true, kDeepest},
        {6, true, L"英語/単語/TOEIC 600点"},  // in two folders: the first folder row wins
        {15, true, L"Misc & <Tests>/It's \"quoted\" <&>"},
        {999, false, L"kept"},  // no name row: out untouched
        {-1, false, L"kept"},
    };
    for (const Case& c : cases) {
        // Seeded with kept so that each case shows whether buildPath wrote to out at all.
        std::wstring out = L"kept";
        EXPECT_EQ(buildPath(conn, out, c.eid), c.complete) << "eid " << c.eid;
        EXPECT_EQ(out, c.path) << "eid " << c.eid;
        // elementPath gives the same text as buildPath when the walk reached the root, and the
        // empty string otherwise.
        EXPECT_EQ(elementPath(conn, c.eid), c.complete ? c.path : L"") << "eid " << c.eid;
    }
}

TEST_F(SmallFixtureTest, PathsRoundTrip) {
    std::vector<int> eids;
    // Every element of the fixture, 23 in all. Each one must build a path and resolve back to an
    // element.
    ASSERT_TRUE(getSqlIntList(conn, eids, L"SELECT eid FROM element_info WHERE eid > %d", 0));
    ASSERT_EQ(eids.size(), 23u);
    for (int eid : eids) {
        std::wstring path;
        ASSERT_TRUE(buildPath(conn, path, eid)) << eid;
        int found = resolvePath(conn, 0, path);
        // Names shared within one folder resolve to the first of them (9 and 14 share a name with 100).
        EXPECT_EQ(found, (eid == 9 || eid == 14) ? 100 : eid) << sqliteplus::toUtf8(path);
        // The element found for a shared name has the same path text, so this holds for 9 and 14
        // too.
        EXPECT_EQ(elementPath(conn, found), path);
    }
}

// Builds each kind of broken chain: a parent id with no element, a parent with no name row, an
// element with no folder row, a chain above one, and a NULL name.
TEST_F(BuiltTreeTest, BuildPathFailsAtEachLevel) {
    openRows(
        "INSERT INTO element_info VALUES(1, 0, 'top', NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO element_info VALUES(2, 0, 'middle', NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO element_info VALUES(3, 1, 'leaf', NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO element_info VALUES(4, 1, 'loose', NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO element_info VALUES(6, 1, 'below a ghost', NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO element_info VALUES(7, 0, 'no parent', NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO element_info VALUES(8, 1, 'under no parent', NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO element_info VALUES(9, 1, NULL, NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO folder VALUES(0, 1);\n"
        "INSERT INTO folder VALUES(1, 2);\n"
        "INSERT INTO folder VALUES(2, 3);\n"
        "INSERT INTO folder VALUES(5, 6);\n"
        "INSERT INTO folder VALUES(7, 8);\n"
        "INSERT INTO folder VALUES(0, 9);\n"
        "INSERT INTO folder VALUES(-1, 4);\n");
    struct Case {
        int eid;
        bool complete;
        std::wstring path;
    } cases[] = {
        {3, true, L"top/middle/leaf"},
        {4, false, L"loose"},          // parent -1: no such element
        {6, false, L"below a ghost"},  // parent 5 has no name row
        {7, false, L"no parent"},      // no folder row
        {8, false, L"no parent/under no parent"},
        {9, true, L""},  // a NULL name reads as the empty text
        {5, false, L"kept"},
    };
    for (const Case& c : cases) {
        std::wstring out = L"kept";
        // When the walk breaks off, out holds the names gathered so far, starting from the highest
        // one reached. For example, 8 sits in 7, which has no folder row, so out is "no
        // parent/under no parent" and the result is false.
        EXPECT_EQ(buildPath(conn, out, c.eid), c.complete) << "eid " << c.eid;
        EXPECT_EQ(out, c.path) << "eid " << c.eid;
    }
}

// Folder rows that loop: 1 sits in itself, 2 and 3 sit in each other, 4 sits below that pair, and
// 5, 6 and 7 form a three-element ring.
TEST_F(BuiltTreeTest, CyclesInTheFolderTableEndTheWalk) {
    openRows(
        "INSERT INTO element_info VALUES(1, 0, 'self', NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO element_info VALUES(2, 0, 'P', NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO element_info VALUES(3, 0, 'Q', NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO element_info VALUES(4, 1, 'R', NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO element_info VALUES(5, 0, 'A', NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO element_info VALUES(6, 0, 'B', NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO element_info VALUES(7, 0, 'C', NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO folder VALUES(1, 1);\n"
        "INSERT INTO folder VALUES(3, 2);\n"
        "INSERT INTO folder VALUES(2, 3);\n"
        "INSERT INTO folder VALUES(2, 4);\n"
        "INSERT INTO folder VALUES(7, 5);\n"
        "INSERT INTO folder VALUES(5, 6);\n"
        "INSERT INTO folder VALUES(6, 7);\n");
    struct Case {
        int eid;
        std::wstring path;  // each element at most once
    } cases[] = {
        {1, L"self"},  {2, L"Q/P"},   {3, L"P/Q"}, {4, L"Q/P/R"},  // the loop sits above the element
        {5, L"B/C/A"}, {7, L"A/B/C"},
    };
    for (const Case& c : cases) {
        std::wstring out;
        // The walk stops at an element already on the path and reports false. For 4 it reads 4,
        // then 2, then 3, meets 2 again, and keeps Q/P/R.
        EXPECT_FALSE(buildPath(conn, out, c.eid)) << "eid " << c.eid;
        EXPECT_EQ(out, c.path) << "eid " << c.eid;
    }
}

TEST_F(BuiltTreeTest, DeepChainIsWalkedToTheRoot) {
    // Element n sits in folder n-1, so building the path climbs 1000 parents and resolving it
    // makes 1000 lookups.
    const int depth = 1000;
    std::string rows;
    for (int eid = 1; eid <= depth; ++eid) {
        rows += "INSERT INTO element_info VALUES(" + std::to_string(eid) + ", 0, '階層" +
                std::to_string(eid) + "', NULL, NULL, NULL, 0, 0);\n";
        rows += "INSERT INTO folder VALUES(" + std::to_string(eid - 1) + ", " + std::to_string(eid) + ");\n";
    }
    openRows(rows);
    std::wstring expected;
    // Expected text is 階層1/階層2/…/階層1000, with no leading slash.
    for (int eid = 1; eid <= depth; ++eid) expected += (eid > 1 ? L"/階層" : L"階層") + std::to_wstring(eid);

    std::wstring path;
    EXPECT_TRUE(buildPath(conn, path, depth));
    EXPECT_EQ(path, expected);
    EXPECT_EQ(resolvePath(conn, 0, path), depth);
}

// The doubled quotes in the SQL store O'Brien's 'notes' and a lone quote. The round trip therefore
// looks up names that contain quotes.
TEST_F(BuiltTreeTest, JapaneseAndQuotedNamesRoundTrip) {
    openRows(
        "INSERT INTO element_info VALUES(1, 0, '日本語フォルダ', NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO element_info VALUES(2, 0, 'O''Brien''s ''notes''', NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO element_info VALUES(3, 1, '第1章　基本', NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO element_info VALUES(4, 1, '''', NULL, NULL, NULL, 0, 0);\n"
        "INSERT INTO folder VALUES(0, 1);\n"
        "INSERT INTO folder VALUES(1, 2);\n"
        "INSERT INTO folder VALUES(2, 3);\n"
        "INSERT INTO folder VALUES(2, 4);\n");
    struct Case {
        int eid;
        std::wstring path;
    } cases[] = {
        {1, L"日本語フォルダ"},
        {2, L"日本語フォルダ/O'Brien's 'notes'"},
        {3, L"日本語フォルダ/O'Brien's 'notes'/第1章　基本"},
        {4, L"日本語フォルダ/O'Brien's 'notes'/'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elementPath(conn, c.eid), c.path);
        EXPECT_EQ(resolvePath(conn, 0, c.path), c.eid) << sqliteplus::toUtf8(c.path);
    }
}
