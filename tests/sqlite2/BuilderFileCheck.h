// An independent structural check of an SQLite 2.8 file, standing in for the library's
// PRAGMA integrity_check in the builder's tests: it walks every tree from sqlite_master down to
// the overflow pages with its own code and reports every rule of the format it finds broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace buildercheck {

// What the walk found in one tree.
struct TreeReport {
    std::string name;  // "sqlite_master", a table or an index name
    uint32_t root = 0;
    int depth = 0;  // 0 = the root is a leaf
    size_t entries = 0;
    size_t pages = 0;  // tree pages, root included
    size_t overflowPages = 0;
};

struct FileReport {
    std::vector<std::string> problems;  // empty when the file is sound
    std::vector<TreeReport> trees;      // sqlite_master first, then in sqlite_master order
    uint32_t pageCount = 0;

    const TreeReport* tree(const std::string& name) const;
};

// Checks the file at path (a native narrow path).
FileReport checkDatabaseFile(const std::string& path);

// The problems joined one per line, for test messages.
std::string describe(const FileReport& report);

}  // namespace buildercheck
