// The dump for SQLite 3: a rescue of every b-tree of the file (salvage.h's FileRescue, which
// accounts for every page before a row is written), written as a script that SQLite 3 loads into
// a database holding exactly what the 2.8 library returned. Every tree sqlite_master names is
// given to the rescue, also those not written (a second table of one name, an index), so that
// their pages stay theirs; what the rescue lost or moved is reported under the tree's name.
//
// The script: the tables with their rows inside one transaction, then, each on its own, the
// indices, views and triggers (so a trigger never fires on the rows being loaded, and one object
// SQLite 3 refuses loses no rows). Every table is written by this tool from its parsed definition:
// names in double quotes, declared types kept, the INTEGER PRIMARY KEY kept, other constraints
// left to the indices. Rows keep their rowids, so they read back in the 2.8 file's order.
//
// A table is read twice: once to learn whether SQLite 3's affinity would change a value of some
// column (such a column is declared TEXT, and the error stream says so), once to write it. Both
// reads see the same pages, because the pager keeps its read lock for the whole dump.
#include <algorithm>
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
using sqlite2::FileRescue;
using sqlite2::SalvageLoss;

// One row of sqlite_master.
using MasterRow = sqlite2::RescuedMasterRow;

// A table as it will be written.
struct Table {
    sqlite2::TableDef def;
    uint32_t root = 0;
    int tree = -1;                      // its id in the rescue
    bool unknownColumns = false;        // its CREATE text cannot be read: columns named by place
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
    Sqlite3Dump(sqlite2::Pager* pager, std::FILE* out, const Report& report, uint64_t fileBytes,
                bool headerIntact)
        : pager_(pager), out_(out), report_(report), rescue_(pager, fileBytes, headerIntact) {}

