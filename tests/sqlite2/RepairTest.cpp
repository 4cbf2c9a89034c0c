// The repaired copy (sqlite2/rescue/repair.h): a new SQLite 2.8 file made from what the rescue walk
// reads. A sound file's copy answers every recorded statement as the original does; a damaged
// file's copy opens, passes the structural check, holds only rows of the original (each in its own
// table, under its own rowid), at least as many as the dump for SQLite 3 rescues, and every loss
// is named.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BuilderFileCheck.h"
#include "sqlite2/builder/builder.h"
#include "sqlite2/builder/script.h"
#include "sqlite2/rescue/repair.h"
#include "sqlite2/sqlite.h"
#include "support/PageBytes.h"
#include "support/TestSupport.h"
#include "tools/common/Dump.h"
#include "tools/common/QueryNotation.h"
#include "tools/common/StudyGenerator.h"

namespace {

using testsupport::TempDir;

struct Repaired {
    bool written = false;
    sqlite2::RepairSummary summary;
    std::string lines;  // everything said, one line each
    std::string copy;   // the copy's path
};

Repaired repair(const TempDir& dir, const std::string& path) {
    Repaired r;
    r.copy = dir.file("repaired.db");
    std::remove(r.copy.c_str());
    r.written = sqlite2::repairDatabase(
        path, r.copy, [&](const std::string& line) { r.lines += line + "\n"; }, &r.summary);
    return r;
}

// Writes bytes as damaged.db in dir and repairs it.
Repaired repairBytes(const TempDir& dir, const std::string& bytes, std::string* damagedPath) {
    *damagedPath = dir.file("damaged.db");
    if (!testsupport::writeFile(*damagedPath, bytes)) ADD_FAILURE() << "cannot write " << *damagedPath;
    return repair(dir, *damagedPath);
}

// The result lines of one statement through the engine's C interface.
std::vector<std::string> answer(sqlite* db, const std::string& sql) {
    return querynotation::runStatement(db, sql);
}

sqlite* openDb(const std::string& path) {
    char* msg = nullptr;
    sqlite* db = sqlite_open(path.c_str(), 0, &msg);
    if (msg) sqlite_freemem(msg);
    return db;
}

// Every row of every table as "table|R: rowid|values...", read through the engine; a read that
// fails is a test failure when mustRead (the copy must read whole), and just ends that table
// otherwise (a damaged original).
std::map<std::string, std::string> allRows(const std::string& path, bool mustRead) {
    std::map<std::string, std::string> rows;
    sqlite* db = openDb(path);
    if (db == nullptr) {
        if (mustRead) ADD_FAILURE() << "cannot open " << path;
        return rows;
    }
    for (const std::string& line : answer(db, "SELECT name FROM sqlite_master WHERE type = 'table'")) {
        std::vector<querynotation::Value> name;
        if (line.rfind("R: ", 0) != 0 || !querynotation::splitRow(line.substr(3), &name) || !name[0])
            continue;
        for (const std::string& row : answer(db, "SELECT rowid, * FROM \"" + *name[0] + "\"")) {
            if (row.rfind("R:", 0) != 0) {
                if (mustRead) ADD_FAILURE() << *name[0] << " in the copy: " << row;
                continue;
            }
            std::string key = *name[0] + "|" + row.substr(0, row.find('|'));
            if (rows.count(key)) ADD_FAILURE() << key << " twice";
            rows[key] = row;
        }
    }
    sqlite_close(db);
    return rows;
}

// Every index of the copy holds one entry per row of its table, and the structure is sound.
void expectSoundStructure(const std::string& copy) {
    buildercheck::FileReport report = buildercheck::checkDatabaseFile(copy);
    EXPECT_TRUE(report.problems.empty()) << buildercheck::describe(report);
    sqlite* db = openDb(copy);
    ASSERT_NE(db, nullptr);
    for (const std::string& line :
         answer(db, "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index'")) {
        std::vector<querynotation::Value> v;
        ASSERT_TRUE(querynotation::splitRow(line.substr(3), &v));
        const buildercheck::TreeReport* index = report.tree(*v[0]);
        const buildercheck::TreeReport* table = report.tree(*v[1]);
        ASSERT_TRUE(index != nullptr && table != nullptr) << *v[0];
        EXPECT_EQ(index->entries, table->entries) << "index " << *v[0];
    }
    sqlite_close(db);
}

// The rows the dump for SQLite 3 writes, from its summary line.
uint64_t dumpedRows(const std::string& path) {
    std::FILE* sink = std::tmpfile();
    std::string last;
    dump::dumpForSqlite3(path, sink, [&](const std::string& line) { last = line; });
    std::fclose(sink);
    size_t at = last.find(" tables, ");
    return at == std::string::npos ? 0 : std::stoull(last.substr(at + 9));
}

// --- Sound files ------------------------------------------------------------------------------

const char* const kSoundFixtures[] = {
    "study_small.db",
    "study_empty.db",
    "format_stress.db",
    "zero_length.db",
    "short_garbage.db",
    "edge_numbers.db",
    "folder_tree.db",
    "semantics/misc.db",
    "semantics/misc2.db",
    "semantics/index_null_bound.db",
    "semantics/orderby_number_index.db",
    "semantics/rowid_text_bound.db",
    "semantics/dup_alias.db",
};

// Statements whose answer through the copy differs from the original's, and why. The library's
// own index of the integer column c holds -9223372036854775808 after -2147483648, an order that
// does not follow from the values; the copy's index, rebuilt from the rows, sorts them by value.
// Which rule the library followed is not recorded, so the builder does not imitate it.
const struct {
    const char* fixture;
    const char* sql;
} kKnownDifferences[] = {
    {"semantics/misc.db", "SELECT c FROM u ORDER BY c"},
    {"semantics/misc.db", "SELECT c FROM u ORDER BY 1"},
};

bool knownDifference(const std::string& fixture, const std::string& sql) {
    for (const auto& known : kKnownDifferences)
        if (fixture == known.fixture && sql == known.sql) return true;
    return false;
}

class SoundCopy : public ::testing::TestWithParam<const char*> {};

// Where the copy may differ: the root page numbers of sqlite_master, because the builder lays the
// trees out anew. Everything else of every answer is the same.
std::vector<std::string> withoutRootPages(std::vector<std::string> lines) {
    for (std::string& line : lines) {
        std::vector<querynotation::Value> v;
        if (line.rfind("R: ", 0) == 0 && querynotation::splitRow(line.substr(3), &v) && v.size() == 5) {
            v[3] = "root";
            line = querynotation::rowLine(v);
        }
    }
    return lines;
}

TEST_P(SoundCopy, AnswersEveryRecordedStatementAsTheOriginal) {
    const std::string original = testsupport::fixturePath(GetParam());
    TempDir dir;
    Repaired r = repair(dir, original);
    ASSERT_TRUE(r.written) << r.lines;
    EXPECT_FALSE(r.summary.lostAnything()) << r.lines;
    EXPECT_EQ(r.lines, "");
    EXPECT_NE(sqlite2::repairSummaryLine(r.summary).find("; nothing lost"), std::string::npos);
    expectSoundStructure(r.copy);
    EXPECT_EQ(allRows(r.copy, true), allRows(original, true));

    querynotation::ExpectedFile expected;
    std::string error;
    ASSERT_TRUE(
        querynotation::parseExpected(testsupport::readFile(original + ".expected.txt"), &expected, &error));
    sqlite* a = openDb(original);
    sqlite* b = openDb(r.copy);
    ASSERT_TRUE(a && b);
    int differences = 0;
    for (const querynotation::Block& block : expected.blocks) {
        std::vector<std::string> want = answer(a, block.sql), got = answer(b, block.sql);
        if (block.sql.find("sqlite_master") != std::string::npos) {
            want = withoutRootPages(want);
            got = withoutRootPages(got);
        }
        if (got == want || knownDifference(GetParam(), block.sql)) continue;
        if (++differences <= 5) ADD_FAILURE() << "line " << block.lineNumber << ": " << block.sql;
    }
    EXPECT_EQ(differences, 0);
    sqlite_close(a);
    sqlite_close(b);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SoundCopy, ::testing::ValuesIn(kSoundFixtures),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string n = info.param;
                             n = n.substr(n.find('/') + 1);
                             return n.substr(0, n.find('.'));
                         });

