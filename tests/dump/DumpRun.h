// Running the two dumps of sqlite2-dump in-process and capturing what they write.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/Dump.h"

struct DumpRun {
    int status = -1;
    std::string script;               // standard output
    std::vector<std::string> errors;  // lines of the error stream
    std::string errorText() const {
        std::string all;
        for (const std::string& line : errors) all += line + "\n";
        return all;
    }
};

inline std::string readAll(std::FILE* f) {
    std::string text;
    std::rewind(f);
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    return text;
}

// sqlite3: the dump for SQLite 3; otherwise the plain dump of the tables named (all when none).
inline DumpRun runDump(const std::string& path, bool sqlite3, const std::vector<std::string>& tables = {}) {
    DumpRun run;
    std::FILE* out = std::tmpfile();
    if (out == nullptr) return run;
    dump::Report report = [&](const std::string& line) { run.errors.push_back(line); };
    run.status =
        sqlite3 ? dump::dumpForSqlite3(path, out, report) : dump::dumpPlain(path, tables, out, report);
    run.script = readAll(out);
    std::fclose(out);
    return run;
}
