// Damaged files: truncated, pointers that loop, wrong sizes, bad magic, random byte flips. Each
// must end in a clean error code (SQLITE_CORRUPT where the damage is in the structure) and never
// in a crash, a hang or a read out of bounds; the tests run under the sanitizers too.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "SqlQuery.h"
#include "StorageFiles.h"
#include "support/HeapMeter.h"

using namespace sqlite2;
using namespace storagetest;

namespace {

using Rows = std::vector<std::string>;

// Opens the bytes and walks every tree forward and backward; returns the first error.
int readEverything(const testsupport::TempDir& dir, const std::string& bytes) {
    std::string path = dir.file("damaged.db");
    if (!testsupport::writeFile(path, bytes)) return -1;
    std::unique_ptr<Pager> pager;
    std::string err;
    int rc = Pager::open(path, &pager, &err);
    if (rc != SQLITE_OK) return rc;
    rc = pager->beginRead();
    if (rc != SQLITE_OK) return rc;
    if (pager->isEmpty()) {
        pager->endRead();
        return SQLITE_OK;
    }
    std::vector<uint32_t> roots = {kMasterRoot};
    {
        BtCursor master(pager.get(), kMasterRoot);
        bool eof = true;
        rc = master.first(&eof);
        while (rc == SQLITE_OK && !eof) {
            std::string data;
            std::vector<FieldView> f;
            rc = master.data(&data);
            if (rc == SQLITE_OK &&
                decodeRecord(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()), 5, &f) &&
                f[3].text)
                roots.push_back(uint32_t(std::strtoul(f[3].text, nullptr, 10)));
            if (rc == SQLITE_OK) rc = master.next(&eof);
        }
    }
    int first = rc;
    for (uint32_t root : roots) {
        if (root == 0) continue;
        rc = walkTree(pager.get(), root);
        if (first == SQLITE_OK) first = rc;
        BtCursor cursor(pager.get(), root);
        bool eof = true;
        rc = cursor.last(&eof);
        for (int i = 0; rc == SQLITE_OK && !eof; i++) {
            std::string key;
            rc = cursor.key(&key);
            if (rc == SQLITE_OK && i % 7 == 0) {
                BtCursor seeker(pager.get(), root);
                bool exact, end;
                rc = seeker.seek(key.data(), key.size(), &exact, &end);
            }
            if (rc == SQLITE_OK) rc = cursor.prev(&eof);
        }
        if (first == SQLITE_OK) first = rc;
    }
    pager->endRead();
    return first;
}

uint32_t rootOf(const std::string& file, const std::string& name) {
    testsupport::TempDir dir;
    std::string path = dir.file("x.db");
    testsupport::writeFile(path, file);
    auto pager = openPager(path);
    pager->beginRead();
    uint32_t root = 0;
    for (const MasterRow& r : readMaster(pager.get()))
        if (r.name == name) root = r.root;
    pager->endRead();
    return root;
}

}  // namespace