TEST(RepairedCopy, AFileThatIsNoDatabaseGivesNoCopy) {
    TempDir dir;
    for (const char* name : {"not_a_database_random.db", "not_a_database_sqlite3.db"}) {
        Repaired r = repair(dir, testsupport::fixturePath(name));
        EXPECT_FALSE(r.written) << name;
        EXPECT_FALSE(r.summary.opened) << name;
        EXPECT_NE(r.lines.find("the database cannot be read"), std::string::npos) << r.lines;
        EXPECT_FALSE(std::filesystem::exists(r.copy)) << name;
    }
}

// --- Damaged files ----------------------------------------------------------------------------

using pagebytes::cellAt;
using pagebytes::get16;
using pagebytes::get32;
using pagebytes::pageAt;
using pagebytes::put16;
using pagebytes::put32;

uint32_t payloadOf(const std::string& f, size_t cell) {
    return get16(f, cell + 4) + get16(f, cell + 10) + (uint32_t(uint8_t(f[cell + 9])) << 16);
}
// The first overflow page of the first row of long (page 9) with more than 2000 bytes.
uint32_t longOverflow(const std::string& f, size_t* cell) {
    for (int i = 0;; i++) {
        *cell = cellAt(f, 9, i);
        if (payloadOf(f, *cell) > 2000) return get32(f, *cell + 248);
    }
}
void copyPage(std::string& f, uint32_t from, uint32_t to) {
    std::string page = f.substr(pageAt(from), 1024);
    f.replace(pageAt(to), 1024, page);
}

