// libFuzzer target: a sound database, built once, damaged the ways files are damaged (pages
// zeroed, swapped or copied, pointers and bytes overwritten) as the input says, then rescued. The
// rescue must not crash or hang, and it must not lie: every row it writes is a real row of the
// table it is written to. Each value of the built file names its table and rowid ("a17x"), so a
// row tells by itself whether it is real: a row of another table, a row put together from
// pieces of two rows, or a row of the right table under a wrong rowid all fail the check. (A byte
// overwritten inside a value is the file's own content now, which no rescue can tell: a value
// may differ from its built text by as many characters as the input wrote single bytes.)
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "sqlite2/builder/builder.h"
#include "tools/common/Dump.h"

namespace {

struct TableShape {
    const char* name;
    const char* create;
    std::vector<std::string> columns;
    int rows;
};

const TableShape kTables[] = {
    {"a", "CREATE TABLE a(x, y)", {"x", "y"}, 600},
    {"b", "CREATE TABLE b(p, q, r)", {"p", "q", "r"}, 150},
    {"c", "CREATE TABLE c(v)", {"v"}, 4},
};

// The value column `col` of row `rowid` of a table holds: its table, rowid and column, and for
// a's y enough padding that a's tree is three levels deep.
std::string valueOf(const std::string& table, int rowid, const std::string& col) {
    std::string v = table + std::to_string(rowid) + col;
    if (table == "a" && col == "y") v += std::string(60, '.');
    return v;
}

const std::string& sound() {
    static std::string image = [] {
        sqlite2::DatabaseBuilder builder;
        std::string err, out;
        for (const TableShape& t : kTables) {
            builder.addTable(t.create, &err);
            for (int r = 1; r <= t.rows; r++) {
                sqlite2::RowValues values;
                for (const std::string& col : t.columns) values.push_back(valueOf(t.name, r, col));
                builder.addRow(t.name, r, values, &err);
            }
        }
        if (!builder.image(&out, &err)) __builtin_trap();
        return out;
    }();
    return image;
}

std::string tempPath() {
    static std::string path = "/tmp/quorvane_fuzz_rescue_" + std::to_string(getpid()) + ".db";
    return path;
}

// Applies the input as damage: 4 bytes a step (kind, page, page or offset, value). Returns the
// number of bytes written in place: each may have changed one character of a value or a key,
// which no rescue can tell (the format keeps no checksum), so the check allows that many.
int damage(std::string& file, const uint8_t* data, size_t size) {
    int bytes = 0;
    const uint32_t pages = uint32_t(file.size() / 1024);
    auto page = [&](uint8_t b) { return 1 + uint32_t(b) % pages; };
    for (size_t i = 0; i + 4 <= size; i += 4) {
        uint8_t kind = data[i], p = data[i + 1], q = data[i + 2], v = data[i + 3];
        char* at = &file[size_t(page(p) - 1) * 1024];
        switch (kind % 6) {
        case 0: std::memset(at, 0, 1024); break;
        case 1: {
            char* other = &file[size_t(page(q) - 1) * 1024];
            for (int k = 0; k < 1024; k++) std::swap(at[k], other[k]);
            break;
        }
        case 2: std::memcpy(at, &file[size_t(page(q) - 1) * 1024], 1024); break;
        case 3: {  // a 4-byte pointer-sized field on the page set to a page number
            uint32_t n = page(v);
            std::memcpy(at + (q * 4) % 1024, &n, 4);
            bytes += 4;  // it may land in a key or a value as well
            break;
        }
        case 4:
            at[(q * 4 + v % 4) % 1024] = char(v);
            bytes++;
            break;
        case 5: file.resize(file.size() - std::min<size_t>(file.size(), size_t(q) * 97)); return bytes;
        }
    }
    return bytes;
}

// A value the script spells as an expression (bytes that are not plain text: hexadecimal, char()
// calls) rather than one quoted string or a bare number. Only a byte the input wrote makes one.
const char kSpelled[] = "\x01spelled";

// A value as it was built, but for at most `changes` characters overwritten in place.
bool sameBut(const std::string& value, const std::string& built, int* changes) {
    if (value == kSpelled) return (*changes)-- > 0;
    if (value.size() != built.size()) return false;
    for (size_t i = 0; i < value.size(); i++) {
        if (value[i] != built[i] && (*changes)-- <= 0) return false;
    }
    return true;
}

// The values of an INSERT line of the script: a quoted string unquoted, a bare word as it is, an
// expression as kSpelled. False for a line that is no INSERT.
bool insertValues(const std::string& line, std::string* table, std::vector<std::string>* values) {
    if (line.compare(0, 13, "INSERT INTO \"") != 0) return false;
    size_t end = line.find('"', 13);
    size_t open = line.find(" VALUES(");
    if (end == std::string::npos || open == std::string::npos) return false;
    *table = line.substr(13, end - 13);
    values->clear();
    std::string cur;
    bool quoted = false, spelled = false;
    int depth = 0, strings = 0;
    for (size_t i = open + 8; i < line.size(); i++) {
        char c = line[i];
        if (quoted) {
            if (c == '\'' && i + 1 < line.size() && line[i + 1] == '\'') {
                cur += c;
                i++;
            } else if (c == '\'') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == '\'') {
            quoted = true;
            if (++strings > 1) spelled = true;
        } else if (c == '(') {
            depth++;
            spelled = true;
        } else if (c == ')' && depth > 0) {
            depth--;
        } else if (c == ',' && depth > 0) {
        } else if (c == ',' || c == ')') {
            values->push_back(spelled ? std::string(kSpelled) : cur);
            cur.clear();
            spelled = false;
            strings = 0;
            if (c == ')') return true;
        } else if (strings > 0) {
            spelled = true;  // X'..' or a string joined to more
        } else {
            cur += c;
        }
    }
    return false;
}

// A row written that is no real row: the line goes to the error stream, then the run stops.
void lie(const std::string& line) {
    std::fprintf(stderr, "not a real row: %s\n", line.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

// Every INSERT of the script is a real row: its rowid first, then each column's own value (but
// for the characters single byte writes may have changed).
void checkRows(const std::string& script, int byteWrites) {
    std::set<std::string> seen;
    size_t start = 0;
    while (start < script.size()) {
        size_t nl = script.find('\n', start);
        if (nl == std::string::npos) nl = script.size();
        std::string line = script.substr(start, nl - start);
        start = nl + 1;
        std::string table;
        std::vector<std::string> values;
        if (!insertValues(line, &table, &values)) continue;
        const TableShape* shape = nullptr;
        for (const TableShape& t : kTables) {
            if (table == t.name) shape = &t;
        }
        // A byte written into sqlite_master may have changed the name: the table is then the one
        // its values name.
        for (const TableShape& t : kTables) {
            if (shape == nullptr && byteWrites > 0 && values.size() > 1 &&
                values[1].compare(0, 1, t.name) == 0)
                shape = &t;
        }
        if (shape == nullptr || values.size() != shape->columns.size() + 1) lie(line);
        table = shape->name;
        int rowid = std::atoi(values[0].c_str());
        if (values[0] != std::to_string(rowid) || !seen.insert(table + "|" + values[0]).second) lie(line);
        // A key overwritten in place gives a real row another rowid: the file says so, and no
        // rescue can tell. Such a row is checked against the rowid its values name.
        auto real = [&](int asRowid, int changes) {
            for (size_t c = 0; c < shape->columns.size(); c++) {
                if (!sameBut(values[c + 1], valueOf(table, asRowid, shape->columns[c]), &changes))
                    return false;
            }
            return true;
        };
        int named = values[1].size() > 1 ? std::atoi(values[1].c_str() + 1) : 0;
        if (!real(rowid, byteWrites) && !(byteWrites > 0 && real(named, byteWrites - 1))) lie(line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string file = sound();
    const int byteWrites = damage(file, data, size);
    const std::string path = tempPath();
    // QUORVANE_FUZZ_KEEP=path keeps the damaged file of a single run, to look at with the tools.
    if (const char* keep = std::getenv("QUORVANE_FUZZ_KEEP")) {
        if (FILE* k = std::fopen(keep, "wb")) {
            std::fwrite(file.data(), 1, file.size(), k);
            std::fclose(k);
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    FILE* out = std::tmpfile();
    if (!out) return 0;
    dump::Report quiet = [](const std::string&) {};
    int status = dump::dumpForSqlite3(path, out, quiet);
    if (status != 0 && status != 1) __builtin_trap();
    std::string script;
    std::rewind(out);
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) script.append(buf, n);
    std::fclose(out);
    checkRows(script, byteWrites);
    // A file left as it was built is rescued whole, with nothing lost.
    if (file == sound() && status != 0) __builtin_trap();
    return 0;
}
