// The repaired copy of sqlite2-dump --sqlite2: the engine's repair (sqlite2/rescue/repair.h), with
// the tool's checks around it. The damaged file is never the target: a NEW that exists already is
// refused, so swapped arguments cannot overwrite the file being rescued.
#include <filesystem>
#include <system_error>

#include "sqlite2/rescue/repair.h"
#include "tools/common/Dump.h"

namespace dump {

int repairForSqlite2(const std::string& path, const std::string& newPathUtf8, const Report& report) {
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::u8path(newPathUtf8), ec) || ec) {
        report("sqlite2-dump: " + newPathUtf8 +
               " exists already; the repaired copy is written to a new file only");
        return 1;
    }
    sqlite2::RepairSummary summary;
    bool written = sqlite2::repairDatabase(
        path, newPathUtf8, [&](const std::string& line) { report("sqlite2-dump: " + line); }, &summary);
    if (!written) return 1;
    report("sqlite2-dump: " + sqlite2::repairSummaryLine(summary));
    return summary.lostAnything() ? 1 : 0;
}

}  // namespace dump
