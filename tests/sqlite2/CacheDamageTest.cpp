// The connection's caches of file content (the record read last, the in-memory indices) on
// damaged files: whatever they keep, a statement gives the rows and the error that reading the
// file gives, in the same order, and stops where the library stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SqlQuery.h"
#include "StorageFiles.h"

using namespace storagetest;

namespace {

using Rows = std::vector<std::string>;

const std::string kMalformed = "E: 11 database disk image is malformed";

// A table of 300 rows over several leaf pages, without an index, and a small second table.
std::string manyRowsScript() {
    std::string script = "CREATE TABLE t(c, pad);\nCREATE TABLE u(c);\nINSERT INTO u VALUES (5), (6), (5);\n";
    for (int i = 0; i < 300; i++) {
        script += "INSERT INTO t VALUES (" + std::to_string(i % 7) + ", '" + std::string(40, 'x') + "');\n";
    }
    return script;
}

// The file with the header of the last leaf of table t's tree made impossible: a walk over t
// delivers the rows of the other leaves and then fails.
std::string withLastLeafOfTDamaged(const std::string& file) {
    testsupport::TempDir dir;
    std::string path = dir.file("x.db");
    testsupport::writeFile(path, file);
    uint32_t root = 0;
    {
        auto pager = openPager(path);
        pager->beginRead();
        for (const MasterRow& row : readMaster(pager.get()))
            if (row.name == "t") root = row.root;
        pager->endRead();
    }
    std::vector<uint32_t> pages;
    std::vector<RawCell> cells;
    rawTreePages(file, sqlite2::ByteOrder(), root, &pages, &cells);  // built little-endian
    std::string damaged = file;
    uint8_t* page = pageAt(damaged, pages.back());
    page[4] = 0xFF;  // the first cell's offset, far beyond the page
    page[5] = 0xFF;
    return damaged;
}

// Runs each statement on a connection that has run the statements before it and on a fresh
// connection of its own. The long-lived connection keeps a statement open on sqlite_master, so
// its read lock, and with it everything its caches hold, lasts from one statement to the next.
void expectCachedEqualsFresh(const std::string& path, const std::vector<std::string>& statements) {
    sqlite* longLived = sqltest::open(path);
    ASSERT_NE(longLived, nullptr);
    sqlite_vm* holder = nullptr;
    ASSERT_EQ(sqlite_compile(longLived, "SELECT * FROM sqlite_master", nullptr, &holder, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite_step(holder, nullptr, nullptr, nullptr), SQLITE_ROW);
    for (const std::string& sql : statements) {
        sqlite* fresh = sqltest::open(path);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(sqltest::query(longLived, sql), sqltest::query(fresh, sql)) << sql;
        sqlite_close(fresh);
    }
    sqlite_finalize(holder, nullptr);
    sqlite_close(longLived);
}

// The 300-row table with its last leaf damaged, on disk.
class DamagedTable : public ::testing::Test {
protected:
    void SetUp() override {
        std::string path = testsupport::buildTestDb(dir_, manyRowsScript());
        damagedPath_ = dir_.file("damaged.db");
        ASSERT_TRUE(
            testsupport::writeFile(damagedPath_, withLastLeafOfTDamaged(testsupport::readFile(path))));
    }
    testsupport::TempDir dir_;
    std::string damagedPath_;
};

}  // namespace

// Two schema entries naming one root page: the rows decode for the narrow table and are malformed
// for the wide one. The record kept for one table must not answer for the other.
TEST(CacheDamageTest, ARecordKeptForOneTableIsNotServedToAnotherOnTheSameRoot) {
    testsupport::TempDir dir;
    std::string path = testsupport::buildTestDb(dir,
                                                "CREATE TABLE a(x, y);\n"
                                                "CREATE TABLE b(p, q, r, s, t, u, v, w, z, k);\n"
                                                "INSERT INTO a VALUES ('one', 'two');\n"
                                                "INSERT INTO b VALUES (1, 2, 3, 4, 5, 6, 7, 8, 9, 10);\n");
    std::string file = testsupport::readFile(path);
    uint32_t rootA = 0, rootB = 0;
    {
        auto pager = openPager(path);
        pager->beginRead();
        for (const MasterRow& row : readMaster(pager.get())) {
            if (row.name == "a") rootA = row.root;
            if (row.name == "b") rootB = row.root;
        }
        pager->endRead();
    }
    // b's schema row names a's root page (the digits are the same length: a one-page patch).
    std::string from = "b" + std::string(1, '\0') + std::to_string(rootB) + std::string(1, '\0') + "CREATE";
    std::string to = "b" + std::string(1, '\0') + std::to_string(rootA) + std::string(1, '\0') + "CREATE";
    ASSERT_EQ(from.size(), to.size());
    size_t at = file.find(from);
    ASSERT_NE(at, std::string::npos);
    file.replace(at, to.size(), to);
    std::string shared = dir.file("shared_root.db");
    ASSERT_TRUE(testsupport::writeFile(shared, file));

    sqlite* fresh = sqltest::open(shared);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(sqltest::query(fresh, "SELECT p FROM b WHERE rowid = 1"), Rows{kMalformed});
    EXPECT_EQ(sqltest::query(fresh, "SELECT x FROM a WHERE rowid = 1"), Rows{"one"});
    sqlite_close(fresh);

    expectCachedEqualsFresh(shared, {
                                        "SELECT x FROM a WHERE rowid = 1",
                                        "SELECT p FROM b WHERE rowid = 1",
                                        "SELECT y FROM a WHERE rowid = 1",
                                        "SELECT q FROM b WHERE rowid = 1",
                                        "SELECT rowid FROM a WHERE x = 'one'",
                                        "SELECT rowid FROM b WHERE p = 'one'",
                                    });
}

// An in-memory index stands for a scan of the table: on a table whose last leaf is damaged it
// gives the scan's rows up to the damage, then the scan's error, and a LIMIT met before the
// damage is answered.
TEST_F(DamagedTable, AnInMemoryIndexFailsWhereTheScanItReplacesFails) {
    sqlite* db = sqltest::open(damagedPath_);
    ASSERT_NE(db, nullptr);
    // The scan (a plus sign keeps the column from any index) meets rows, then the damage.
    Rows scanned = sqltest::query(db, "SELECT rowid FROM t WHERE +c = 3");
    ASSERT_GE(scanned.size(), 2u);
    EXPECT_EQ(scanned.front(), "4");
    EXPECT_EQ(scanned.back(), kMalformed);
    for (const char* sql : {"SELECT rowid FROM t WHERE c = 3", "SELECT rowid FROM t WHERE c = 3 LIMIT 1",
                            "SELECT rowid FROM t WHERE c = 3 LIMIT 2 OFFSET 1"}) {
        std::string plain = sql;
        std::string viaScan = plain.substr(0, plain.find("c = 3")) + "+" + plain.substr(plain.find("c = 3"));
        EXPECT_EQ(sqltest::query(db, sql), sqltest::query(db, viaScan)) << sql;
    }
    EXPECT_EQ(sqltest::query(db, "SELECT rowid FROM t WHERE c = 3 LIMIT 1"), Rows{"4"});
    sqlite_close(db);

    expectCachedEqualsFresh(damagedPath_, {
                                              "SELECT rowid FROM t WHERE c = 6 LIMIT 1",
                                              "SELECT rowid FROM t WHERE c = 3",
                                              "SELECT rowid FROM t WHERE c = 3 LIMIT 1",
                                              "SELECT u.rowid, t.rowid FROM u, t WHERE t.c = u.c LIMIT 3",
                                              "SELECT rowid FROM t WHERE c = 'none' LIMIT 1",
                                          });
}

// The value an in-memory index is asked for may itself fail (a subquery over a damaged table):
// the statement reports that error rather than no rows.
TEST_F(DamagedTable, TheErrorOfALookupValueReachesTheStatement) {
    sqlite* db = sqltest::open(damagedPath_);
    ASSERT_NE(db, nullptr);
    const std::string failing = "(SELECT c FROM t WHERE +c = 99)";
    EXPECT_EQ(sqltest::query(db, "SELECT rowid FROM u WHERE +c = " + failing), Rows{kMalformed});
    EXPECT_EQ(sqltest::query(db, "SELECT rowid FROM u WHERE c = " + failing), Rows{kMalformed});
    EXPECT_EQ(sqltest::query(db, "SELECT rowid FROM u WHERE rowid = " + failing), Rows{kMalformed});
    sqlite_close(db);
}
