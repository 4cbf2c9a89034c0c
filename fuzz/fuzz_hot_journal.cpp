// libFuzzer target: a database file with a hot journal beside it, as a writer that crashed leaves
// them. The input's first two bytes (little-endian) give the journal's length; that many bytes
// follow (fewer when the input ends first), and the rest is the database. The engine reads the
// journal's pages in memory and never writes either file; whatever the bytes, every statement
// must end in a result code, and nothing may be sized by the page counts the header claims.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzStudy.h"

namespace {

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    limitAllocations(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/quorvane_fuzz_hot_journal_" + std::to_string(getpid()) + ".db";
    if (size < 2) return 0;
    size_t journal = size_t(data[0]) | (size_t(data[1]) << 8);
    if (journal > size - 2) journal = size - 2;
    const uint8_t* database = data + 2 + journal;
    if (!writeFile(path + "-journal", data + 2, journal) || !writeFile(path, database, size - 2 - journal))
        return 0;
    queryStudyDatabase(path);
    std::remove((path + "-journal").c_str());
    return 0;
}
