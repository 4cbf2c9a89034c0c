// The dump for SQLite 3: a rescue walk over every b-tree of the file, written as a script that
// SQLite 3 loads into a database holding exactly what the 2.8 library returned.
//
// The script: the tables with their rows inside one transaction, then, each on its own, the
// indices, views and triggers (so a trigger never fires on the rows being loaded, and one object
// SQLite 3 refuses loses no rows). Every table is written by this tool from its parsed definition:
// names in double quotes, declared types kept, the INTEGER PRIMARY KEY kept, other constraints
// left to the indices. Rows keep their rowids, so they read back in the 2.8 file's order.
//
// A table is read twice: once to learn whether SQLite 3's affinity would change a value of some
// column (such a column is declared TEXT, and the error stream says so), once to write it. Both
// walks see the same pages, because the pager keeps its read lock for the whole dump.
#include <set>
#include <string>
#include <vector>

#include "sqlite2/file/busy_wait.h"
#include "sqlite2/file/format.h"
#include "sqlite2/file/pager.h"
#include "sqlite2/file/result_codes.h"
#include "sqlite2/file/salvage.h"
#include "sqlite2/sql/schema.h"
#include "sqlite2/sql/tokenize.h"
#include "tools/common/Dump.h"
#include "tools/common/DumpText.h"
#include "tools/common/Sqlite3Script.h"

namespace dump {

namespace {

using sqlite2::FieldView;
using sqlite2::PageBitmap;
using sqlite2::SalvageLoss;
using sqlite2::SalvageWalk;

// One row of sqlite_master.
struct MasterRow {
    std::string type, name, table, sql;
    bool hasSql = false;
    uint32_t root = 0;
};

// A table as it will be written.
struct Table {
    sqlite2::TableDef def;
    uint32_t root = 0;
    std::vector<std::string> declared;  // the type written for each column
    std::string insertPrefix;           // INSERT INTO "t"(...) VALUES(
    bool rowidKept = false;             // the prefix names the rowid
    bool written = false;
};

std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return s;
}

// A name as the script writes it: in double quotes, and in UTF-8 even where the file's bytes are
// not (utf8Name).
std::string quoted(const std::string& name) {
    std::string out;
    appendIdentifier(out, utf8Name(name));
    return out;
}

// SQLite 3 compares names without regard to the case of ASCII letters.
std::string nameKey(const std::string& name) { return upper(utf8Name(name)); }

// SQLite 3's default limit on the columns of a table.
const size_t kSqlite3MaxColumns = 2000;

std::string rowidOf(const std::string& key) {
    if (key.size() != 4) return "?";
    return std::to_string(sqlite2::decodeRowidKey(reinterpret_cast<const uint8_t*>(key.data())));
}

class Sqlite3Dump {
public:
    Sqlite3Dump(sqlite2::Pager* pager, std::FILE* out, const Report& report)
        : pager_(pager),
          out_(out),
          report_(report),
          claimed_(pager->pageCount()),
          roots_(pager->pageCount()) {}

