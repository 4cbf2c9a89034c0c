// libFuzzer target: arbitrary bytes as a database file. Each input is written to a temporary file,
// opened, and queried with the statements Quorvane itself runs (FuzzStudy.h). Whatever the bytes,
// the engine must return a result code: no crash, hang, leak, out-of-bounds read or allocation
// sized by a number the file only claims.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzStudy.h"

namespace {

std::string tempPath() {
    static std::string path = "/tmp/quorvane_fuzz_database_" + std::to_string(getpid()) + ".db";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    limitAllocations(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = tempPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    queryStudyDatabase(path);
    return 0;
}
