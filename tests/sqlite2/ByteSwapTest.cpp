// Files written on a big-endian machine: every native integer in the other order, everything
// else (rowid keys, record headers, text, the cells' high size bytes) unchanged. The fixtures are
// converted here by that rule and must read back the same entries.
#include <gtest/gtest.h>

#include "StorageFiles.h"

using namespace sqlite2;
using namespace storagetest;

namespace {

void swap32(std::string& file, uint32_t pgno, uint32_t offset) {
    uint8_t* p = pageAt(file, pgno) + offset;
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

void swap16(std::string& file, uint32_t pgno, uint32_t offset) {
    uint8_t* p = pageAt(file, pgno) + offset;
    std::swap(p[0], p[1]);
}

// Converts a little-endian file to the big-endian form. Structure is read from `le`, the
// unconverted original, and written into the copy.
std::string toBigEndian(const std::string& le, const std::vector<uint32_t>& roots) {
    ByteOrder o;
    std::string be = le;
    for (uint32_t off = kOffMagic; off < 96; off += 4) swap32(be, 1, off);
    for (uint32_t root : roots) {
        std::vector<uint32_t> pages;
        std::vector<RawCell> cells;
        rawTreePages(le, o, root, &pages, &cells);
        for (uint32_t pgno : pages) {
            const uint8_t* d = reinterpret_cast<const uint8_t*>(le.data()) + (pgno - 1) * kPageSize;
            swap32(be, pgno, 0);
            swap16(be, pgno, 4);
            swap16(be, pgno, 6);
            for (uint32_t off = o.get16(d + 6); off != 0; off = o.get16(d + off + 2)) {
                swap16(be, pgno, off);
                swap16(be, pgno, off + 2);
            }
        }
        for (const RawCell& c : cells) {
            swap32(be, c.pgno, c.offset);       // left child
            swap16(be, c.pgno, c.offset + 4);   // key size, low 16 bits
            swap16(be, c.pgno, c.offset + 6);   // next cell
            swap16(be, c.pgno, c.offset + 10);  // data size, low 16 bits
            if (c.overflow == 0) continue;
            swap32(be, c.pgno, c.offset + 248);
            uint32_t pgno = c.overflow;
            for (uint32_t n = overflowPageCount(c.payload); n > 0; n--) {
                uint32_t next = o.get32(reinterpret_cast<const uint8_t*>(le.data()) + (pgno - 1) * kPageSize);
                swap32(be, pgno, 0);
                pgno = next;
            }
        }
    }
    // Free-list trunks: next trunk, leaf count, leaf numbers.
    const uint8_t* p1 = reinterpret_cast<const uint8_t*>(le.data());
    for (uint32_t trunk = o.get32(p1 + kOffFreeList); trunk != 0;) {
        const uint8_t* t = p1 + (trunk - 1) * kPageSize;
        uint32_t leaves = o.get32(t + 4);
        for (uint32_t off = 0; off < 8 + 4 * leaves; off += 4) swap32(be, trunk, off);
        trunk = o.get32(t);
    }
    return be;
}

struct Entry {
    std::string key, data;
    bool operator==(const Entry& o) const { return key == o.key && data == o.data; }
};

std::vector<Entry> entries(Pager* pager, uint32_t root) {
    std::vector<Entry> out;
    BtCursor cursor(pager, root);
    bool eof = true;
    EXPECT_EQ(cursor.first(&eof), SQLITE_OK);
    while (!eof) {
        Entry e;
        EXPECT_EQ(cursor.key(&e.key), SQLITE_OK);
        EXPECT_EQ(cursor.data(&e.data), SQLITE_OK);
        out.push_back(e);
        EXPECT_EQ(cursor.next(&eof), SQLITE_OK);
    }
    return out;
}

}  // namespace

TEST(ByteSwapTest, BigEndianCopiesReadTheSameEntries) {
    for (const char* name : {"study_small.db", "study_empty.db", "format_stress.db"}) {
        SCOPED_TRACE(name);
        testsupport::TempDir dir;
        auto le = openPager(testsupport::fixturePath(name));
        ASSERT_EQ(le->beginRead(), SQLITE_OK);
        std::vector<uint32_t> roots = {kMasterRoot};
        for (const MasterRow& r : readMaster(le.get()))
            if (r.root != 0) roots.push_back(r.root);

        std::string bePath = dir.file("be.db");
        ASSERT_TRUE(testsupport::writeFile(bePath, toBigEndian(fixtureBytes(name), roots)));
        auto be = openPager(bePath);
        ASSERT_TRUE(be);
        ASSERT_EQ(be->beginRead(), SQLITE_OK);
        EXPECT_TRUE(be->byteOrder().bigEndian);
        EXPECT_EQ(be->schemaCookie(), le->schemaCookie());
        EXPECT_EQ(be->fileFormat(), le->fileFormat());
        for (uint32_t root : roots) {
            std::vector<Entry> a = entries(le.get(), root), b = entries(be.get(), root);
            EXPECT_EQ(a.size(), b.size()) << "root " << root;
            EXPECT_TRUE(a == b) << "root " << root;
        }
        be->endRead();
        le->endRead();
    }
}
