// The rescue on files built for the test and then damaged the ways files are damaged: a zeroed
// page, a broken pointer, pages swapped, a file cut short, a pointer into the free list, a damaged
// sqlite_master. For each, the script loaded into real SQLite 3 holds only real rows, each in its
// own table, the losses are named, and the exit status is 1.
#ifdef QUORVANE_HAVE_SQLITE3

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "dump/DamagedFile.h"
#include "dump/DumpRun.h"
#include "dump/Sqlite3Load.h"
#include "sqlite2/file/format.h"
#include "sqlite2/sqlite.h"
#include "support/TestSupport.h"

namespace {

// The byte helpers of DamagedFile.h, all of them.
using namespace damagedfile;
using testsupport::TempDir;

// a(x, y): 3000 rows on a tree three levels deep. b(p, q, r): 200 rows whose rowids overlap a's,
// with other columns. c(v): 5 rows on its root alone. d(s, t): 20 rows, columns like a's, the
// table the free-list case drops.
constexpr size_t kRowsA = 3000, kRowsB = 200, kRowsC = 5, kRowsD = 20;

std::string baseScript() {
    std::string s =
        "CREATE TABLE a(x,     y);\nCREATE TABLE b(p, q, r);\nCREATE TABLE c(v);\nCREATE TABLE d(s, t);\n";
    const std::string pad(70, '.');
    for (size_t i = 1; i <= kRowsA; i++)
        s += "INSERT INTO a VALUES(" + std::to_string(i) + ", 'a" + pad + "');\n";
    for (size_t i = 1; i <= kRowsB; i++) s += "INSERT INTO b VALUES(" + std::to_string(i) + ", 'b', NULL);\n";
    for (size_t i = 1; i <= kRowsC; i++) s += "INSERT INTO c VALUES('c" + std::to_string(i) + "');\n";
    for (size_t i = 1; i <= kRowsD; i++) s += "INSERT INTO d VALUES(" + std::to_string(i) + ", 'dropped');\n";
    return s;
}

// Where the trees of the built file lie.
struct Layout {
    std::map<std::string, uint32_t> root;
};

Layout layoutOf(const std::string& path) {
    Layout layout;
    sqlite* db = sqlite_open(path.c_str(), 0, nullptr);
    sqlite_vm* vm = nullptr;
    if (db &&
        sqlite_compile(db, "SELECT name, rootpage FROM sqlite_master", nullptr, &vm, nullptr) == SQLITE_OK) {
        int n = 0;
        const char** values = nullptr;
        const char** names = nullptr;
        while (sqlite_step(vm, &n, &values, &names) == SQLITE_ROW)
            layout.root[values[0]] = std::stoul(values[1]);
        sqlite_finalize(vm, nullptr);
    }
    if (db) sqlite_close(db);
    return layout;
}

int cellCount(const std::string& f, uint32_t pgno) {
    int n = 0;
    for (uint32_t off = get16(f, pageAt(pgno) + 4); off != 0 && n < 64;
         off = get16(f, pageAt(pgno) + off + 6))
        n++;
    return n;
}
// Child i of a page: the left child of cell i, or the right child for i = the cell count.
uint32_t childOf(const std::string& f, uint32_t pgno, int i) {
    return i < cellCount(f, pgno) ? get32(f, cellAt(f, pgno, i)) : get32(f, pageAt(pgno));
}
uint32_t firstLeaf(const std::string& f, uint32_t pgno) {
    while (get32(f, pageAt(pgno)) != 0) pgno = childOf(f, pgno, 0);
    return pgno;
}
void swapPages(std::string& f, uint32_t p, uint32_t q) {
    std::swap_ranges(f.begin() + pageAt(p), f.begin() + pageAt(p) + 1024, f.begin() + pageAt(q));
}
void zeroPage(std::string& f, uint32_t p) {
    std::fill(f.begin() + pageAt(p), f.begin() + pageAt(p) + 1024, 0);
}

// Replaces one sqlite_master record by another of the same length.
void rewriteMaster(std::string& f, const std::vector<std::optional<std::string>>& from,
                   const std::vector<std::optional<std::string>>& to) {
    std::string old = sqlite2::encodeRecord(from), made = sqlite2::encodeRecord(to);
    ASSERT_EQ(old.size(), made.size());
    size_t at = f.find(old, pageAt(2));
    ASSERT_LT(at, pageAt(3));
    f.replace(at, old.size(), made);
}
std::vector<std::optional<std::string>> masterRow(const std::string& name, uint32_t root,
                                                  const std::string& cols) {
    return {"table", name, name, std::to_string(root), "CREATE TABLE " + name + "(" + cols + ")"};
}

// Drops table d the way the library leaves a dropped table: its row gone from sqlite_master and
// its page on the free list, old rows and all (a new trunk page at the end lists it).
void dropD(std::string& f, const Layout& at) {
    size_t link = pageAt(2) + 4;  // unlink d's cell from page 2's chain
    for (uint32_t off = get16(f, link); off != 0; off = get16(f, link)) {
        size_t cell = pageAt(2) + off;
        size_t payload = get16(f, cell + 4) + get16(f, cell + 10);
        if (f.substr(cell + 12, std::min<size_t>(payload, 236)).find("CREATE TABLE d(") !=
            std::string::npos) {
            f[link] = f[cell + 6];
            f[link + 1] = f[cell + 7];
            break;
        }
        link = cell + 6;
    }
    uint32_t trunk = uint32_t(f.size() / 1024) + 1;
    f.resize(f.size() + 1024, '\0');
    freePages(f, {trunk, at.root.at("d")});
}

struct Damage {
    const char* name;
    void (*apply)(std::string& file, const Layout& at);
    std::vector<const char*> reported;  // pieces of the error stream
    size_t minRows;                     // rows of a, b and c that come back at least
    bool dropsD = false;                // d's rows are no real rows any more
};

const size_t kAll = kRowsA + kRowsB + kRowsC;

const Damage kDamages[] = {
    {"sqlite_master's page zeroed",
     [](std::string& f, const Layout&) { zeroPage(f, 2); },
     {"sqlite_master's root, page 2, holds no row", "table rows on", "never used"},
     0},
    {"the root of a zeroed",
     [](std::string& f, const Layout& at) { zeroPage(f, at.root.at("a")); },
     {"is neither a tree page nor an empty root", "taken back in key order"},
     kAll - 63},
    {"a child pointer of a zeroed",
     [](std::string& f, const Layout& at) { put32(f, cellAt(f, at.root.at("a"), 1), 0); },
     {"a child pointer of page", "taken back in key order"},
     kAll},
    {"page 1 zeroed",
     [](std::string& f, const Layout&) { zeroPage(f, 1); },
     {"page 1, the file's header, is damaged"},
     kAll},
    {"the file cut below one page",
     [](std::string& f, const Layout&) { f.resize(700); },
     {"the file ends 700 bytes into page 1"},
     0},
    {"the file cut in the middle of a",
     [](std::string& f, const Layout& at) { f.resize(pageAt(childOf(f, at.root.at("a"), 2)) + 100); },
     {"lies outside the file", "bytes into page"},
     0},
    {"a leaf of a swapped with its parent",
     [](std::string& f, const Layout& at) {
         uint32_t parent = childOf(f, at.root.at("a"), 1);
         swapPages(f, parent, childOf(f, parent, 0));
     },
     {"taken back in key order"},
     kAll},
    {"two leaves of a swapped",
     [](std::string& f, const Layout& at) {
         uint32_t parent = childOf(f, at.root.at("a"), 1);
         swapPages(f, childOf(f, parent, 1), childOf(f, parent, 3));
     },
     {"does not hold the keys its parent's pointer to it promises", "taken back in key order"},
     kAll},
    {"a leaf of a swapped with a leaf of b",
     [](std::string& f, const Layout& at) {
         swapPages(f, firstLeaf(f, at.root.at("a")), firstLeaf(f, at.root.at("b")));
     },
     {"table \"a\": ", "table \"b\": ", "taken back in key order"},
     kAll},
    {"the root of c swapped with a leaf of a",
     [](std::string& f, const Layout& at) { swapPages(f, at.root.at("c"), firstLeaf(f, at.root.at("a"))); },
     {"table \"c\": page", "a page of another table?", "taken back in key order"},
     kAll},
    {"a pointer of a into b's pages",
     [](std::string& f, const Layout& at) {
         put32(f, cellAt(f, childOf(f, at.root.at("a"), 0), 0), firstLeaf(f, at.root.at("b")));
     },
     {"table \"a\": ", "taken back in key order"},
     kAll},
    {"a pointer of a into the freed page of a dropped table",
     [](std::string& f, const Layout& at) {
         dropD(f, at);
         put32(f, cellAt(f, childOf(f, at.root.at("a"), 0), 0), at.root.at("d"));
     },
     {"is a page of the free list", "taken back in key order"},
     kAll,
     true},
    {"the free list pointing outside the file",
     [](std::string& f, const Layout&) { put32(f, 52, 99999); },
     {"the free list is damaged at page 99999"},
     kAll},
    {"a's root in sqlite_master pointing into its own subtree",
     [](std::string& f, const Layout& at) {
         // The longer number takes the room of blanks in the CREATE text.
         uint32_t root = at.root.at("a"), child = childOf(f, root, 1);
         size_t longer = std::to_string(child).size() - std::to_string(root).size();
         ASSERT_LE(longer, 5u);
         rewriteMaster(f, masterRow("a", root, "x,     y"),
                       masterRow("a", child, "x," + std::string(5 - longer, ' ') + "y"));
     },
     {"taken back in key order"},
     kAll},
    {"two tables of one name",
     [](std::string& f, const Layout& at) {
         uint32_t root = at.root.at("b");
         rewriteMaster(f, masterRow("b", root, "p, q, r"),
                       {"table", "a", "a", std::to_string(root), "CREATE TABLE b(p, q, r)"});
     },
     {"table \"a\": a second table of this name", "200 rows"},
     kRowsA + kRowsC},
};

class RescueOfBuiltFile : public ::testing::TestWithParam<Damage> {};

TEST_P(RescueOfBuiltFile, WritesOnlyRealRowsOfTheRightTableNamesTheLossAndExitsWithOne) {
    const Damage& damage = GetParam();
    TempDir dir;
    const std::string original = testsupport::buildTestDb(dir, baseScript());
    const Layout layout = layoutOf(original);
    ASSERT_EQ(layout.root.size(), 4u);
    DumpRun whole = runDump(original, true);
    ASSERT_EQ(whole.status, 0) << whole.errorText();
    ASSERT_NE(whole.errors.back().find("nothing lost"), std::string::npos);
    Sqlite3Db wholeDb;
    ASSERT_EQ(wholeDb.load(whole.script), "");
    std::map<std::string, Row> before = allRows(wholeDb);
    ASSERT_EQ(before.size(), kAll + kRowsD);
    for (size_t i = 1; damage.dropsD && i <= kRowsD; i++) before.erase("d|" + std::to_string(i));

    std::string bytes = testsupport::readFile(original);
    damage.apply(bytes, layout);
    const std::string damaged = dir.file("damaged.db");
    ASSERT_TRUE(testsupport::writeFile(damaged, bytes));
    DumpRun run = runDump(damaged, true);
    EXPECT_EQ(run.status, 1) << run.errorText();
    for (const char* piece : damage.reported)
        EXPECT_NE(run.errorText().find(piece), std::string::npos) << piece;
    ASSERT_FALSE(run.errors.empty());
    EXPECT_NE(run.errors.back().find("; lost: "), std::string::npos) << run.errors.back();
    EXPECT_EQ(run.errorText().find("nothing lost"), std::string::npos);

    Sqlite3Db db;
    ASSERT_EQ(db.load(run.script), "") << run.script.substr(0, 2000);
    const std::map<std::string, Row> after = allRows(db);
    size_t kept = 0;
    for (const auto& [key, row] : after) {
        auto it = before.find(key);
        ASSERT_NE(it, before.end()) << "invented row, or a row of the dropped table: " << key;
        EXPECT_EQ(row, it->second) << "a row of another table, or changed: " << key;
        kept += key.compare(0, 2, "d|") != 0;
    }
    EXPECT_GE(kept, damage.minRows) << run.errorText();
}

INSTANTIATE_TEST_SUITE_P(Damages, RescueOfBuiltFile, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; p++) name += isalnum(*p) ? *p : '_';
                             return name;
                         });

