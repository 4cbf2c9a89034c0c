// libFuzzer target: arbitrary SQL text against a copy of the study_small fixture. Every
// statement of the input is compiled in turn (following the tail pointer) and stepped to its
// end; the engine must answer each with a result code, never a crash, hang or leak.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "FuzzDrain.h"
#include "sqlite2/sqlite.h"

namespace {

// The fixture comes from QUORVANE_FIXTURES, else from the shared folder beside the checkout.
std::string fixture() {
    const char* dir = std::getenv("QUORVANE_FIXTURES");
    if (dir && *dir) return std::string(dir) + "/study_small.db";
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../../shared/fixtures/sqlite2/study_small.db";
}

sqlite* openCopy() {
    std::ifstream in(fixture(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (bytes.str().empty()) {
        std::fprintf(stderr, "fuzz_sql: cannot read %s\n", fixture().c_str());
        std::abort();
    }
    std::string path = "/tmp/quorvane_fuzz_sql_" + std::to_string(getpid()) + ".db";
    std::ofstream(path, std::ios::binary) << bytes.str();
    char* message = nullptr;
    sqlite* db = sqlite_open(path.c_str(), 0, &message);
    if (db == nullptr) {
        std::fprintf(stderr, "fuzz_sql: %s\n", message ? message : "open failed");
        std::abort();
    }
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static sqlite* db = openCopy();
    std::string sql(reinterpret_cast<const char*>(data), size);  // NUL-terminated by c_str()
    const char* tail = sql.c_str();
    for (int statements = 0; statements < 16 && *tail; statements++) {
        sqlite_vm* vm = nullptr;
        char* message = nullptr;
        const char* next = tail;
        int rc = sqlite_compile(db, tail, &next, &vm, &message);
        if (message) sqlite_freemem(message);
        if (rc == SQLITE_OK && vm) {
            drainStatement(vm);
        }
        if (rc != SQLITE_OK || next == nullptr || next <= tail) break;
        tail = next;
    }
    return 0;
}
