// The plain dump: the 2.8 shell's .dump, through the engine's C interface.
//
// The shell lists sqlite_master (tables, then views, then indices, then triggers, each by name) and,
// right after each table's own line, prints its rows as INSERT statements in the order SELECT *
// returns them. A table whose read fails simply stops and the dump goes on with the next line of
// the listing: the shell said nothing, and the dump's text stays what the shell printed, but this
// tool also tells the error stream what stopped and exits with 1.
#include <cstring>
#include <string>
#include <vector>

#include "sqlite2/file/format.h"
#include "sqlite2/sql/schema.h"
#include "sqlite2/sqlite.h"
#include "tools/common/Dump.h"
#include "tools/common/DumpText.h"

namespace dump {

namespace {

const char kListing[] =
    "SELECT name, type, sql FROM sqlite_master WHERE type!='meta' AND sql NOT NULL ORDER BY substr(type,2,1), name";
const char kListingOfTable[] =
    "SELECT name, type, sql FROM sqlite_master WHERE tbl_name LIKE %s AND type!='meta' AND sql NOT NULL ORDER BY "
    "substr(type,2,1), name";

void put(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

std::string takeMessage(char* message) {
    std::string text = message ? message : "";
    if (message) sqlite_freemem(message);
    return text;
}

bool isBareName(const std::string& name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); i++) {
        char c = name[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && (i == 0 || c < '0' || c > '9')) return false;
    }
    return true;
}

struct PlainDump {
    sqlite* db;
    std::FILE* out;
    const Report& report;
    bool tableStopped = false;
    std::string line;

    // The INSERT lines of one table, whose CREATE text is sql.
    void dumpRows(const std::string& table, const std::string& sql) {
        // The shell's SELECT * fails on a table with a column named [br] (a review of the genuine
        // shell saw it print no row of such a table; no other bracketed name was recorded, and the
        // dump takes them all alike). The engine's SELECT * does not fail there, so the dump
        // leaves out the rows the shell could not print.
        sqlite2::TableDef def;
        std::string ignored;
        if (sqlite2::parseCreateTable(sql, &def, &ignored)) {
            for (const sqlite2::ColumnDef& column : def.columns) {
                const std::string& name = column.name;
                if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
                    tableStopped = true;
                    report("sqlite2-dump: table " + table + ": no rows dumped: its column " + name +
                           " is named in brackets, on which the 2.8 shell's SELECT * fails (seen with [br]); "
                           "--sqlite3 writes its rows");
                    return;
                }
            }
        }
        dumpSelect(table);
    }

    void dumpSelect(const std::string& table) {
        std::string select = "SELECT * FROM ";
        appendQuoted(select, table.data(), table.size());
        std::string prefix = "INSERT INTO ";
        if (isBareName(table)) {
            prefix += table;
        } else {
            appendQuoted(prefix, table.data(), table.size());
        }
        prefix += " VALUES(";
        sqlite_vm* vm = nullptr;
        char* message = nullptr;
        int rc = sqlite_compile(db, select.c_str(), nullptr, &vm, &message);
        uint64_t rows = 0;
        if (rc == SQLITE_OK && vm != nullptr) {
            int n = 0;
            const char** values = nullptr;
            while ((rc = sqlite_step(vm, &n, &values, nullptr)) == SQLITE_ROW) {
                line = prefix;
                for (int i = 0; i < n; i++) {
                    if (i > 0) line += ',';
                    const char* v = values[i];
                    if (v == nullptr) {
                        line += "NULL";
                    } else if (sqlite2::looksLikeNumber(v)) {
                        line += v;
                    } else {
                        appendQuoted(line, v, std::strlen(v));
                    }
                }
                line += ");\n";
                put(out, line);
                rows++;
            }
            rc = sqlite_finalize(vm, &message);
        }
        std::string text = takeMessage(message);
        if (rc != SQLITE_OK && rc != SQLITE_DONE) {
            tableStopped = true;
            report("sqlite2-dump: table " + table + ": the read stopped after " + std::to_string(rows) +
                   " rows: " + text +
                   "; the dump holds this table's rows up to there and goes on (--sqlite3 rescues what the "
                   "file still holds)");
        }
    }

    // One listing of sqlite_master; false with *error when it failed.
    bool dumpListing(const std::string& sql, std::string* error) {
        sqlite_vm* vm = nullptr;
        char* message = nullptr;
        int rc = sqlite_compile(db, sql.c_str(), nullptr, &vm, &message);
        if (rc == SQLITE_OK && vm != nullptr) {
            int n = 0;
            const char** values = nullptr;
            while ((rc = sqlite_step(vm, &n, &values, nullptr)) == SQLITE_ROW) {
                std::string name = values[0] ? values[0] : "";
                std::string type = values[1] ? values[1] : "";
                std::string sql = values[2] ? values[2] : "";
                put(out, sql + ";\n");
                if (type == "table") dumpRows(name, sql);
            }
            rc = sqlite_finalize(vm, &message);
        }
        *error = takeMessage(message);
        return rc == SQLITE_OK || rc == SQLITE_DONE;
    }
};

}  // namespace

int dumpPlain(const std::string& path, const std::vector<std::string>& tables, std::FILE* out,
              const Report& report) {
    char* message = nullptr;
    sqlite* db = sqlite_open(path.c_str(), 0, &message);
    if (db == nullptr) {
        report("sqlite2-dump: " + takeMessage(message));
        return 1;
    }
    takeMessage(message);
    // The study program holds the file for moments while it saves: wait for it a little.
    sqlite_busy_timeout(db, kWriterWaitMs);
    PlainDump dump{db, out, report, false, std::string()};
    put(out, "BEGIN TRANSACTION;\n");
    std::string error;
    bool listed = true;
    if (tables.empty()) {
        listed = dump.dumpListing(kListing, &error);
    } else {
        for (const std::string& table : tables) {
            std::string pattern;
            appendQuoted(pattern, table.data(), table.size());
            std::string sql = kListingOfTable;
            sql.replace(sql.find("%s"), 2, pattern);
            if (!(listed = dump.dumpListing(sql, &error))) break;
        }
    }
    if (listed) {
        put(out, "COMMIT;\n");
    } else {
        report("Error: " + error);
    }
    sqlite_close(db);
    std::fflush(out);
    if (std::ferror(out)) {
        report("sqlite2-dump: the dump could not be written in full (is the disk full?)");
        return 1;
    }
    return listed && !dump.tableStopped ? 0 : 1;
}

}  // namespace dump