// Intact rows the definition does not describe: a CREATE text that no longer reads, records of
// more fields than it declares. The rows are written all the same, and what differs is named.
TEST(RescueOfBuiltFile, WritesIntactRowsItsDefinitionDoesNotDescribeAndSaysSo) {
    TempDir dir;
    const std::string original = testsupport::buildTestDb(dir, baseScript());
    const Layout at = layoutOf(original);
    // Each damage on its own copy: a table of unknown columns could own pages of any width, so
    // beside one, no table's records may hold more fields than it declares.
    for (int which = 0; which < 2; which++) {
        std::string bytes = testsupport::readFile(original);
        if (which == 0) {
            rewriteMaster(bytes, masterRow("c", at.root.at("c"), "v"),
                          {"table", "c", "c", std::to_string(at.root.at("c")), "CREATE TABLX c(v)"});
        } else {
            rewriteMaster(bytes, masterRow("b", at.root.at("b"), "p, q, r"),
                          masterRow("b", at.root.at("b"), "p, q   "));
        }
        const std::string damaged = dir.file("damaged" + std::to_string(which) + ".db");
        ASSERT_TRUE(testsupport::writeFile(damaged, bytes));
        DumpRun run = runDump(damaged, true);
        EXPECT_EQ(run.status, 1);
        Sqlite3Db db;
        ASSERT_EQ(db.load(run.script), "");
        if (which == 0) {
            EXPECT_NE(run.errorText().find("table \"c\": its definition cannot be read"), std::string::npos)
                << run.errorText();
            std::vector<Row> c;
            for (size_t i = 1; i <= kRowsC; i++) c.push_back({std::to_string(i), "c" + std::to_string(i)});
            EXPECT_EQ(db.rows("SELECT rowid, column1 FROM c"), c);
        } else {
            EXPECT_NE(run.errorText().find("table \"b\": its rows hold 3 fields, its definition declares 2"),
                      std::string::npos)
                << run.errorText();
            std::vector<Row> b = db.rows("SELECT rowid, * FROM b");
            ASSERT_EQ(b.size(), kRowsB);
            EXPECT_EQ(b[199], (Row{"200", "200", "b"}));
        }
        EXPECT_EQ(db.rows("SELECT count(*) FROM a"), (std::vector<Row>{{std::to_string(kRowsA)}}));
    }
}

}  // namespace

#endif  // QUORVANE_HAVE_SQLITE3
