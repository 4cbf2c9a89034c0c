// Damaged files: truncated, pointers that loop, wrong sizes, bad magic, random byte flips. Each
// must end in a clean error code (SQLITE_CORRUPT where the damage is in the structure) and never
// in a crash, a hang or a read out of bounds; the tests run under the sanitizers too.
#include <gtest/gtest.h>

#include <random>

#include "StorageFiles.h"

using namespace sqlite2;
using namespace storagetest;

namespace {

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

    using Mutation = void (*)(std::string&, uint32_t, const RawCell&, const RawCell&);
    struct Case {
        const char* name;
        Mutation mutate;
    } cases[] = {
        {"child points back to the root", [](std::string& f, uint32_t root, const RawCell&,
                                             const RawCell&) { ByteOrder().put32(pageAt(f, root), root); }},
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
