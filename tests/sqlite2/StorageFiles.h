// Helpers for the storage-layer tests: fixture copies, page surgery, and the rows of a table
// read straight from its b-tree (below the SQL layer).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sqlite2/file/btree.h"
#include "sqlite2/file/format.h"
#include "sqlite2/file/pager.h"
#include "sqlite2/sqlite.h"
#include "support/TestSupport.h"

namespace storagetest {

inline std::string fixtureBytes(const std::string& name) {
    return testsupport::readFile(testsupport::fixturePath(name));
}

inline uint8_t* pageAt(std::string& file, uint32_t pgno) {
    return reinterpret_cast<uint8_t*>(&file[(pgno - 1) * sqlite2::kPageSize]);
}

inline std::unique_ptr<sqlite2::Pager> openPager(const std::string& path, int expectRc = SQLITE_OK) {
    std::unique_ptr<sqlite2::Pager> pager;
    std::string err;
    int rc = sqlite2::Pager::open(path, &pager, &err);
    EXPECT_EQ(rc, expectRc) << path << ": " << err;
    return pager;
}

// One row of sqlite_master.
struct MasterRow {
    std::string type, name, table, sql;
    uint32_t root = 0;
};

// Reads sqlite_master through a cursor; the pager must hold a read lock.
inline std::vector<MasterRow> readMaster(sqlite2::Pager* pager) {
    std::vector<MasterRow> rows;
    sqlite2::BtCursor cursor(pager, sqlite2::kMasterRoot);
    bool eof = true;
    EXPECT_EQ(cursor.first(&eof), SQLITE_OK);
    while (!eof) {
        std::string data;
        EXPECT_EQ(cursor.data(&data), SQLITE_OK);
        std::vector<sqlite2::FieldView> f;
        EXPECT_TRUE(sqlite2::decodeRecord(reinterpret_cast<const uint8_t*>(data.data()),
                                          uint32_t(data.size()), 5, &f));
        if (f.size() == 5) {
            MasterRow row;
            row.type = f[0].text ? f[0].text : "";
            row.name = f[1].text ? f[1].text : "";
            row.table = f[2].text ? f[2].text : "";
            row.root = f[3].text ? uint32_t(std::strtoul(f[3].text, nullptr, 10)) : 0;
            row.sql = f[4].text ? f[4].text : "";
            rows.push_back(row);
        }
        EXPECT_EQ(cursor.next(&eof), SQLITE_OK);
    }
    return rows;
}

// Walks a whole tree forward, returning the first error code (SQLITE_OK when clean) and the
// number of entries; every key and data is read, so overflow chains are followed too.
inline int walkTree(sqlite2::Pager* pager, uint32_t root, size_t* entries = nullptr) {
    sqlite2::BtCursor cursor(pager, root);
    bool eof = true;
    size_t n = 0;
    int rc = cursor.first(&eof);
    while (rc == SQLITE_OK && !eof) {
        std::string bytes;
        rc = cursor.key(&bytes);
        if (rc == SQLITE_OK) rc = cursor.data(&bytes);
        if (rc == SQLITE_OK) rc = cursor.next(&eof);
        n++;
    }
    if (entries) *entries = n;
    return rc;
}

// The raw structure of a well-formed file, read without the cursor: each tree page and each of
// its cells, in the file's byte order. For tests that damage or convert files on purpose.
struct RawCell {
    uint32_t pgno;      // page holding the cell
    uint32_t offset;    // cell offset in the page
    uint32_t payload;   // key + data bytes
    uint32_t overflow;  // first overflow page, 0 when none
};

inline void rawTreePages(const std::string& file, const sqlite2::ByteOrder& o, uint32_t pgno,
                         std::vector<uint32_t>* pages, std::vector<RawCell>* cells) {
    const uint8_t* d = reinterpret_cast<const uint8_t*>(file.data()) + (pgno - 1) * sqlite2::kPageSize;
    pages->push_back(pgno);
    std::vector<uint32_t> children;
    for (uint32_t off = o.get16(d + 4); off != 0; off = o.get16(d + off + 6)) {
        const uint8_t* c = d + off;
        uint32_t payload = o.get16(c + 4) + (uint32_t(c[8]) << 16) + o.get16(c + 10) + (uint32_t(c[9]) << 16);
        cells->push_back({pgno, off, payload, payload > sqlite2::kMaxLocalPayload ? o.get32(c + 248) : 0});
        if (o.get32(c) != 0) children.push_back(o.get32(c));
    }
    if (o.get32(d) != 0) children.push_back(o.get32(d));
    for (uint32_t child : children) rawTreePages(file, o, child, pages, cells);
}

}  // namespace storagetest