    int run() {
        put("BEGIN TRANSACTION;\n");
        if (!pager_->isEmpty()) {
            readMaster();
            // A tree's root is never a page inside another tree: a damaged child pointer that
            // leads to one must not take that tree's rows into the table being walked (and leave
            // their own table without them).
            for (const MasterRow& row : master_) {
                if (row.root >= 2 && row.root <= pager_->pageCount()) roots_.set(row.root);
            }
            for (const MasterRow& row : master_) {
                if (row.type == "table") addTable(row);
            }
            for (Table& table : tables_) writeTable(&table);
        }
        put("COMMIT;\n");
        for (const MasterRow& row : master_) {
            if (row.type == "index") writeIndex(row);
        }
        for (Table& table : tables_) writeAutoIndices(table);
        for (const MasterRow& row : master_) {
            if (row.type == "view" || row.type == "trigger") writeViewOrTrigger(row);
        }
        std::fflush(out_);
        if (std::ferror(out_)) {
            report_("sqlite2-dump: the script could not be written in full (is the disk full?)");
            return 1;
        }
        std::string summary = "sqlite2-dump: " + std::to_string(tablesWritten_) + " tables, " +
                              std::to_string(rowsWritten_) + " rows written";
        if (namesRespelled_) summary += "; " + std::to_string(namesRespelled_) + " names not UTF-8 respelled";
        if (pagesLost_ || rowsLost_ || objectsLost_) {
            summary += "; lost: " + std::to_string(pagesLost_) +
                       " damaged pages (with the rows on and below them), " + std::to_string(rowsLost_) +
                       " more rows, " + std::to_string(objectsLost_) + " tables or other objects";
            report_(summary);
            return 1;
        }
        report_(summary + "; nothing lost");
        return 0;
    }

private:
    void put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), out_); }

    // Reports a walk's losses under the name of what it walked, and counts them.
    void reportLosses(const SalvageWalk& walk, const std::string& what) {
        for (const SalvageLoss& loss : walk.losses()) {
            std::string page = "page " + std::to_string(loss.pgno);
            std::string row = "the row of rowid " + rowidOf(loss.keyStart) + " on " + page;
            std::string text;
            switch (loss.kind) {
            case SalvageLoss::PageOutsideFile:
                text = page + " lies outside the file; the rows below it are lost";
                break;
            case SalvageLoss::PageSeenBefore:
                text =
                    page +
                    " was reached before (a loop, or a page of another tree); skipped with the rows below it";
                break;
            case SalvageLoss::PageTooDeep:
                text = page + " lies deeper than any tree of this file can; skipped with the rows below it";
                break;
            case SalvageLoss::PageUnreadable:
                text = page + " cannot be read; the rows on it and below it are lost";
                break;
            case SalvageLoss::PageNotTree:
                text = page + " holds no readable row (overwritten?); the rows on it and below it are lost";
                break;
            case SalvageLoss::CellChainBroken:
                text = page + " is damaged after its first " + std::to_string(loss.cells) +
                       " rows; the rest of it and the rows below that part are lost";
                break;
            case SalvageLoss::PayloadTooLarge:
                text = row + " claims more bytes than a row can hold; lost";
                break;
            case SalvageLoss::OverflowBroken:
                text = row + ": its overflow chain breaks at page " + std::to_string(loss.other) + "; lost";
                break;
            case SalvageLoss::OutOfOrder:
                text = row + " is out of order (a row of that rowid or a later one came before); skipped";
                break;
            }
            report_("sqlite2-dump: " + what + ": " + text);
        }
        if (walk.lossCount() > walk.losses().size()) {
            report_("sqlite2-dump: " + what + ": " + std::to_string(walk.lossCount() - walk.losses().size()) +
                    " more losses");
        }
        // Entries lost beyond the kept list are counted as rows: the summary never says less.
        for (const SalvageLoss& loss : walk.losses()) (loss.losesPages() ? pagesLost_ : rowsLost_)++;
        rowsLost_ += walk.lossCount() - walk.losses().size();
    }

    // Tells the error stream of a name that is not UTF-8, once where the object is written.
    void noteName(const std::string& what, const std::string& name) {
        if (isUtf8(name.data(), name.size())) return;
        namesRespelled_++;
        report_("sqlite2-dump: " + what +
                ": the name is not UTF-8; written as shown, each byte of it that is not part of a UTF-8 "
                "character as \\xHH");
    }

    void loseRow(const std::string& what, const std::string& key, const std::string& why) {
        rowsLost_++;
        report_("sqlite2-dump: " + what + ": the row of rowid " + rowidOf(key) + " " + why + "; lost");
    }

    void readMaster() {
        SalvageWalk walk(pager_, sqlite2::kMasterRoot, nullptr);
        std::string key, data;
        std::vector<FieldView> fields;
        while (walk.next(&key, &data)) {
            if (key.size() != 4 || !sqlite2::decodeRecord(reinterpret_cast<const uint8_t*>(data.data()),
                                                          uint32_t(data.size()), 5, &fields)) {
                loseRow("sqlite_master", key, "is damaged (a table, index, view or trigger may be missing)");
                continue;
            }
            MasterRow row;
            auto text = [&](int i) {
                return fields[i].text ? std::string(fields[i].text, fields[i].size) : "";
            };
            row.type = text(0);
            row.name = text(1);
            row.table = text(2);
            row.hasSql = fields[4].text != nullptr;
            row.sql = text(4);
            int32_t root = 0;
            if (fields[3].text && sqlite2::textIsInt32(fields[3].text, &root) && root > 0)
                row.root = uint32_t(root);
            master_.push_back(std::move(row));
        }
        reportLosses(walk, "sqlite_master");
        claimed_.merge(walk.entered());
    }

    void addTable(const MasterRow& row) {
        Table table;
        std::string err;
        if (!sqlite2::parseCreateTable(row.sql, &table.def, &err)) {
            objectsLost_++;
            report_("sqlite2-dump: table " + quoted(row.name) + ": its definition cannot be read (" + err +
                    "); not written");
            return;
        }
        table.def.name = row.name;
        for (const Table& other : tables_) {
            if (sqlite2::equalsNoCase(other.def.name, row.name)) return;  // the library keeps the first
        }
        if (upper(row.name).compare(0, 7, "SQLITE_") == 0) {
            objectsLost_++;
            report_("sqlite2-dump: table " + quoted(row.name) +
                    ": SQLite 3 keeps names beginning with sqlite_ for itself; not written");
            return;
        }
        table.root = row.root;
        tables_.push_back(std::move(table));
    }

    // Walks a table's rows: each(key, fields) for every row whose record reads. report: tell the
    // error stream what was lost (the writing walk), or stay quiet (the checking walk).
    template <class Each>
    void walkRows(const Table& table, bool report, Each each) {
        const std::string what = "table " + quoted(table.def.name);
        PageBitmap others = roots_;
        if (table.root <= pager_->pageCount()) others.clear(table.root);
        others.merge(claimed_);
        SalvageWalk walk(pager_, table.root, &others);
        std::string key, data;
        std::vector<FieldView> fields;
        const int nField = int(table.def.columns.size());
        while (walk.next(&key, &data)) {
            if (key.size() != 4) {
                if (report) loseRow(what, key, "has no row key");
                continue;
            }
            if (!sqlite2::decodeRecord(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()),
                                       nField, &fields)) {
                if (report) loseRow(what, key, "is damaged");
                continue;
            }
            each(key, fields);
        }
        if (report) {
            reportLosses(walk, what);
            claimed_.merge(walk.entered());
        }
    }

    // Decides each column's declared type: kept when SQLite 3 gives every value back unchanged.
    void declareColumns(Table* table) {
        const sqlite2::TableDef& def = table->def;
        std::vector<Affinity> affinity;
        std::vector<std::string> types;  // each declared type whole, as SQLite 3 reads it
        std::vector<std::string> changedBy(def.columns.size());
        std::vector<bool> changed(def.columns.size(), false);
        bool anyNumeric = false;
        for (size_t i = 0; i < def.columns.size(); i++) {
            types.push_back(sqlite3Type(def.columns[i].typeText));
            affinity.push_back(affinityOf(types[i]));
            if (int(i) != def.ipkColumn && affinity[i] != Affinity::Text && affinity[i] != Affinity::Blob) {
                anyNumeric = true;
            }
        }
        if (anyNumeric) {
            walkRows(*table, false, [&](const std::string&, const std::vector<FieldView>& fields) {
                for (size_t i = 0; i < fields.size(); i++) {
                    if (changed[i] || int(i) == def.ipkColumn || fields[i].text == nullptr) continue;
                    std::string value(fields[i].text, fields[i].size);
                    if (!readsBackSame(affinity[i], value)) {
                        changed[i] = true;
                        changedBy[i] = value;
                    }
                }
            });
        }
        for (size_t i = 0; i < def.columns.size(); i++) {
            const std::string& type = types[i];
            std::string written = type;
            if (int(i) == def.ipkColumn) {
                written = "INTEGER";
            } else if (changed[i]) {
                written = "TEXT";
                std::string shown;
                appendQuoted(shown, changedBy[i].data(), changedBy[i].size() > 40 ? 40 : changedBy[i].size());
                report_("sqlite2-dump: table " + quoted(def.name) + ", column " +
                        quoted(def.columns[i].name) + ": declared " +
                        (type.empty() ? "without a type" : type) +
                        ", written as TEXT: SQLite 3 would not give back values such as " + shown +
                        " as they are");
            }
            table->declared.push_back(written);
        }
    }

    void writeTable(Table* table) {
        const sqlite2::TableDef& def = table->def;
        if (table->root == 0 || table->def.columns.empty()) {
            objectsLost_++;
            report_("sqlite2-dump: table " + quoted(def.name) + ": no root page recorded; not written");
            return;
        }
        // SQLite 3 would refuse the CREATE TABLE, and the INSERTs after it would fail or, under a
        // name another table has in SQLite 3, go into that table.
        if (def.columns.size() > kSqlite3MaxColumns) {
            return refuseTable(*table, std::to_string(def.columns.size()) +
                                           " columns, more than SQLite 3 allows (" +
                                           std::to_string(kSqlite3MaxColumns) + ")");
        }
        if (names_.count(nameKey(def.name))) {
            return refuseTable(*table, "SQLite 3 would already have a table, index or view of this name");
        }
        std::set<std::string> columns;
        for (const sqlite2::ColumnDef& column : def.columns) {
            if (!columns.insert(nameKey(column.name)).second) {
                return refuseTable(*table,
                                   "SQLite 3 would read two of its columns as one, " + quoted(column.name));
            }
        }
        noteName("table " + quoted(def.name), def.name);
        for (const sqlite2::ColumnDef& column : def.columns) {
            noteName("table " + quoted(def.name) + ", column " + quoted(column.name), column.name);
        }
        declareColumns(table);
        std::string create = "CREATE TABLE " + quoted(def.name) + "(";
        for (size_t i = 0; i < def.columns.size(); i++) {
            if (i > 0) create += ", ";
            create += quoted(def.columns[i].name);
            if (!table->declared[i].empty()) create += " " + table->declared[i];
            if (int(i) == def.ipkColumn) create += " PRIMARY KEY";
        }
        create += ");\n";
        put(create);
        // Rows keep their rowids under a name no column takes (with an INTEGER PRIMARY KEY the
        // column is the rowid).
        std::string prefix = "INSERT INTO " + quoted(def.name) + "(";
        if (def.ipkColumn < 0) {
            for (const char* alias : {"rowid", "oid", "_rowid_"}) {
                if (sqlite2::findColumn(def, alias) < 0) {
                    prefix += alias;
                    prefix += ',';
                    table->rowidKept = true;
                    break;
                }
            }
        }
        for (size_t i = 0; i < def.columns.size(); i++)
            prefix += (i > 0 ? "," : "") + quoted(def.columns[i].name);
        prefix += ") VALUES(";
        std::string line;
        uint64_t rows = 0;
        walkRows(*table, true, [&](const std::string& key, const std::vector<FieldView>& fields) {
            std::string rowid = rowidOf(key);
            line = prefix;
            if (table->rowidKept) line += rowid + ",";
            for (size_t i = 0; i < fields.size(); i++) {
                if (i > 0) line += ',';
                if (int(i) == def.ipkColumn) {
                    line += rowid;
                } else if (fields[i].text == nullptr) {
                    line += "NULL";
                } else {
                    appendSqlite3Text(line, fields[i].text, fields[i].size);
                }
            }
            line += ");\n";
            put(line);
            rows++;
        });
        rowsWritten_ += rows;
        tablesWritten_++;
        table->written = true;
        names_.insert(nameKey(def.name));
    }

    // A table SQLite 3 would refuse: named with the rows it holds, none of them written.
    void refuseTable(const Table& table, const std::string& why) {
        uint64_t rows = 0;
        walkRows(table, false, [&](const std::string&, const std::vector<FieldView>&) { rows++; });
        objectsLost_++;
        report_("sqlite2-dump: table " + quoted(table.def.name) + ": " + why + "; not written, nor its " +
                std::to_string(rows) + " rows");
    }

    const Table* writtenTable(const std::string& name) const {
        for (const Table& table : tables_) {
            if (table.written && sqlite2::equalsNoCase(table.def.name, name)) return &table;
        }
        return nullptr;
    }

    void refuse(const std::string& what, const std::string& why) {
        objectsLost_++;
        report_("sqlite2-dump: " + what + ": " + why + "; not written");
    }

    void writeIndexOf(const Table& table, const std::string& name, const std::vector<int>& columns,
                      bool unique) {
        const std::string what = "index " + quoted(name);
        if (!names_.insert(nameKey(name)).second) {
            return refuse(what, "SQLite 3 would already have a table, index or view of this name");
        }
        noteName(what, name);
        std::string text = std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " + quoted(name) +
                           " ON " + quoted(table.def.name) + "(";
        for (size_t i = 0; i < columns.size(); i++) {
            text += (i > 0 ? "," : "") + quoted(table.def.columns[columns[i]].name);
        }
        put(text + ");\n");
    }

    void writeIndex(const MasterRow& row) {
        if (!row.hasSql) return;  // an automatic index: written from its table's definition
        const std::string what = "index " + quoted(row.name);
        sqlite2::IndexDef def;
        std::string err;
        if (!sqlite2::parseCreateIndex(row.sql, &def, &err))
            return refuse(what, "its definition cannot be read");
        const Table* table = writtenTable(row.table);
        if (table == nullptr) return refuse(what, "its table was not written");
        if (upper(row.name).compare(0, 7, "SQLITE_") == 0) {
            return refuse(what, "SQLite 3 keeps names beginning with sqlite_ for itself");
        }
        std::vector<int> columns;
        for (const std::string& column : def.columns) {
            int i = sqlite2::findColumn(table->def, column);
            if (i < 0) return refuse(what, "its table has no column " + quoted(column));
            columns.push_back(i);
        }
        writeIndexOf(*table, row.name, columns, def.unique);
    }

    // UNIQUE and PRIMARY KEY constraints, as unique indices of the names the 2.8 file gave them.
    void writeAutoIndices(const Table& table) {
        if (!table.written) return;
        for (size_t n = 0; n < table.def.autoIndices.size(); n++) {
            writeIndexOf(table, sqlite2::autoIndexName(table.def.name, int(n) + 1),
                         table.def.autoIndices[n].columns, true);
        }
    }

    void writeViewOrTrigger(const MasterRow& row) {
        const bool trigger = row.type == "trigger";
        std::string what = row.type + " " + quoted(row.name);
        if (!row.hasSql) return refuse(what, "the file holds no text for it");
        ObjectText object = rewriteObject(row.sql, trigger);
        if (object.name.empty()) return refuse(what, "its text names no " + row.type);
        what = row.type + " " + quoted(object.name);
        if (!object.refused.empty()) return refuse(what, object.refused);
        if (upper(object.name).compare(0, 7, "SQLITE_") == 0 ||
            upper(row.name).compare(0, 7, "SQLITE_") == 0) {
            return refuse(what, "SQLite 3 keeps names beginning with sqlite_ for itself");
        }
        if (trigger) {
            // SQLite 3 refuses a trigger on a table it does not have, and the 2.8 words FOR EACH
            // STATEMENT.
            bool onView = false;
            for (const MasterRow& other : master_) {
                if (other.type == "view" && sqlite2::equalsNoCase(other.name, row.table)) onView = true;
            }
            if (!onView && writtenTable(row.table) == nullptr)
                return refuse(what, "its table was not written");
            if (object.forEachStatement) return refuse(what, "SQLite 3 has no FOR EACH STATEMENT triggers");
            // Two triggers whose names SQLite 3 reads as one: the later one gets a name of its own.
            if (triggers_.count(upper(object.name))) {
                int n = 2;
                std::string name = object.name + "_2";
                while (triggers_.count(upper(name))) name = object.name + "_" + std::to_string(++n);
                object = rewriteObject(row.sql, trigger, &name);
                report_("sqlite2-dump: " + what +
                        ": SQLite 3 would already have a trigger of this name; written as " + quoted(name));
                object.name = name;
            }
            triggers_.insert(upper(object.name));
        } else if (!names_.insert(nameKey(object.name)).second) {
            return refuse(what, "SQLite 3 would already have a table, index or view of this name");
        }
        if (object.namesNotUtf8) {
            namesRespelled_++;
            report_(
                "sqlite2-dump: " + what +
                ": names in its text are not UTF-8; written as the tables' and columns' names are, each byte "
                "that is not part of a UTF-8 character as \\xHH");
        }
        if (!object.quoted.empty()) {
            std::string words;
            for (const std::string& word : object.quoted) words += (words.empty() ? "" : ", ") + word;
            report_("sqlite2-dump: " + what +
                    ": names that SQLite 3 reads as keywords written in double quotes: " + words);
        }
        // A text ending in a -- comment would swallow the semicolon on its line.
        size_t lastLine = object.sql.rfind('\n');
        bool comment =
            object.sql.find("--", lastLine == std::string::npos ? 0 : lastLine) != std::string::npos;
        put(object.sql + (comment ? "\n;\n" : ";\n"));
    }

    sqlite2::Pager* pager_;
    std::FILE* out_;
    const Report& report_;
    PageBitmap claimed_;
    PageBitmap roots_;  // the root of every tree sqlite_master names
    std::vector<MasterRow> master_;
    std::vector<Table> tables_;
    uint64_t tablesWritten_ = 0, rowsWritten_ = 0, pagesLost_ = 0, rowsLost_ = 0, objectsLost_ = 0;
    uint64_t namesRespelled_ = 0;
    std::set<std::string> names_;     // tables, indices and views written, as nameKey spells them
    std::set<std::string> triggers_;  // triggers written, the same
};

}  // namespace

int dumpForSqlite3(const std::string& path, std::FILE* out, const Report& report) {
    std::unique_ptr<sqlite2::Pager> pager;
    std::string err;
    if (sqlite2::Pager::open(path, &pager, &err) != SQLITE_OK) {
        report("sqlite2-dump: " + err);
        return 1;
    }
    // A writer holds the file for moments at a time: wait for it as the plain dump's busy timeout
    // does.
    int rc = sqlite2::beginReadWithin(pager.get(), kWriterWaitMs);
    if (rc != SQLITE_OK) {
        report("sqlite2-dump: " + pager->errorMessage());
        return 1;
    }
    int status = Sqlite3Dump(pager.get(), out, report).run();
    pager->endRead();
    return status;
}

}  // namespace dump
