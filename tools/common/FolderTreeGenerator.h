// Databases shaped like the study program's folder tree, for the selection tree's benchmarks and
// tests: the four tables, folders four to a parent, one or two collections in each folder, with
// names that repeat among siblings and `folder` rows that are not in eid order (as a program that
// moved elements around leaves them). A seed decides the names and the row order, so the same
// shape always gives the same file.
#pragma once

#include <cstdint>
#include <string>

#include "sqlite2/builder/builder.h"

namespace studygen {

struct FolderTreeShape {
    int folders = 300;     // folder elements below the root
    bool indexed = true;   // an index on folder.fid and on section.sid, as the program makes them
    int names = 6;         // distinct names among folders and among collections: small, so they repeat
    bool shuffled = true;  // folder rows in an order of the seed's choosing rather than by eid
    bool eidKey = true;    // element_info.eid the INTEGER PRIMARY KEY; false: an ordinary column
    uint64_t seed = 1;
};

// Declares the tables (and indices) and adds the rows to an empty builder.
bool addFolderTree(sqlite2::DatabaseBuilder* builder, const FolderTreeShape& shape, std::string* err);

}  // namespace studygen
