// libFuzzer target: arbitrary bytes as a damaged database, repaired into a new file. Whatever the
// bytes, the repair ends (no crash, hang, leak or out-of-bounds read), and a copy it writes opens
// in the engine and reads whole: every table of it scans to the end without an error.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sqlite2/rescue/repair.h"
#include "sqlite2/sqlite.h"

namespace {

std::string tempPath(const char* what) {
    return "/tmp/quorvane_fuzz_repair_" + std::to_string(getpid()) + what;
}

// Steps sql to its end; false when it fails.
bool runsWhole(sqlite* db, const std::string& sql, std::vector<std::string>* firstColumn) {
    sqlite_vm* vm = nullptr;
    if (sqlite_compile(db, sql.c_str(), nullptr, &vm, nullptr) != SQLITE_OK || vm == nullptr) return false;
    int n = 0, rc;
    const char** values = nullptr;
    while ((rc = sqlite_step(vm, &n, &values, nullptr)) == SQLITE_ROW) {
        if (firstColumn && n > 0 && values[0]) firstColumn->push_back(values[0]);
    }
    return sqlite_finalize(vm, nullptr) == SQLITE_OK && rc == SQLITE_DONE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = tempPath(".db"), copy = tempPath(".copy.db");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::remove(copy.c_str());
    sqlite2::RepairSummary summary;
    if (!sqlite2::repairDatabase(
            path, copy, [](const std::string&) {}, &summary))
        return 0;
    sqlite* db = sqlite_open(copy.c_str(), 0, nullptr);
    if (db == nullptr) __builtin_trap();
    std::vector<std::string> tables;
    if (!runsWhole(db, "SELECT name FROM sqlite_master WHERE type = 'table'", &tables)) __builtin_trap();
    uint64_t rows = 0;
    for (const std::string& table : tables) {
        std::vector<std::string> rowids;
        std::string quoted = "\"";
        for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        if (!runsWhole(db, "SELECT rowid FROM " + quoted + "\"", &rowids)) __builtin_trap();
        rows += rowids.size();
    }
    if (rows != summary.rows) __builtin_trap();
    sqlite_close(db);
    return 0;
}
