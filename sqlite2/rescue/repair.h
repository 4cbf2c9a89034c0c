/*
** A repaired copy of a damaged SQLite 2.8 file: a new file, written by the builder, holding every
** row the rescue walk still reads, of every table, under its own rowid.
**
** What the copy holds:
**   - every table whose CREATE text reads, declared by that same text, in the original's
**     sqlite_master order, with the rows that read (a table whose tree is lost stays, empty);
**   - every index whose CREATE text reads, rebuilt from the rows (nothing of the original index is
**     read, so its own damaged pages cost nothing), and the automatic ones of each table;
**   - the views and triggers whose texts read (schema_text.h);
**   - where the rows would break a UNIQUE index, the first row in rowid order; every other row of
**     the same value is named and left out.
** What it never holds: a row that is not the original's, a row twice, a row of one table in
** another. Every loss is named through say(), one line each, and counted in the summary. The
** damaged file is only read.
**
** Memory: the rows go to the copy as they are read (DatabaseBuilder::beginWrite), so what is held
** does not grow with the file, except for the values already seen in each UNIQUE index, which are
** kept to find a repeat.
*/
#ifndef QUORVANE_SQLITE2_RESCUE_REPAIR_H
#define QUORVANE_SQLITE2_RESCUE_REPAIR_H

#ifndef QUORVANE_LAYER_SQLITE2_RESCUE
#error "repair.h is inside the engine: only code that links sqlite2_rescue may include it"
#endif

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sqlite2 {

struct RepairSummary {
    bool opened = false;                 // the damaged file could be read at all
    bool written = false;                // the copy was written
    uint64_t tables = 0, rows = 0;       // in the copy
    uint64_t pagesLost = 0;              // damaged pages, with the rows on and below them
    uint64_t rowsLost = 0;               // other rows lost one by one (UNIQUE repeats included)
    uint64_t objectsLost = 0;            // tables, indices, views, triggers not in the copy
    std::vector<std::string> tablesHit;  // tables that lost rows or pages, in schema order
    bool lostAnything() const { return pagesLost || rowsLost || objectsLost; }
};

// Receives each line about a loss or a failure (UTF-8, no line end, no prefix).
using RepairMessage = std::function<void(const std::string& line)>;

// Reads damagedPath (in the encoding sqlite_open takes) and writes the copy to copyPath (UTF-8),
// replacing a file of that name. True when the copy was written; summary says what it holds.
bool repairDatabase(const std::string& damagedPath, const std::string& copyPath, const RepairMessage& say,
                    RepairSummary* summary);

// One line for the end of the account: "N tables, M rows written; nothing lost" or "...; lost: ...".
std::string repairSummaryLine(const RepairSummary& summary);

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_RESCUE_REPAIR_H