TEST(DamageTest, StructuralDamageIsCorrupt) {
    const std::string stress = fixtureBytes("format_stress.db");
    ByteOrder o;
    const uint32_t bigRoot = rootOf(stress, "big");
    const uint32_t longRoot = rootOf(stress, "long");
    std::vector<uint32_t> bigPages, longPages;
    std::vector<RawCell> bigCells, longCells;
    rawTreePages(stress, o, bigRoot, &bigPages, &bigCells);
    rawTreePages(stress, o, longRoot, &longPages, &longCells);
    RawCell leafCell = bigCells.back();  // the last page walked is a leaf
    RawCell spill{};
    for (const RawCell& c : longCells)
        if (overflowPageCount(c.payload) >= 3) spill = c;
    ASSERT_NE(spill.overflow, 0u);
    ASSERT_GT(bigPages.size(), 40u);  // a walk enters many pages before it meets one again

    using Mutation = void (*)(std::string&, uint32_t, const RawCell&, const RawCell&);
    struct Case {
        const char* name;
        Mutation mutate;
    } cases[] = {
        {"child points back to the root", [](std::string& f, uint32_t root, const RawCell&,
                                             const RawCell&) { ByteOrder().put32(pageAt(f, root), root); }},
        {"last leaf is the first one again, met after every other page of the tree",
         [](std::string& f, uint32_t root, const RawCell&, const RawCell&) {
             // A page's first four bytes name its right child, zero on a leaf; its first cell
             // starts with the cell's left child.
             const ByteOrder o;
             uint32_t first = root, lastParent = root;
             while (o.get32(pageAt(f, first)) != 0) {
                 const uint8_t* p = pageAt(f, first);
                 first = o.get32(p + o.get16(p + 4));
             }
             while (o.get32(pageAt(f, o.get32(pageAt(f, lastParent)))) != 0)
                 lastParent = o.get32(pageAt(f, lastParent));
             o.put32(pageAt(f, lastParent), first);
         }},
        {"child points to page 1", [](std::string& f, uint32_t root, const RawCell&,
                                      const RawCell&) { ByteOrder().put32(pageAt(f, root), 1); }},
        {"child beyond the file", [](std::string& f, uint32_t root, const RawCell&,
                                     const RawCell&) { ByteOrder().put32(pageAt(f, root), 99999); }},
        {"cell chain loops",
         [](std::string& f, uint32_t, const RawCell& c, const RawCell&) {
             ByteOrder().put16(pageAt(f, c.pgno) + c.offset + 6, uint16_t(c.offset));
         }},
        {"first cell misaligned",
         [](std::string& f, uint32_t, const RawCell& c, const RawCell&) {
             uint8_t* p = pageAt(f, c.pgno);
             ByteOrder().put16(p + 4, uint16_t(ByteOrder().get16(p + 4) + 2));
         }},
        {"first cell past the page", [](std::string& f, uint32_t, const RawCell& c,
                                        const RawCell&) { ByteOrder().put16(pageAt(f, c.pgno) + 4, 1012); }},
        {"key size too large", [](std::string& f, uint32_t, const RawCell& c,
                                  const RawCell&) { pageAt(f, c.pgno)[c.offset + 8] = 0xff; }},
        {"data size off by four",
         [](std::string& f, uint32_t, const RawCell& c, const RawCell&) {
             uint8_t* p = pageAt(f, c.pgno) + c.offset + 10;
             ByteOrder().put16(p, uint16_t(ByteOrder().get16(p) + 4));
         }},
        {"free block before the header", [](std::string& f, uint32_t, const RawCell& c,
                                            const RawCell&) { ByteOrder().put16(pageAt(f, c.pgno) + 6, 4); }},
        {"overflow chain loops",
         [](std::string& f, uint32_t, const RawCell&, const RawCell& s) {
             ByteOrder().put32(pageAt(f, s.overflow), s.overflow);
         }},
        {"overflow chain ends early", [](std::string& f, uint32_t, const RawCell&,
                                         const RawCell& s) { ByteOrder().put32(pageAt(f, s.overflow), 0); }},
        {"overflow chain to page 1",
         [](std::string& f, uint32_t, const RawCell&, const RawCell& s) {
             ByteOrder().put32(pageAt(f, s.pgno) + s.offset + 248, 1);
         }},
        {"leaf with a child pointer",
         [](std::string& f, uint32_t, const RawCell& c, const RawCell&) {
             ByteOrder().put32(pageAt(f, c.pgno) + c.offset, 5);
         }},
        {"interior page made a leaf", [](std::string& f, uint32_t root, const RawCell&,
                                         const RawCell&) { ByteOrder().put32(pageAt(f, root), 0); }},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        std::string file = stress;
        c.mutate(file, bigRoot, leafCell, spill);
        EXPECT_EQ(readEverything(dir, file), SQLITE_CORRUPT) << c.name;
    }
}

TEST(DamageTest, TruncatedFilesFailCleanly) {
    const std::string stress = fixtureBytes("format_stress.db");
    testsupport::TempDir dir;
    // Shorter than a page: an empty database, as the library treats it.
    EXPECT_EQ(readEverything(dir, stress.substr(0, 1000)), SQLITE_OK);
    const size_t pages = stress.size() / kPageSize;
    // One page: page 2 is missing, so the database is empty.
    EXPECT_EQ(readEverything(dir, stress.substr(0, kPageSize)), SQLITE_OK);
    for (size_t keep : {size_t(2), size_t(3), size_t(10), pages / 2}) {
        EXPECT_EQ(readEverything(dir, stress.substr(0, keep * kPageSize)), SQLITE_CORRUPT)
            << keep << " pages";
    }
    // A trailing partial page is ignored.
    EXPECT_EQ(readEverything(dir, stress + std::string(500, 'x')), SQLITE_OK);
}

TEST(DamageTest, RandomByteFlipsNeverCrash) {
    std::mt19937 rng(20240607);
    testsupport::TempDir dir;
    for (const char* name : {"study_small.db", "format_stress.db"}) {
        const std::string original = fixtureBytes(name);
        const int rounds = std::string(name) == "study_small.db" ? 400 : 60;
        int errors = 0;
        for (int round = 0; round < rounds; round++) {
            std::string file = original;
            int flips = 1 + int(rng() % 8);
            for (int i = 0; i < flips; i++) {
                size_t at = rng() % file.size();
                file[at] = char(uint8_t(file[at]) ^ uint8_t(1u << (rng() % 8)));
            }
            int rc = readEverything(dir, file);
            EXPECT_TRUE(rc == SQLITE_OK || rc == SQLITE_CORRUPT || rc == SQLITE_ERROR)
                << name << " round " << round << ": " << rc;
            errors += rc != SQLITE_OK;
        }
        EXPECT_GT(errors, 0) << "no flip was ever noticed in " << name;
    }
}

// --- Sizes a file only claims -------------------------------------------------------------------