struct Damage {
    const char* name;
    void (*apply)(std::string& file);
    int status;               // the repair's: 1 when anything is lost
    const char* reported;     // a piece of the loss lines (or null)
    size_t minRows;           // at least this many rows are in the copy
    const char* intactTable;  // a table the damage does not touch (or null)
};

// format_stress.db: big (4000 rows, depth 3) at page 3, ipk at 7, long (texts up to 100 KB) at 9,
// wide at 12, 113 pages on the free list.
const Damage kDamages[] = {
    {"a page of big zeroed",
     [](std::string& f) {
         uint32_t child = get32(f, cellAt(f, 3, 0));
         std::fill(f.begin() + pageAt(child), f.begin() + pageAt(child) + 1024, 0);
     },
     1, "holds no readable row", 2000, "long"},
    {"a page of big overwritten with noise",
     [](std::string& f) {
         uint32_t child = get32(f, cellAt(f, 3, 1));
         for (size_t i = 0; i < 1024; i++) f[pageAt(child) + i] = char((i * 151 + 7) & 0xff);
     },
     1, "table \"big\": page", 2000, "wide"},
    {"two pages of big swapped",
     [](std::string& f) {
         uint32_t a = get32(f, cellAt(f, 3, 0)), b = get32(f, cellAt(f, 3, 1));
         std::string pa = f.substr(pageAt(a), 1024);
         copyPage(f, b, a);
         f.replace(pageAt(b), 1024, pa);
     },
     1, "table \"big\"", 2000, "long"},
    // The copied page would lead the walk of big into wide's own pages: its keys do not fit big's
    // separators, so wide keeps every row and big loses the rows of the page it replaced.
    {"a page of wide copied over a page of big",
     [](std::string& f) { copyPage(f, 12, get32(f, cellAt(f, 3, 1))); }, 1, "table \"big\"", 2000, "wide"},
    {"the file cut in the middle of a page", [](std::string& f) { f.resize(f.size() / 2 + 300); }, 1,
     "lies outside the file", 1000, nullptr},
    {"a row of sqlite_master damaged",
     [](std::string& f) {
         // The NUL that ends the root page field of long's row: the record no longer reads.
         f[f.find("CREATE TABLE long(") - 1] = '\x7f';
     },
     1, "sqlite_master", 2000, "big"},
    {"a loop in the free list",
     [](std::string& f) {
         uint32_t head = get32(f, 52);
         put32(f, pageAt(head), head);
     },
     1, "the free list is damaged", 3604, "big"},
    {"a child of big pointing back at its root", [](std::string& f) { put32(f, cellAt(f, 3, 1), 3); }, 1,
     "was reached before", 2000, "long"},
    {"a child of big pointing at the root of wide", [](std::string& f) { put32(f, cellAt(f, 3, 1), 12); }, 1,
     "is the root of another tree", 2000, "wide"},
    {"an overflow chain of long pointing into big",
     [](std::string& f) {
         size_t cell = 0;
         longOverflow(f, &cell);
         put32(f, cell + 248, get32(f, cellAt(f, 3, 0)));
     },
     1, "its overflow chain breaks", 3500, "big"},
    {"an overflow chain of long broken",
     [](std::string& f) {
         size_t cell = 0;
         longOverflow(f, &cell);
         put32(f, cell + 248, 0x00ffffff);
     },
     1, "its overflow chain breaks at page 16777215", 3500, "wide"},
    {"the cell chain of a page of big broken",
     [](std::string& f) {
         uint32_t child = get32(f, cellAt(f, 3, 0));
         put16(f, cellAt(f, child, 2) + 6, 1023);
     },
     1, "is damaged after its first 3 rows", 3000, "long"},
};

