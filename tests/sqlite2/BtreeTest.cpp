// B-tree cursors on the fixtures made by the genuine library: the rows read straight from the
// table trees equal what the library returned for full scans, walks in both directions agree,
// and every key can be found again by seeking.
#include <gtest/gtest.h>

#include <algorithm>

#include "StorageFiles.h"
#include "tools/common/QueryNotation.h"

using namespace sqlite2;
using namespace storagetest;

namespace {

// Every test reads format_stress.db inside one read transaction opened in SetUp and closed in
// TearDown; master_ holds the schema rows, so trees can be found by name.
class BtreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        pager_ = openPager(testsupport::fixturePath("format_stress.db"));
        ASSERT_TRUE(pager_);
        // beginRead must succeed before readMaster or any cursor reads pages.
        ASSERT_EQ(pager_->beginRead(), SQLITE_OK);
        master_ = readMaster(pager_.get());
    }
    void TearDown() override {
        if (pager_) pager_->endRead();
    }
    // An unknown name records a test failure and yields root 0, the root of views and triggers,
    // which the walk test skips.
    uint32_t rootOf(const std::string& name) const {
        for (const MasterRow& r : master_)
            if (r.name == name) return r.root;
        ADD_FAILURE() << "no " << name;
        return 0;
    }
    std::unique_ptr<Pager> pager_;
    std::vector<MasterRow> master_;
};

// Matches on the exact SQL text; nullptr when the expected file has no block for it.
const querynotation::Block* findBlock(const querynotation::ExpectedFile& file, const std::string& sql) {
    for (const auto& b : file.blocks)
        if (b.sql == sql) return &b;
    return nullptr;
}

// Memcmp order with the shorter prefix first, as the trees sort.
bool keyLess(const std::string& a, const std::string& b) {
    // Bytes are compared as unsigned, so 0x80 sorts after 0x7f even where char is signed.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return uint8_t(x) < uint8_t(y); });
}

}  // namespace

// Rebuilds each table's rows from the raw cursor data and compares them line by line with the rows
// the library printed for the same query.
TEST_F(BtreeTest, FullScansMatchTheLibrary) {
    querynotation::ExpectedFile expected;
    std::string error;
    ASSERT_TRUE(
        querynotation::parseExpected(fixtureBytes("format_stress.db.expected.txt"), &expected, &error))
        << error;
    struct Case {
        const char* sql;
        const char* table;
        int ipkColumn;    // the column that shows the rowid, -1 when none
        bool rowidFirst;  // the query selects rowid before the columns
    } cases[] = {
        {"SELECT * FROM big", "big", -1, false},
        {"SELECT * FROM ipk", "ipk", 0, false},
        {"SELECT rowid, * FROM norowid", "norowid", -1, true},
        {"SELECT * FROM long", "long", 0, false},
        {"SELECT * FROM longidx", "longidx", -1, false},
        {"SELECT * FROM wide", "wide", -1, false},
        {"SELECT * FROM uniq", "uniq", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const querynotation::Block* block = findBlock(expected, c.sql);
        ASSERT_NE(block, nullptr);
        std::vector<std::string> lines;
        BtCursor cursor(pager_.get(), rootOf(c.table));
        bool eof = true;
        ASSERT_EQ(cursor.first(&eof), SQLITE_OK);
        // The record decoder needs the field count, which is taken once from the first expected
        // line.
        int nField = -1;
        while (!eof) {
            int32_t rowid = 0;
            std::string data;
            ASSERT_EQ(cursor.rowid(&rowid), SQLITE_OK);
            ASSERT_EQ(cursor.data(&data), SQLITE_OK);
            if (nField < 0) {
                std::vector<querynotation::Value> first;
                // The first three characters of the expected line are skipped before it is split
                // into values.
                ASSERT_TRUE(querynotation::splitRow(block->lines.at(0).substr(3), &first));
                // With rowidFirst the first value of the line is the rowid and not a stored field,
                // so a line of three values means two fields.
                nField = int(first.size()) - (c.rowidFirst ? 1 : 0);
            }
            std::vector<FieldView> fields;
            ASSERT_TRUE(decodeRecord(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()),
                                     nField, &fields));
            std::vector<querynotation::Value> row;
            if (c.rowidFirst) row.push_back(std::to_string(rowid));
            for (int i = 0; i < nField; i++) {
                // The INTEGER PRIMARY KEY column stores no text; its value is the rowid, which is
                // printed in its place.
                if (i == c.ipkColumn) {
                    EXPECT_EQ(fields[size_t(i)].text, nullptr) << "INTEGER PRIMARY KEY field stored";
                    row.push_back(std::to_string(rowid));
                } else if (fields[size_t(i)].text) {
                    row.push_back(std::string(fields[size_t(i)].text, fields[size_t(i)].size));
                } else {
                    // A field without text is NULL, written as an empty optional.
                    row.push_back(std::nullopt);
                }
            }
            lines.push_back(querynotation::rowLine(row));
            ASSERT_EQ(cursor.next(&eof), SQLITE_OK);
        }
        EXPECT_EQ(lines.size(), block->lines.size());
        // The size check comes first, so a mismatch still reports both counts.
        EXPECT_TRUE(lines == block->lines);
    }
}