namespace {

void put32be(std::string& out, uint32_t v) {
    uint8_t b[4];
    putBE32(b, v);
    out.append(reinterpret_cast<char*>(b), 4);
}

// A format 3 journal (count, seed, original page count) holding the given pages.
std::string journalOf(uint32_t originalPages, const std::vector<std::pair<uint32_t, std::string>>& pages) {
    const uint32_t seed = 0x1234;
    std::string j("\xd9\xd5\x05\xf9\x20\xa1\x63\xd6", 8);
    put32be(j, uint32_t(pages.size()));
    put32be(j, seed);
    put32be(j, originalPages);
    for (const auto& p : pages) {
        put32be(j, p.first);
        j += p.second;
        put32be(j, seed + p.first);
    }
    return j;
}

// A sqlite_master leaf page (little-endian, as written on Windows) holding one table row whose
// rootpage field is root, written by hand since no real file could hold such a number.
std::string masterPageNaming(const std::string& root) {
    std::string record = encodeRecord(
        {std::string("table"), std::string("t"), std::string("t"), root, std::string("CREATE TABLE t(a)")});
    std::string page(kPageSize, '\0');
    uint8_t* d = reinterpret_cast<uint8_t*>(&page[0]);
    ByteOrder le;
    const uint32_t cell = kPageHeaderSize;
    const uint32_t payload = 4 + uint32_t(record.size());
    le.put16(d + 4, uint16_t(cell));  // first cell
    le.put16(d + cell + 4, 4);        // key size
    le.put16(d + cell + 10, uint16_t(record.size()));
    encodeRowidKey(1, d + cell + kCellHeaderSize);
    std::memcpy(d + cell + kCellHeaderSize + 4, record.data(), record.size());
    const uint32_t freeAt = cell + cellSize(payload);
    le.put16(d + 6, uint16_t(freeAt));  // the rest of the page is one free block
    le.put16(d + freeAt, uint16_t(kPageSize - freeAt));
    return page;
}

}  // namespace

// Page counts come from the files' real sizes: a journal header or a schema row that claims four
// billion pages over a file of two or three makes nothing big, whatever is asked of it. The heap
// this program holds at once while each case runs is counted (support/HeapMeter.h).
TEST(DamageTest, ClaimedSizesStayWithinAFixedMemoryBound) {
    testsupport::TempDir dir;
    const std::string real = testsupport::readFile(
        testsupport::buildTestDb(dir, "CREATE TABLE t(a);\nINSERT INTO t VALUES('x');\n", "real.db"));
    ASSERT_EQ(real.size(), 3 * kPageSize);
    const std::string page1 = real.substr(0, kPageSize);
    const std::string rootOfT = real.substr(2 * kPageSize, kPageSize);
    const std::string hugeRoot = page1 + masterPageNaming("4294967000");  // a 2 KB file
    const uint32_t huge = 0xFFFFFFF0u;
    struct Case {
        const char* name;
        std::string db, journal;  // no journal when empty
        Rows rows;                // of SELECT * FROM t, or the open's error
    } cases[] = {
        {"a journal claiming four billion pages", real, journalOf(huge, {}), {"x"}},
        {"a schema row naming page 4294967000",
         hugeRoot,
         "",
         {"O: malformed database schema - bad root page of t"}},
        {"both together",
         hugeRoot,
         journalOf(huge, {}),
         {"O: malformed database schema - bad root page of t"}},
        // A journaled page that far out is real, so the root is within the database: a page
        // that no file holds reads as zeros, an empty table, as the library's playback leaves it.
        {"a journaled page beyond the root", hugeRoot, journalOf(huge, {{4294967100u, rootOfT}}), {}},
        {"the table's root journaled out there",
         page1 + masterPageNaming("4294967000"),
         journalOf(huge, {{4294967000u, rootOfT}}),
         {"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("hostile.db");
        ASSERT_TRUE(testsupport::writeFile(path, c.db));
        std::remove((path + "-journal").c_str());
        if (!c.journal.empty()) {
            ASSERT_TRUE(testsupport::writeFile(path + "-journal", c.journal));
        }
        heapmeter::Peak peak;
        char* message = nullptr;
        sqlite* db = sqlite_open(path.c_str(), 0, &message);
        Rows rows;
        if (db) {
            for (int round = 0; round < 2; round++) rows = sqltest::query(db, "SELECT * FROM t");
            EXPECT_EQ(sqltest::query(db, "SELECT count FROM t WHERE rowid > 5"),
                      (Rows{"E: 1 no such column: count"}));
            sqlite_close(db);
        } else {
            rows = {std::string("O: ") + (message ? message : "")};
        }
        sqlite_freemem(message);
        EXPECT_EQ(rows, c.rows);
        EXPECT_LT(peak.peakAbove(), size_t(4) << 20) << "bytes held at once";
        EXPECT_EQ(testsupport::readFile(path), c.db) << "the database was modified";
    }
}