class DamagedCopy : public ::testing::TestWithParam<Damage> {};

// Checks a damaged file's copy against the sound original's rows.
void expectHonestCopy(const std::string& originalPath, const std::string& damagedPath, const Repaired& r,
                      size_t minRows) {
    ASSERT_TRUE(r.written) << r.lines;
    expectSoundStructure(r.copy);
    std::map<std::string, std::string> before = allRows(originalPath, true);
    std::map<std::string, std::string> after = allRows(r.copy, true);
    EXPECT_GE(after.size(), minRows) << r.lines;
    EXPECT_EQ(after.size(), r.summary.rows);
    EXPECT_GE(after.size(), dumpedRows(damagedPath));
    for (const auto& [key, row] : after) {
        auto it = before.find(key);
        ASSERT_NE(it, before.end()) << "invented or moved row " << key;
        EXPECT_EQ(row, it->second) << key;
    }
}

TEST_P(DamagedCopy, HoldsOnlyRowsOfTheOriginalAndNamesWhatWasLost) {
    const Damage& damage = GetParam();
    const std::string original = testsupport::fixturePath("format_stress.db");
    TempDir dir;
    std::string bytes = testsupport::readFile(original);
    damage.apply(bytes);
    std::string damaged;
    Repaired r = repairBytes(dir, bytes, &damaged);
    expectHonestCopy(original, damaged, r, damage.minRows);
    EXPECT_EQ(r.summary.lostAnything() ? 1 : 0, damage.status) << r.lines;
    if (damage.reported != nullptr) {
        EXPECT_NE(r.lines.find(damage.reported), std::string::npos) << r.lines;
    }
    if (damage.status == 1) {
        EXPECT_FALSE(r.summary.tablesHit.empty() && r.summary.objectsLost == 0 && r.summary.pagesLost == 0)
            << r.lines;
        EXPECT_NE(sqlite2::repairSummaryLine(r.summary).find("; lost: "), std::string::npos);
    }
    if (damage.intactTable != nullptr) {
        std::map<std::string, std::string> before = allRows(original, true), after = allRows(r.copy, true);
        const std::string prefix = std::string(damage.intactTable) + "|";
        size_t want = 0, got = 0;
        for (const auto& kv : before) want += kv.first.rfind(prefix, 0) == 0;
        for (const auto& kv : after) got += kv.first.rfind(prefix, 0) == 0;
        EXPECT_EQ(got, want) << damage.intactTable << "\n" << r.lines;
    }
    EXPECT_EQ(testsupport::readFile(damaged), bytes) << "the damaged file was changed";
}

INSTANTIATE_TEST_SUITE_P(FormatStress, DamagedCopy, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; p++) name += isalnum(*p) ? *p : '_';
                             return name;
                         });

