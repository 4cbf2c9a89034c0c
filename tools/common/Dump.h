// The two dumps of the sqlite2-dump tool, kept apart from its command line so that the tests and
// the fuzz target run them in-process.
//
// The plain dump prints, byte for byte, what the 2.8 shell's .dump printed for the same file: the
// text old migration recipes expect. It reads through the engine's C interface, so it sees the
// rows, the order and the errors the engine gives for the library's, stops a damaged table where
// that read fails and goes on with the rest, as the shell did (where the engine may part from the
// library on a damaged file is listed at the end of sqlite2/README.md).
//
// The dump for SQLite 3 is a rescue: it reads the file's b-trees page by page (sqlite2/file/
// salvage.h), deciding the owner of every page of the file before it writes a row, so a damaged
// page loses only what is on it and below it, pages out of place give their rows back to their own
// table, and every page no one reached is named. It writes a script that SQLite 3 loads into a
// database holding every value exactly as the 2.8 library returned it. Memory follows one row and
// one path through a tree, plus a few bytes per page of the file and 12 per table row.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace dump {

// Receives each line meant for the error stream (UTF-8, without its line end).
using Report = std::function<void(const std::string& line)>;

// How long both dumps wait for a writer to let go of the file (the engine's busy wait,
// sqlite2/file/busy_wait.h) before they give up with "database is locked".
constexpr int kWriterWaitMs = 5000;

// Exit status: 0 when everything was dumped, 1 when the file could not be opened or read, or
// (for the SQLite 3 dump) anything of it was lost or found damaged, pages out of place included.
int dumpPlain(const std::string& path, const std::vector<std::string>& tables, std::FILE* out,
              const Report& report);
int dumpForSqlite3(const std::string& path, std::FILE* out, const Report& report);

// The repaired copy: a new SQLite 2.8 file at newPathUtf8 (which must not exist yet) holding every
// row of path that the rescue still reads (sqlite2/rescue/repair.h). Exit status 0 when nothing was
// lost, 1 when anything was lost or the copy was not written.
int repairForSqlite2(const std::string& path, const std::string& newPathUtf8, const Report& report);

// The SQLite 3 type affinity of a declared type, and whether SQLite 3 reads text stored under it
// back as the same text: a column whose values do not all come back keeps its name and is
// declared TEXT instead.
enum class Affinity { Text, Blob, Integer, Real, Numeric };
Affinity affinityOf(const std::string& declaredType);
bool readsBackSame(Affinity affinity, const std::string& value);

}  // namespace dump