    int run() {
        // The whole file is accounted for before a row is written: every tree sqlite_master
        // names is walked, so that no page goes to a table it is not part of.
        readMaster();
        if (pager_->headerLost() && master_.empty()) {
            // No header and no schema: nothing says this is a 2.8 database at all.
            report_(
                "sqlite2-dump: database disk image is malformed (page 1 holds no header and page 2 no schema)");
            return 1;
        }
        put("BEGIN TRANSACTION;\n");
        for (const MasterRow& row : master_) {
            if (row.type == "table") {
                addTable(row);
            } else if (row.type == "index" && row.root != 0) {
                treeNames_.push_back({rescue_.addTree(row.root, -1), "index " + quoted(row.name)});
            }
        }
        rescue_.finish();
        reportLosses();
        reportDuplicates();
        for (Table& table : tables_) {
            if (table.unknownColumns) nameUnknownColumns(&table);
            int width = rescue_.recordWidth(table.tree);
            if (!table.unknownColumns && width > int(table.def.columns.size())) {
                objectsLost_++;
                report_("sqlite2-dump: table " + quoted(table.def.name) + ": its rows hold " +
                        std::to_string(width) + " fields, its definition declares " +
                        std::to_string(table.def.columns.size()) +
                        "; the declared columns are written, the fields beyond them are not");
            }
        }
        for (Table& table : tables_) writeTable(&table);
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
        if (rowsTakenBack_)
            summary += " (" + std::to_string(rowsTakenBack_) + " of them from pages out of place)";
        if (namesRespelled_) summary += "; " + std::to_string(namesRespelled_) + " names not UTF-8 respelled";
        if (pagesLost_ || rowsLost_ || objectsLost_ || !rescue_.nothingLost()) {
            summary += "; lost: " + std::to_string(pagesLost_) +
                       " damaged pages (with the rows on and below them), " + std::to_string(rowsLost_) +
                       " more rows, " + std::to_string(objectsLost_) + " tables or other objects";
            if (pagesNeverUsed_) summary += "; " + std::to_string(pagesNeverUsed_) + " pages never used";
            if (fileDamage_) summary += "; the file's own structure is damaged (see above)";
            report_(summary);
            return 1;
        }
        report_(summary + "; nothing lost");
        return 0;
    }

private:
    void put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), out_); }

    // Reports the rescue's losses under the name of what they belong to, and counts them.
    void reportLosses() {
        for (const SalvageLoss& loss : rescue_.losses()) {
            std::string what;
            for (const auto& [tree, name] : treeNames_) {
                if (tree == loss.tree) what = name + ": ";
            }
            if (loss.tree == FileRescue::kMasterTree) what = "sqlite_master: ";
            report_("sqlite2-dump: " + what + loss.describe());
            switch (loss.kind) {
            case SalvageLoss::PagesTakenBack: rowsTakenBack_ += loss.rows; break;
            case SalvageLoss::NeverUsed: pagesNeverUsed_ += loss.other - loss.pgno + 1; break;
            case SalvageLoss::HeaderLost:
            case SalvageLoss::FileCut:
            case SalvageLoss::FreeListBroken:
            case SalvageLoss::MasterLost: fileDamage_++; break;
            default: (loss.losesPages() ? pagesLost_ : rowsLost_)++; break;
            }
        }
        // Losses beyond the kept list are counted as rows: the summary never says less.
        if (rescue_.lossCount() > rescue_.losses().size()) {
            uint64_t more = rescue_.lossCount() - rescue_.losses().size();
            report_("sqlite2-dump: " + std::to_string(more) + " more losses");
            rowsLost_ += more;
        }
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
        FileRescue::Rows rows = rescue_.rows(FileRescue::kMasterTree);
        std::string key, data;
        MasterRow row;
        while (rows.next(&key, &data)) {
            // The rescue hands out only records that decode for sqlite_master's five columns.
            if (!sqlite2::decodeRescuedMasterRow(data, &row)) {
                loseRow("sqlite_master", key, "is damaged (a table, index, view or trigger may be missing)");
                continue;
            }
            master_.push_back(std::move(row));
        }
    }

    // Names the table's tree to the rescue, so that its pages are its own even when it is not
    // written: a definition that cannot be read, a name taken before, a name SQLite 3 keeps.
    void addTable(const MasterRow& row) {
        const std::string what = "table " + quoted(row.name);
        Table table;
        std::string err;
        bool parsed = sqlite2::parseCreateTable(row.sql, &table.def, &err);
        table.def.name = row.name;
        table.root = row.root;
        if (row.root != 0) {
            table.tree =
                rescue_.addTree(row.root, parsed ? int(table.def.columns.size()) : FileRescue::kOwnFields);
            treeNames_.push_back({table.tree, what});
        }
        if (!parsed) {
            // Its rows are still there: they are written under columns named by their place.
            table.def = sqlite2::TableDef();
            table.def.name = row.name;
            table.unknownColumns = true;
            objectsLost_++;
            report_("sqlite2-dump: " + what + ": its definition cannot be read (" + err +
                    "); its rows are written with columns named by their place");
        }
        for (const Table& other : tables_) {
            if (sqlite2::equalsNoCase(other.def.name, row.name)) {
                // The library keeps the first: the second table's rows are lost, and named.
                duplicates_.push_back(table);
                return;
            }
        }
        if (upper(row.name).compare(0, 7, "SQLITE_") == 0) {
            objectsLost_++;
            report_("sqlite2-dump: " + what +
                    ": SQLite 3 keeps names beginning with sqlite_ for itself; not written");
            return;
        }
        tables_.push_back(std::move(table));
    }

    // A table whose definition is lost gets as many columns as its widest row has fields:
    // "column1", "column2", ...; a row of fewer fields is named as damaged when it is written.
    void nameUnknownColumns(Table* table) {
        FileRescue::Rows rows = rescue_.rows(table->tree);
        std::string key, data;
        int n = 0;
        while (rows.next(&key, &data)) {
            n = std::max(n, sqlite2::recordFieldCount(reinterpret_cast<const uint8_t*>(data.data()),
                                                      uint32_t(data.size())));
        }
        for (int i = 1; i <= n; i++) {
            sqlite2::ColumnDef column;
            column.name = "column" + std::to_string(i);
            table->def.columns.push_back(column);
        }
    }

    void reportDuplicates() {
        for (const Table& table : duplicates_) {
            objectsLost_++;
            report_("sqlite2-dump: table " + quoted(table.def.name) +
                    ": a second table of this name (root page " + std::to_string(table.root) + ", " +
                    std::to_string(rescue_.rowCount(table.tree)) + " rows); only the first is written");
        }
    }

    // Walks a table's rows: each(key, fields) for every row whose record reads. report: tell the
    // error stream what was lost (the writing walk), or stay quiet (the checking walk).
    template <class Each>
    void walkRows(const Table& table, bool report, Each each) {
        const std::string what = "table " + quoted(table.def.name);
        FileRescue::Rows rows = rescue_.rows(table.tree);
        std::string key, data;
        std::vector<FieldView> fields;
        const int nField = int(table.def.columns.size());
        while (rows.next(&key, &data)) {
            if (!sqlite2::decodeRescuedRecord(reinterpret_cast<const uint8_t*>(data.data()),
                                              uint32_t(data.size()), nField, &fields)) {
                if (report) loseRow(what, key, "is damaged");
                continue;
            }
            each(key, fields);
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
        if (table->unknownColumns && table->tree >= 0 && table->def.columns.empty()) {
            report_("sqlite2-dump: table " + quoted(def.name) +
                    ": no row to take its columns from; not written");
            return;
        }
        if (table->tree < 0 || table->def.columns.empty()) {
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
    FileRescue rescue_;
    std::vector<std::pair<int, std::string>> treeNames_;  // rescue tree id, "table \"t\""
    std::vector<MasterRow> master_;
    std::vector<Table> tables_;
    std::vector<Table> duplicates_;  // tables of a name taken before, not written
    uint64_t tablesWritten_ = 0, rowsWritten_ = 0, pagesLost_ = 0, rowsLost_ = 0, objectsLost_ = 0;
    uint64_t rowsTakenBack_ = 0, pagesNeverUsed_ = 0, fileDamage_ = 0;
    uint64_t namesRespelled_ = 0;
    std::set<std::string> names_;     // tables, indices and views written, as nameKey spells them
    std::set<std::string> triggers_;  // triggers written, the same
};

}  // namespace

int dumpForSqlite3(const std::string& path, std::FILE* out, const Report& report) {
    std::unique_ptr<sqlite2::Pager> pager;
    std::string err;
    if (sqlite2::Pager::openDamaged(path, &pager, &err) != SQLITE_OK) {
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
    uint64_t fileBytes = 0;
    bool headerIntact = false;
    sqlite2::readRescueFacts(path, &fileBytes, &headerIntact);
    int status = Sqlite3Dump(pager.get(), out, report, fileBytes, headerIntact).run();
    pager->endRead();
    return status;
}

}  // namespace dump
