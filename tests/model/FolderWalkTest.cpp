// The folder walk through its visitor's eyes: the order of each child query, the cycle rule,
// elements that several folders list, the budget, and reads that fail (a damaged file, the study
// program writing, no tables). Every case is a real database file read by the engine.
#include "model/FolderWalk.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "model/FolderHierarchy.h"
#include "model/ModelTestSupport.h"
#include "support/WriterProcess.h"

namespace {

using modeltest::StudyDbTest;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Records the walk as text: "name{" a folder entered, "name" any other child, "}" a folder left,
// "!eid" a child not visited because it encloses its folder.
class Recorder final : public FolderWalkVisitor {
public:
    explicit Recorder(ConnectionRef& c) : conn(c) {}
    // The walk calls this for each child together with a depth that is not used here. A child in
    // database order carries only its id, so its name, and its type when that is -1, are read
    // here. A folder answers Step::Folder, and its children then appear between its { and the }
    // written by leave.
    Step item(const FolderChild& child, int) override {
        std::wstring name = child.name;
        if (!child.named) getElementName(conn, name, child.eid);  // the database order reads ids only
        const int type = child.type != -1 ? child.type : getElementType(conn, child.eid);
        add(testsupport::narrow(name) + (type == 0 ? "{" : ""));
        return type == 0 ? Step::Folder : Step::Leaf;
    }
    void leave(int) override { add("}"); }
    // The first argument is ignored; only the id of the skipped child is recorded.
    void cycle(int, int child) override { add("!" + std::to_string(child)); }
    std::string events;

private:
    // Events are joined by single blanks, with none before the first one.
    void add(const std::string& event) { events += (events.empty() ? "" : " ") + event; }
    // Held by reference, so a Recorder must not outlive the fixture's connection.
    ConnectionRef& conn;
};

enum class Order { Database, ByName };
// Damaged overwrites the middle page of the built file. Busy keeps a writer process on the file
// during the walk. NoTables builds a file with none of the study tables.
enum class Trouble { None, Damaged, Busy, NoTables };

struct WalkCase {
    const char* what;
    std::string rows;  // INSERT statements after the study schema
    Order order;
    // The folder the walk begins in.
    int start;
    // Folders above start, which count as enclosing for the cycle rule. For example, start 3 with
    // {0, 1} makes child 1 a cycle.
    std::vector<int> enclosing;
    // The most children visited. kTree has four, so 4 finishes the walk, while 3 stops before A in
    // database order.
    int64_t budget;
    Trouble trouble;
    WalkEnd end;
    const char* events;  // nullptr: what was visited before the failure is not checked
    int failureCode;     // the code noted on the connection (0: nothing noted)
};

// B (1) and A (2) in the root; C (3) in B; D (4) in C. The folder rows list B before A.
const std::string kTree =
    "INSERT INTO element_info VALUES(1, 0, 'B', '', '', '', 0, 0);\n"
    "INSERT INTO element_info VALUES(2, 1, 'A', '', '', '', 0, 0);\n"
    "INSERT INTO element_info VALUES(3, 0, 'C', '', '', '', 0, 0);\n"
    "INSERT INTO element_info VALUES(4, 1, 'D', '', '', '', 0, 0);\n"
    "INSERT INTO folder VALUES(0, 1);\nINSERT INTO folder VALUES(0, 2);\n"
    "INSERT INTO folder VALUES(1, 3);\nINSERT INTO folder VALUES(3, 4);\n";

// Many long-named collections in the root, so that their rows span many pages.
std::string manyElements() {
    // Each name is 200 n's followed by the id, so the 300 rows spread over many pages and the
    // damaged middle page lies among them.
    std::string rows;
    for (int eid = 1; eid <= 300; ++eid) {
        rows += "INSERT INTO element_info VALUES(" + std::to_string(eid) + ", 1, '" + std::string(200, 'n') +
                std::to_string(eid) + "', '', '', '', 0, 0);\n";
        rows += "INSERT INTO folder VALUES(0, " + std::to_string(eid) + ");\n";
    }
    return rows;
}

// A root folder that lists so many elements that the folder table alone spans many pages.
std::string manyFolderRows() {
    // Folder rows only. Their 3000 rows spread the folder table and its index over many pages.
    std::string rows;
    for (int eid = 1; eid <= 3000; ++eid)
        rows += "INSERT INTO folder VALUES(0, " + std::to_string(eid) + ");\n";
    return rows;
}

void damageMiddlePage(const std::string& path) {
    std::string bytes = testsupport::readFile(path);
    const size_t page = 1024;
    // The page that starts at half the file size, rounded down to a whole page. For example, a
    // 20480-byte file gives page 10, at offset 10240. The 1024 is taken as the page size of the
    // built file.
    const size_t middle = (bytes.size() / page / 2) * page;
    // Requiring at least eight pages keeps the damaged page away from the first page, which holds
    // the schema.
    ASSERT_GE(bytes.size(), 8 * page);
    // Overwrites exactly one page with 0xff bytes in place, so the file keeps its length.
    ASSERT_TRUE(testsupport::writeFile(path, bytes.replace(middle, page, page, '\xff')));
}

class FolderWalkCases : public StudyDbTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(FolderWalkCases, VisitsWhatTheQueryGivesWithinTheRules) {
    const WalkCase& c = GetParam();
    std::string path;
    // A file whose only table is unrelated, so every study query fails with SQLITE_ERROR.
    if (c.trouble == Trouble::NoTables) {
        path = testsupport::buildTestDb(dir, "CREATE TABLE t(x);\n");
    } else {
        path = testsupport::buildTestDb(dir, std::string(modeltest::kStudySchema) + c.rows);
    }
    ASSERT_FALSE(path.empty());
    if (c.trouble == Trouble::Damaged) damageMiddlePage(path);
    openPath(path);
    testsupport::WriterProcess studyProgram;
    if (c.trouble == Trouble::Busy) {
        // The writer is started before the walk, and the lock wait is set to 0 so that the read
        // ends as busy instead of waiting.
        ASSERT_TRUE(studyProgram.start(path, {}, true)) << studyProgram.output();
        db.startLockWait(0);
    }

