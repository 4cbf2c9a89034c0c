// The byte helpers the dump's tests use to damage SQLite 2.8 files (little-endian files, as the
// builder and the fixtures make them; support/PageBytes.h), and every row of a loaded dump.
#pragma once

#ifdef QUORVANE_HAVE_SQLITE3

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dump/Sqlite3Load.h"
#include "support/PageBytes.h"

namespace damagedfile {

using pagebytes::cellAt;
using pagebytes::get16;
using pagebytes::get32;
using pagebytes::pageAt;
using pagebytes::put32;

// Every row of every table, keyed "table|rowid", from a loaded dump.
inline std::map<std::string, Row> allRows(Sqlite3Db& db) {
    std::map<std::string, Row> rows;
    for (const std::string& table : db.tables()) {
        for (Row& row : db.rows("SELECT rowid, * FROM \"" + table + "\"")) {
            std::string key = table + "|" + *row[0];
            EXPECT_EQ(rows.count(key), 0u) << key << " twice";
            rows[key] = row;
        }
    }
    return rows;
}

// Puts pages on the free list, as the library leaves the pages of a dropped table or index: the
// first becomes a trunk (its content overwritten) listing the others (at most 254), ahead of the
// trunks the file had.
inline void freePages(std::string& f, const std::vector<uint32_t>& pages) {
    if (pages.empty()) return;
    const size_t trunk = pageAt(pages[0]);
    std::fill(f.begin() + trunk, f.begin() + trunk + 1024, '\0');
    put32(f, trunk, get32(f, 52));
    put32(f, trunk + 4, uint32_t(pages.size() - 1));
    for (size_t i = 1; i < pages.size(); i++) put32(f, trunk + 4 + 4 * i, pages[i]);
    put32(f, 52, pages[0]);
    put32(f, 56, get32(f, 56) + uint32_t(pages.size()));
}

}  // namespace damagedfile

#endif  // QUORVANE_HAVE_SQLITE3