// For every tree in the schema: keys walked forward strictly increase, a backward walk gives the
// same keys reversed, and each key is found again by seek.
TEST_F(BtreeTest, WalksAgreeAndEveryKeyCanBeSought) {
    for (const MasterRow& tree : master_) {
        if (tree.root == 0) continue;  // views and triggers
        SCOPED_TRACE(tree.name);
        std::vector<std::string> forward, backward;
        BtCursor cursor(pager_.get(), tree.root);
        bool eof = true;
        ASSERT_EQ(cursor.first(&eof), SQLITE_OK);
        while (!eof) {
            std::string key;
            ASSERT_EQ(cursor.key(&key), SQLITE_OK);
            if (!forward.empty()) {
                // Strictly less, so a duplicate key fails as well.
                ASSERT_TRUE(keyLess(forward.back(), key)) << "keys out of order";
            }
            forward.push_back(key);
            ASSERT_EQ(cursor.next(&eof), SQLITE_OK);
        }
        ASSERT_EQ(cursor.last(&eof), SQLITE_OK);
        while (!eof) {
            std::string key;
            ASSERT_EQ(cursor.key(&key), SQLITE_OK);
            backward.push_back(key);
            ASSERT_EQ(cursor.prev(&eof), SQLITE_OK);
        }
        std::reverse(backward.begin(), backward.end());
        ASSERT_TRUE(forward == backward);

        for (size_t i = 0; i < forward.size(); i++) {
            bool exact = false;
            // exact reports whether the cursor stopped on an equal key; an existing key must be
            // hit exactly and never give eof.
            ASSERT_EQ(cursor.seek(forward[i].data(), forward[i].size(), &exact, &eof), SQLITE_OK);
            ASSERT_TRUE(exact && !eof) << i;
            std::string key;
            ASSERT_EQ(cursor.key(&key), SQLITE_OK);
            ASSERT_EQ(key, forward[i]);
            // The smallest key above forward[i] is forward[i] + NUL; a seek for it lands on the
            // next entry (the lower bound), and walking on from there continues in order.
            std::string above = forward[i] + std::string(1, '\0');
            ASSERT_EQ(cursor.seek(above.data(), above.size(), &exact, &eof), SQLITE_OK);
            ASSERT_FALSE(exact);
            // Nothing lies above the last key, so the seek must end at eof.
            if (i + 1 == forward.size()) {
                ASSERT_TRUE(eof);
                continue;
            }
            ASSERT_FALSE(eof);
            ASSERT_EQ(cursor.key(&key), SQLITE_OK);
            ASSERT_EQ(key, forward[i + 1]);
            // Stepping on from the lower bound checks that a cursor left by a non-exact seek
            // continues in order.
            if (i + 2 < forward.size()) {
                ASSERT_EQ(cursor.next(&eof), SQLITE_OK);
                ASSERT_EQ(cursor.key(&key), SQLITE_OK);
                ASSERT_EQ(key, forward[i + 2]);
            }
        }
    }
}

// Seeks rowids in the ipk table: the int32 extremes, 0, -1 and 255 are expected present and 3, -7
// and 65537 absent; a found rowid must be the one under the cursor.
TEST_F(BtreeTest, SeekRowidFindsPresentRowsOnly) {
    BtCursor cursor(pager_.get(), rootOf("ipk"));
    struct Case {
        int32_t rowid;
        bool present;
    } cases[] = {{INT32_MIN, true}, {INT32_MAX, true}, {0, true},   {-1, true},
                 {255, true},       {3, false},        {-7, false}, {65537, false}};
    for (const Case& c : cases) {
        bool found = false;
        ASSERT_EQ(cursor.seekRowid(c.rowid, &found), SQLITE_OK);
        EXPECT_EQ(found, c.present) << c.rowid;
        if (found) {
            int32_t rowid = 0;
            ASSERT_EQ(cursor.rowid(&rowid), SQLITE_OK);
            EXPECT_EQ(rowid, c.rowid);
        }
    }
}

TEST_F(BtreeTest, EmptyRootHasNoEntries) {
    // An empty database's master table: study_empty has tables but they hold no rows.
    auto pager = openPager(testsupport::fixturePath("study_empty.db"));
    ASSERT_EQ(pager->beginRead(), SQLITE_OK);
    for (const MasterRow& r : readMaster(pager.get())) {
        if (r.root == 0) continue;
        // n starts at 99, so a walk that never sets the count fails the check.
        size_t n = 99;
        EXPECT_EQ(walkTree(pager.get(), r.root, &n), SQLITE_OK) << r.name;
        EXPECT_EQ(n, 0u) << r.name;
        BtCursor cursor(pager.get(), r.root);
        // eof starts false and found starts true, so the checks prove that the calls set them.
        bool eof = false;
        ASSERT_EQ(cursor.last(&eof), SQLITE_OK);
        EXPECT_TRUE(eof);
        bool found = true;
        ASSERT_EQ(cursor.seekRowid(1, &found), SQLITE_OK);
        EXPECT_FALSE(found);
    }
    pager->endRead();
}