    DatabaseOrderChildren databaseOrder(conn);
    ByNameChildren byName(conn);
    // Both orders are built, and the case picks one through their common ChildQuery base.
    ChildQuery& children = c.order == Order::Database ? static_cast<ChildQuery&>(databaseOrder) : byName;
    Recorder recorder(conn);
    // Cleared so that a failure checked below can only come from the walk.
    conn->clearFailure();
    // Captured and dropped, because failed reads print diagnostics that the cases do not compare.
    CaptureStderr();
    const WalkEnd end = FolderWalk(conn, children, c.budget).run(c.start, recorder, c.enclosing);
    GetCapturedStderr();

    EXPECT_EQ(end, c.end);
    if (c.events) EXPECT_EQ(recorder.events, c.events);
    // Walks that end Complete or TooManyItems note no failure, and each ReadFailed case notes the
    // engine's code.
    EXPECT_EQ(conn->getFailure().failed, c.failureCode != 0);
    if (c.failureCode != 0) EXPECT_EQ(conn->getFailure().code, c.failureCode);
}

// More than the number of children in any case's tree.
const int64_t kAmple = 1000;

// The cycle cases show that a child already enclosing the current folder is reported and not
// entered. An element listed in two folders that do not nest is visited once for each listing.
INSTANTIATE_TEST_SUITE_P(
    FolderWalk, FolderWalkCases,
    ::testing::Values(
        WalkCase{"the folder table's order",
                 kTree,
                 Order::Database,
                 0,
                 {},
                 kAmple,
                 Trouble::None,
                 WalkEnd::Complete,
                 "B{ C{ D } } A }",
                 0},
        WalkCase{"by name",
                 kTree,
                 Order::ByName,
                 0,
                 {},
                 kAmple,
                 Trouble::None,
                 WalkEnd::Complete,
                 "A B{ C{ D } } }",
                 0},
        WalkCase{"below a folder",
                 kTree,
                 Order::ByName,
                 1,
                 {0},
                 kAmple,
                 Trouble::None,
                 WalkEnd::Complete,
                 "C{ D } }",
                 0},
        WalkCase{"a folder inside itself",
                 kTree + "INSERT INTO folder VALUES(3, 3);\n",
                 Order::Database,
                 0,
                 {},
                 kAmple,
                 Trouble::None,
                 WalkEnd::Complete,
                 "B{ C{ D !3 } } A }",
                 0},
        WalkCase{"a folder inside what it holds",
                 kTree + "INSERT INTO folder VALUES(3, 1);\n",
                 Order::ByName,
                 0,
                 {},
                 kAmple,
                 Trouble::None,
                 WalkEnd::Complete,
                 "A B{ C{ !1 D } } }",
                 0},
        WalkCase{"a folder that the start lies in",
                 kTree + "INSERT INTO folder VALUES(3, 1);\n",
                 Order::Database,
                 3,
                 {0, 1},
                 kAmple,
                 Trouble::None,
                 WalkEnd::Complete,
                 "D !1 }",
                 0},
        WalkCase{"an element in two folders",
                 kTree + "INSERT INTO folder VALUES(3, 2);\nINSERT INTO folder VALUES(0, 3);\n",
                 Order::Database,
                 0,
                 {},
                 kAmple,
                 Trouble::None,
                 WalkEnd::Complete,
                 "B{ C{ D A } } A C{ D A } }",
                 0},
        WalkCase{"the budget spent exactly",
                 kTree,
                 Order::ByName,
                 0,
                 {},
                 4,
                 Trouble::None,
                 WalkEnd::Complete,
                 "A B{ C{ D } } }",
                 0},
        WalkCase{"the budget spent before the last child",
                 kTree,
                 Order::Database,
                 0,
                 {},
                 3,
                 Trouble::None,
                 WalkEnd::TooManyItems,
                 "B{ C{ D } }",
                 0},
        WalkCase{"no budget", kTree, Order::ByName, 0, {}, 0, Trouble::None, WalkEnd::TooManyItems, "", 0},
        WalkCase{"a damaged file, by name",
                 manyElements(),
                 Order::ByName,
                 0,
                 {},
                 kAmple,
                 Trouble::Damaged,
                 WalkEnd::ReadFailed,
                 nullptr,
                 SQLITE_CORRUPT},
        WalkCase{"a damaged file, the folder table's order",
                 manyFolderRows(),
                 Order::Database,
                 0,
                 {},
                 kAmple,
                 Trouble::Damaged,
                 WalkEnd::ReadFailed,
                 "",
                 SQLITE_CORRUPT},
        WalkCase{"the study program writing, by name",
                 kTree,
                 Order::ByName,
                 0,
                 {},
                 kAmple,
                 Trouble::Busy,
                 WalkEnd::ReadFailed,
                 "",
                 SQLITE_BUSY},
        WalkCase{"the study program writing, the folder table's order",
                 kTree,
                 Order::Database,
                 0,
                 {},
                 kAmple,
                 Trouble::Busy,
                 WalkEnd::ReadFailed,
                 "",
                 SQLITE_BUSY},
        WalkCase{"no tables",
                 "",
                 Order::ByName,
                 0,
                 {},
                 kAmple,
                 Trouble::NoTables,
                 WalkEnd::ReadFailed,
                 "",
                 SQLITE_ERROR}),
    [](const ::testing::TestParamInfo<WalkCase>& info) {
        // Each test name is the description with everything but letters and digits dropped, so "no
        // tables" becomes notables.
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

}  // namespace