// A generated study database of many pages, damaged where its question rows lie.
TEST(RepairedCopy, AGeneratedStudyDatabaseDamagedInManyPlacesKeepsEveryOtherRow) {
    TempDir dir;
    sqlite2::DatabaseBuilder builder;
    std::string err;
    studygen::PStudyShape shape;
    shape.questions = 20000;
    ASSERT_TRUE(studygen::addPStudyContent(&builder, shape, &err)) << err;
    const std::string original = dir.file("study.db");
    ASSERT_TRUE(builder.write(original, &err)) << err;
    const std::string sound = testsupport::readFile(original);
    const size_t pages = sound.size() / 1024;
    const struct {
        const char* name;
        void (*apply)(std::string& f, size_t pages);
    } cases[] = {
        {"pages zeroed",
         [](std::string& f, size_t n) {
             for (size_t p : {n / 3, n / 2, n * 3 / 4})
                 std::fill(f.begin() + p * 1024, f.begin() + p * 1024 + 1024, 0);
         }},
        {"pages of noise",
         [](std::string& f, size_t n) {
             for (size_t p = n / 4; p < n / 4 + 5; p++)
                 for (size_t i = 0; i < 1024; i++) f[p * 1024 + i] = char((i * 7919 + p) & 0xff);
         }},
        {"cut mid-page", [](std::string& f, size_t n) { f.resize((n * 2 / 3) * 1024 + 517); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = sound;
        c.apply(bytes, pages);
        std::string damaged;
        Repaired r = repairBytes(dir, bytes, &damaged);
        expectHonestCopy(original, damaged, r, 1000);
        EXPECT_TRUE(r.summary.lostAnything()) << r.lines;
        // The loss is in a table, or in a row of sqlite_master (a table lost whole).
        EXPECT_TRUE(!r.summary.tablesHit.empty() || r.lines.find("sqlite_master: ") != std::string::npos)
            << r.lines;
    }
}

// The copy is written as the rows are read; made from the same rows in the same order as the
// builder made the original, it is that file again, byte for byte, and nothing else stays beside it.
TEST(RepairedCopy, ASoundGeneratedStudyDatabaseIsCopiedByteForByte) {
    for (bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "indexed" : "not indexed");
        TempDir dir;
        sqlite2::DatabaseBuilder builder;
        std::string err;
        studygen::PStudyShape shape;
        shape.questions = 20000;
        shape.indexed = indexed;
        ASSERT_TRUE(studygen::addPStudyContent(&builder, shape, &err)) << err;
        const std::string original = dir.file("study.db");
        ASSERT_TRUE(builder.write(original, &err)) << err;
        const std::string sound = testsupport::readFile(original);
        Repaired r = repair(dir, original);
        ASSERT_TRUE(r.written) << r.lines;
        EXPECT_FALSE(r.summary.lostAnything()) << r.lines;
        EXPECT_TRUE(testsupport::readFile(r.copy) == sound);
        EXPECT_TRUE(testsupport::readFile(original) == sound);
        EXPECT_EQ(dir.entryCount(), 2u);
    }
}

// Damage can make two rows equal where a UNIQUE index says they may not be: the first in rowid
// order is kept, the others are named; NULLs never clash.
TEST(RepairedCopy, RowsThatWouldBreakAUniqueIndexKeepTheFirstAndNameTheOthers) {
    TempDir dir;
    const std::string original = testsupport::buildTestDb(dir,
                                                          "CREATE TABLE t(code TEXT UNIQUE, x);"
                                                          "CREATE TABLE p(a, b);"
                                                          "CREATE UNIQUE INDEX p_ab ON p(a, b);"
                                                          "INSERT INTO t VALUES('k1', 1);"
                                                          "INSERT INTO t VALUES('k2', 2);"
                                                          "INSERT INTO t VALUES('kX', 3);"
                                                          "INSERT INTO t VALUES(NULL, 4);"
                                                          "INSERT INTO t VALUES(NULL, 5);"
                                                          "INSERT INTO p VALUES('a', 'pY');"
                                                          "INSERT INTO p VALUES('a', 'p1');"
                                                          "INSERT INTO p VALUES('b', 'p1');");
    std::string bytes = testsupport::readFile(original);
    // One byte each, as a damaged sector would change it: 'kX' becomes 'k1', 'pY' becomes 'p1'.
    bytes[bytes.find("kX")] = 'k', bytes[bytes.find("kX") + 1] = '1';
    bytes[bytes.find("pY") + 1] = '1';
    std::string damaged;
    Repaired r = repairBytes(dir, bytes, &damaged);
    ASSERT_TRUE(r.written) << r.lines;
    expectSoundStructure(r.copy);
    EXPECT_NE(r.lines.find("table \"t\": the row of rowid 3 repeats the value of rowid 1 in the UNIQUE index "
                           "\"(t autoindex 1)\""),
              std::string::npos)
        << r.lines;
    EXPECT_NE(
        r.lines.find(
            "table \"p\": the row of rowid 2 repeats the value of rowid 1 in the UNIQUE index \"p_ab\""),
        std::string::npos)
        << r.lines;
    EXPECT_EQ(r.summary.rowsLost, 2u);
    std::vector<std::string> names = r.summary.tablesHit;
    EXPECT_EQ(names, (std::vector<std::string>{"t", "p"}));
    sqlite* db = openDb(r.copy);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(answer(db, "SELECT rowid, * FROM t"),
              (std::vector<std::string>{"R: 1|k1|1", "R: 2|k2|2", "R: 4|\\N|4", "R: 5|\\N|5"}));
    EXPECT_EQ(answer(db, "SELECT rowid, * FROM p"), (std::vector<std::string>{"R: 1|a|p1", "R: 3|b|p1"}));
    EXPECT_EQ(answer(db, "SELECT x FROM t WHERE code = 'k1'"), (std::vector<std::string>{"R: 1"}));
    sqlite_close(db);
}

// Views and triggers come along when their text reads; a text damaged so that it does not read is
// named and left out, and so is an index whose table is gone.
TEST(RepairedCopy, ViewsAndTriggersComeAlongWhenTheirTextReads) {
    TempDir dir;
    sqlite2::DatabaseBuilder builder;
    std::string err;
    ASSERT_TRUE(
        sqlite2::runBuildScript("CREATE TABLE t(a, b TEXT);"
                                "CREATE TABLE u(c);"
                                "CREATE INDEX u_c ON u(c);"
                                "INSERT INTO t VALUES(1, 'one');"
                                "INSERT INTO u VALUES(2);",
                                &builder, &err))
        << err;
    const struct {
        const char* type;
        const char* name;
        const char* table;
        const char* sql;
        const char* damage;  // bytes of sql to change (or null), and what they become
        const char* into;
        const char* lost;  // the line naming it, or null when it comes along
    } cases[] = {
        {"view", "v1", "v1", "CREATE VIEW v1 AS SELECT a, b FROM t WHERE a > 0", nullptr, nullptr, nullptr},
        {"view", "v2", "v2", "CREATE VIEW v2 AS SELECT b FROM t", "SELECT b", "SELECT ,",
         "view \"v2\": its query does not read"},
        {"trigger", "g1", "t", "CREATE TRIGGER g1 AFTER INSERT ON t BEGIN INSERT INTO u VALUES(new.a); END",
         nullptr, nullptr, nullptr},
        {"trigger", "g2", "t", "CREATE TRIGGER g2 BEFORE UPDATE OF a ON t BEGIN DELETE FROM u; END", " END",
         " ENX", "trigger \"g2\": it has no BEGIN ... END body"},
        {"trigger", "g3", "u", "CREATE TRIGGER g3 AFTER DELETE ON u BEGIN DELETE FROM t; END", "ON u", "ON w",
         "trigger \"g3\": it is not ON its row's table"},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(builder.addSchemaText(c.type, c.name, c.table, c.sql, &err)) << err;
    const std::string original = dir.file("original.db");
    ASSERT_TRUE(builder.write(original, &err)) << err;
    std::string bytes = testsupport::readFile(original);
    for (const auto& c : cases) {
        if (c.damage == nullptr) continue;
        size_t at = bytes.find(c.sql);
        ASSERT_NE(at, std::string::npos);
        at = bytes.find(c.damage, at);
        bytes.replace(at, std::string(c.into).size(), c.into);
    }
    // The CREATE TABLE text of u damaged: u, its index and the trigger on it are left out.
    bytes[bytes.find("CREATE TABLE u(c)") + 14] = '#';
    std::string damaged;
    Repaired r = repairBytes(dir, bytes, &damaged);
    ASSERT_TRUE(r.written) << r.lines;
    expectSoundStructure(r.copy);
    sqlite* db = openDb(r.copy);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(
        answer(db, "SELECT type, name, tbl_name, sql FROM sqlite_master"),
        (std::vector<std::string>{
            "R: table|t|t|CREATE TABLE t(a, b TEXT)",
            "R: view|v1|v1|CREATE VIEW v1 AS SELECT a, b FROM t WHERE a > 0",
            "R: trigger|g1|t|CREATE TRIGGER g1 AFTER INSERT ON t BEGIN INSERT INTO u VALUES(new.a); END"}));
    sqlite_close(db);
    for (const auto& c : cases) {
        if (c.lost != nullptr) {
            EXPECT_NE(r.lines.find(c.lost), std::string::npos) << r.lines;
        }
    }
    EXPECT_NE(r.lines.find("index \"u_c\": its table is not in the copy"), std::string::npos) << r.lines;
    EXPECT_NE(r.lines.find("table \"u\": its definition does not read"), std::string::npos) << r.lines;
    // Views and triggers count as objects lost; the tables and indices too.
    EXPECT_EQ(r.summary.objectsLost, 5u) << r.lines;
}

}  // namespace
