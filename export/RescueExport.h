// The export of a damaged database: a repaired copy (sqlite2/rescue/repair.h) made in a folder of
// our own under the system's temporary folder, never beside the user's database or in the study
// program's folder; the element is then exported from the copy through the normal writer, and the
// copy and its folder are removed when the RescueCopy ends. The tally says what the document holds
// and what of the element could not be read, for the closing message of the dialog and the tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/QueryHelpers.h"
#include "sqlite2/rescue/repair.h"

class RescueCopy {
public:
    RescueCopy() = default;
    ~RescueCopy();  // removes the copy and its folder
    RescueCopy(const RescueCopy&) = delete;
    RescueCopy& operator=(const RescueCopy&) = delete;

    // Repairs database into a new folder of our own. False when no folder could be made, the
    // database could not be read at all or the copy could not be written; lines() say why.
    bool make(const std::wstring& database);

    const std::wstring& path() const { return copy_; }  // the repaired copy
    const std::wstring& folder() const { return folder_; }
    const sqlite2::RepairSummary& summary() const { return summary_; }
    const std::vector<std::string>& lines() const { return lines_; }  // the repair's account, UTF-8

private:
    std::wstring folder_, copy_;
    sqlite2::RepairSummary summary_;
    std::vector<std::string> lines_;
};

// What the document of one element of the copy holds, and what of it the damage took.
struct RescueTally {
    int64_t questions = 0;  // <problem> blocks the writer writes for the element
    // Listed questions without a row in the copy, when the question table lost rows: their blocks
    // are empty. And the collections holding them: the first kShownPaths paths, and the count.
    int64_t questionsWithoutRow = 0;
    static constexpr size_t kShownPaths = 5;
    std::vector<std::wstring> hitPaths;
    int64_t hitCount = 0;
    // Elements a folder lists whose own row is gone, when element_info lost rows: lost whole.
    int64_t lostWhole = 0;
};

// Walks element eid of the copy the way the writer does (each folder's elements, a folder that is
// its own ancestor skipped, within folderWalkBudget). False when a read of the copy failed.
bool tallyRescue(ConnectionRef& conn, int eid, const sqlite2::RepairSummary& summary, RescueTally* out);
