/*
** sqlite2-build: writes a new SQLite 2.8 database file.
**
**   sqlite2-build OUT.db < script.sql
**       runs a script of CREATE TABLE, CREATE INDEX and INSERT statements (see
**       sqlite2/builder/script.h for the language) and writes the database to OUT.db.
**   sqlite2-build --generate-pstudy N [--no-index] OUT.db
**       writes a made-up study-program database of N questions (tools/common/StudyGenerator.h);
**       --no-index leaves out every index and makes question.qid an ordinary column.
**
** The script is read as bytes: CR LF inside string literals reaches the database unchanged, also
** on Windows, where standard input is switched to binary mode for that reason. Errors go to the
** standard error stream with the script's line number; the exit status is then 1 (2 for a usage
** error), and no output file is left behind.
*/
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "sqlite2/builder/builder.h"
#include "sqlite2/builder/script.h"
#include "tools/common/StudyGenerator.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "platform/TextConvert.h"
#endif

namespace {

const char kUsage[] =
    "usage: sqlite2-build OUT.db < script.sql\n"
    "       sqlite2-build --generate-pstudy N [--no-index] OUT.db\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int buildFromScript(const std::string& out) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::string script((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (std::cin.bad()) {
        std::fputs("sqlite2-build: cannot read standard input\n", stderr);
        return 1;
    }
    std::string err;
    if (!sqlite2::buildDatabaseFromScript(script, out, &err)) {
        std::fprintf(stderr, "sqlite2-build: %s\n", err.c_str());
        return 1;
    }
    return 0;
}

int generate(const std::vector<std::string>& args) {
    studygen::PStudyShape shape;
    std::string out;
    bool haveCount = false;
    for (size_t i = 1; i < args.size(); i++) {
        if (args[i] == "--no-index") {
            shape.indexed = false;
        } else if (!haveCount) {
            char* end = nullptr;
            long n = std::strtol(args[i].c_str(), &end, 10);
            if (args[i].empty() || *end != '\0' || n < 0 || n > 10000000) {
                std::fprintf(stderr, "sqlite2-build: not a question count: %s\n", args[i].c_str());
                return 2;
            }
            shape.questions = int(n);
            haveCount = true;
        } else if (out.empty()) {
            out = args[i];
        } else {
            return usage();
        }
    }
    if (!haveCount || out.empty()) return usage();
    sqlite2::DatabaseBuilder builder;
    std::string err;
    if (!studygen::addPStudyContent(&builder, shape, &err) || !builder.write(out, &err)) {
        std::fprintf(stderr, "sqlite2-build: %s\n", err.c_str());
        return 1;
    }
    return 0;
}

// args are UTF-8, without the program name.
int run(const std::vector<std::string>& args) {
    if (args.empty()) return usage();
    if (args[0] == "--generate-pstudy") return generate(args);
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') return usage();
    return buildFromScript(args[0]);
}

}  // namespace

#ifdef _WIN32
// Wide arguments, so that output paths outside the ANSI code page survive.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) args.push_back(sqliteplus::toUtf8(argv[i]));
    return run(args);
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
