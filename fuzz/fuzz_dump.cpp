// libFuzzer target: arbitrary bytes as a database file, dumped both ways. Whatever the bytes, both
// dumps must end with an exit status: no crash, hang, leak or out-of-bounds read. (That the rescue
// writes no rowid twice is the walk's own invariant, checked by the dump's tests on damaged files.)
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/common/Dump.h"

namespace {

std::string tempPath() {
    static std::string path = "/tmp/quorvane_fuzz_dump_" + std::to_string(getpid()) + ".db";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = tempPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    FILE* sink = std::fopen("/dev/null", "wb");
    if (!sink) return 0;
    dump::Report quiet = [](const std::string&) {};
    int plain = dump::dumpPlain(path, {}, sink, quiet);
    int rescue = dump::dumpForSqlite3(path, sink, quiet);
    std::fclose(sink);
    if ((plain != 0 && plain != 1) || (rescue != 0 && rescue != 1)) __builtin_trap();
    return 0;
}
