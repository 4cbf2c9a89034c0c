// The list of elements read from the whole folder table at once against the list read as the
// dialog's tree reads it, one statement per folder: on random study-shaped databases (names that
// repeat and that compare as numbers, folder rows in any order, shared folders, cycles, with and
// without the folder index, name columns typed TEXT, STRING or not at all) both give the same
// elements, in the same order, with the same targets.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "StudyScripts.h"
#include "model/ElementList.h"
#include "model/StudyDatabase.h"
#include "support/TestSupport.h"
#include "tools/common/TargetNotation.h"

using exporttest::widePath;

namespace {

const char* const kNames[] = {"a", "b",  "A",   "3", "3.0",  "03",  "10",
                              "9", "1x", "x y", "",  "語学", "dup", "dup"};

struct Shape {
    const char* nameType;  // the name column's declared type
    bool indexed;          // the folder table's index on fid
    bool oddFolderId;      // folder rows whose fid is text other than a plain integer
};

std::string randomScript(std::mt19937& random, const Shape& shape) {
    std::string s = std::string("CREATE TABLE element_info(eid INTEGER PRIMARY KEY, type INTEGER, name ") +
                    shape.nameType +
                    ", author TEXT, writer TEXT, description TEXT, ctime INTEGER, utime INTEGER);\n"
                    "CREATE TABLE folder(fid INTEGER, eid INTEGER);\n"
                    "CREATE TABLE section(sid INTEGER, qid INTEGER);\n";
    if (shape.indexed) s += "CREATE INDEX folder_fid ON folder(fid);\n";
    const int elements = 20 + static_cast<int>(random() % 40);
    std::vector<int> folders{0};
    std::vector<int> types(static_cast<size_t>(elements) + 1);
    for (int eid = 1; eid <= elements; ++eid) {
        types[static_cast<size_t>(eid)] = random() % 5 < 2 ? 0 : 1;
        if (types[static_cast<size_t>(eid)] == 0) folders.push_back(eid);
        const size_t pick = random() % (sizeof kNames / sizeof kNames[0] + 1);
        const std::string name =
            pick == sizeof kNames / sizeof kNames[0] ? "NULL" : "'" + std::string(kNames[pick]) + "'";
        s += "INSERT INTO element_info VALUES(" + std::to_string(eid) + ", " +
             std::to_string(types[static_cast<size_t>(eid)]) + ", " + name + ", '', '', '', 0, 0);\n";
    }
    // Every element in one folder, some in a second (shared, or a cycle); rows in random order.
    std::vector<std::string> rows;
    for (int eid = 1; eid <= elements; ++eid) {
        const int places = random() % 6 == 0 ? 2 : 1;
        for (int p = 0; p < places; ++p) {
            const int fid = folders[random() % folders.size()];
            rows.push_back("(" + std::to_string(fid) + ", " + std::to_string(eid) + ")");
        }
    }
    // Other text of a folder's number ("5.0", which "f.fid = 5" matches), or text that only starts
    // with it ("5.5", "5x", which it does not).
    const char* const oddEnds[] = {".0", ".5", "x"};
    for (size_t k = 0; shape.oddFolderId && k < 3 && k + 1 < folders.size(); ++k)
        rows.push_back("('" + std::to_string(folders[k + 1]) + oddEnds[random() % 3] + "', " +
                       std::to_string(1 + random() % elements) + ")");
    std::shuffle(rows.begin(), rows.end(), random);
    for (const std::string& row : rows) s += "INSERT INTO folder VALUES" + row + ";\n";
    for (int eid = 1; eid <= elements; ++eid) {
        const int questions = static_cast<int>(random() % 4);
        for (int q = 0; q < questions; ++q)
            s += "INSERT INTO section VALUES(" + std::to_string(eid) + ", " + std::to_string(eid * 10 + q) +
                 ");\n";
    }
    return s;
}

std::string describe(const std::vector<ListedElement>& list) {
    std::string text;
    for (const ListedElement& e : list) {
        text += std::to_string(e.eid) + (e.folder ? " folder " : " collection ") +
                std::to_string(e.questions) + " parent " + std::to_string(e.parent) + " " +
                (e.pathNamesIt ? "path " : "id ") + testsupport::narrow(e.target) + "\n";
    }
    return text;
}

TEST(ElementList, TheWholeTableGivesTheListOfOneStatementPerFolder) {
    const Shape shapes[] = {
        {"TEXT", true, false}, {"TEXT", false, false}, {"STRING", true, false},
        {"", false, false},    {"TEXT", true, true},   {"STRING", false, true},
    };
    std::mt19937 random(20261218);
    testsupport::TempDir dir;
    int round = 0;
    for (const Shape& shape : shapes) {
        for (int n = 0; n < 12; ++n, ++round) {
            SCOPED_TRACE("round " + std::to_string(round) + ", name " + shape.nameType);
            const std::string db = testsupport::buildTestDb(dir, randomScript(random, shape),
                                                            "r" + std::to_string(round) + ".db");
            ASSERT_FALSE(db.empty());
            StudyDatabase database;
            ASSERT_TRUE(database.open(widePath(db).c_str()));
            ConnectionRef conn = database.createConnection();
            std::vector<ListedElement> fast, reference;
            const ListResult fastResult = listElements(conn, targetnotation::listNaming(), fast);
            const ListResult referenceResult =
                listElementsByFolder(conn, targetnotation::listNaming(), reference);
            EXPECT_EQ(fastResult, referenceResult);
            EXPECT_EQ(describe(fast), describe(reference));
        }
    }
}

}  // namespace
