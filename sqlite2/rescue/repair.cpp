/*
** The repair: the schema first (so that a table's UNIQUE indices are known before its rows), then
** the rows table by table, written to the copy as they are read (table by table in schema order,
** each table's in rowid order: the order the builder's writing as the rows come asks for).
*/
#include "repair.h"

#include <memory>
#include <unordered_map>

#include "builder.h"
#include "rescued_file.h"
#include "schema.h"
#include "schema_text.h"
#include "tokenize.h"

namespace sqlite2 {

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// A table of the copy and the indices its rows must fit.
struct CopyTable {
    std::string name;
    uint32_t root = 0;
    TableDef def;
    struct Index {
        std::string name;
        std::vector<int> columns;
        bool unique = false;
        std::unordered_map<std::string, int32_t> seen;  // unique only: column fields -> first rowid
    };
    std::vector<Index> indices;
    bool hit = false;
};

class Repair {
public:
    Repair(RescuedFile* file, const RepairMessage& say, RepairSummary* summary)
        : file_(file), say_(say), s_(summary) {}

    void declare() {
        // A lost row of sqlite_master is a lost object: a table (with all its rows), an index, a
        // view or a trigger the copy cannot have.
        for (const ReadLoss& loss : file_->schemaLosses()) {
            say_(loss.ofFile ? loss.text : "sqlite_master: " + loss.text);
            (loss.pages ? s_->pagesLost : s_->objectsLost)++;
        }
        for (const SchemaRow& row : file_->schema()) {
            if (row.type == "table") declareTable(row);
            else if (row.type == "index") declareIndex(row);
            else if (row.type == "view" || row.type == "trigger") declareText(row);
            else
                loseObject("the row " + quoted(row.name) + " of sqlite_master",
                           "its type " + quoted(row.type) + " is none the library writes");
        }
    }

    // Starts the copy, so that the rows go to it as they are read. When it cannot be started the
    // rows are kept instead, and write() fails the same way at the end, after the losses.
    void begin(const std::string& path) {
        std::string err;
        streaming_ = builder_.beginWrite(path, &err);
    }

    void fill() {
        for (CopyTable& t : tables_) fillTable(t);
    }

    bool write(const std::string& path) {
        std::string err;
        if (!(streaming_ ? builder_.endWrite(&err) : builder_.write(path, &err))) {
            say_("the repaired copy could not be written: " + err);
            return false;
        }
        return true;
    }

private:
    void lose(const std::string& what, const ReadLoss& loss, uint64_t count) {
        say_(what + ": " + (count > 1 ? std::to_string(count) + " " : "") + loss.text);
        (loss.pages ? s_->pagesLost : s_->rowsLost) += count;
    }
    void loseObject(const std::string& what, const std::string& why) {
        s_->objectsLost++;
        say_(what + ": " + why + "; not in the copy");
    }
    void hitTable(CopyTable& t) {
        if (!t.hit) s_->tablesHit.push_back(t.name);
        t.hit = true;
    }
    CopyTable* table(const std::string& name) {
        for (CopyTable& t : tables_)
            if (equalsNoCase(t.name, name)) return &t;
        return nullptr;
    }

    void declareTable(const SchemaRow& row) {
        std::string err;
        const std::string what = "table " + quoted(row.name);
        TableDef def;
        if (!parseCreateTable(row.sql, &def, &err))
            return loseObject(what, "its definition does not read (" + err + ")");
        if (!builder_.addTable(row.sql, &err)) return loseObject(what, err);
        CopyTable t;
        t.def = *builder_.findTable(def.name);
        t.name = t.def.name;
        t.root = row.root;
        for (size_t i = 0; i < t.def.autoIndices.size(); i++) {
            t.indices.push_back({autoIndexName(t.name, int(i) + 1), t.def.autoIndices[i].columns, true, {}});
        }
        tables_.push_back(std::move(t));
    }

    void declareIndex(const SchemaRow& row) {
        const std::string what = "index " + quoted(row.name);
        if (!row.hasSql) {
            // An automatic index: the builder made it with its table, when the table reads.
            CopyTable* t = table(row.table);
            if (t == nullptr) return loseObject(what, "its table is not in the copy");
            for (const CopyTable::Index& ix : t->indices)
                if (equalsNoCase(ix.name, row.name)) return;
            return loseObject(what, "its table's definition makes no such index");
        }
        std::string err;
        IndexDef def;
        if (!parseCreateIndex(row.sql, &def, &err))
            return loseObject(what, "its definition does not read (" + err + ")");
        CopyTable* t = table(def.table);
        if (t == nullptr) return loseObject(what, "its table is not in the copy");
        if (!builder_.addIndex(row.sql, &err)) return loseObject(what, err);
        CopyTable::Index ix{def.name, {}, def.unique, {}};
        for (const std::string& c : def.columns) ix.columns.push_back(findColumn(t->def, c));
        t->indices.push_back(std::move(ix));
    }

    void declareText(const SchemaRow& row) {
        const std::string what = row.type + " " + quoted(row.name);
        std::string why;
        if (!row.hasSql) return loseObject(what, "the file holds no text for it");
        bool reads = row.type == "view" ? viewTextReads(row.sql, row.name, &why)
                                        : triggerTextReads(row.sql, row.name, row.table, &why);
        if (!reads) return loseObject(what, why);
        if (row.type == "trigger" && table(row.table) == nullptr) {
            bool onView = false;
            for (const SchemaRow& other : file_->schema())
                onView = onView || (other.type == "view" && equalsNoCase(other.name, row.table));
            if (!onView) return loseObject(what, "its table is not in the copy");
        }
        if (!builder_.addSchemaText(row.type, row.name, row.table, row.sql, &why)) loseObject(what, why);
    }

    void fillTable(CopyTable& t) {
        const std::string what = "table " + quoted(t.name);
        uint64_t before = s_->pagesLost + s_->rowsLost;
        if (t.root == 0) {
            s_->pagesLost++;
            say_(what + ": no root page recorded; its rows are lost");
        } else {
            RowValues values;
            file_->readTable(
                t.root, int(t.def.columns.size()),
                [&](int32_t rowid, const std::vector<FieldView>& fields) {
                    values.assign(fields.size(), std::nullopt);
                    for (size_t i = 0; i < fields.size(); i++) {
                        if (fields[i].text != nullptr && int(i) != t.def.ipkColumn)
                            values[i] = std::string(fields[i].text, fields[i].size);
                    }
                    addRow(t, rowid, values);
                },
                [&](const ReadLoss& loss, uint64_t count) { lose(what, loss, count); });
        }
        if (s_->pagesLost + s_->rowsLost != before) hitTable(t);
        s_->tables++;
    }

    void addRow(CopyTable& t, int32_t rowid, RowValues& values) {
        const std::string what = "table " + quoted(t.name);
        // Every index key is made once here: a key the file cannot hold, or a repeated value of a
        // UNIQUE index, leaves the row out before the builder would refuse the whole copy.
        std::vector<std::pair<CopyTable::Index*, std::string>> uniqueKeys;
        for (CopyTable::Index& ix : t.indices) {
            bool hasNull = false;
            std::string key = indexKeyOf(t.def, ix.columns, rowid, values, &hasNull);
            if (key.size() > kMaxPayload) {
                s_->rowsLost++;
                hitTable(t);
                say_(what + ": the row of rowid " + std::to_string(rowid) + " makes a key of index " +
                     quoted(ix.name) + " too large for the file; not in the copy");
                return;
            }
            if (!ix.unique || hasNull) continue;
            key.resize(key.size() - 4);
            auto found = ix.seen.find(key);
            if (found != ix.seen.end()) {
                s_->rowsLost++;
                hitTable(t);
                say_(what + ": the row of rowid " + std::to_string(rowid) + " repeats the value of rowid " +
                     std::to_string(found->second) + " in the UNIQUE index " + quoted(ix.name) +
                     "; the first is kept, this one is not in the copy");
                return;
            }
            uniqueKeys.emplace_back(&ix, std::move(key));
        }
        std::string err;
        if (!builder_.addRow(t.name, rowid, std::move(values), &err)) {
            s_->rowsLost++;
            hitTable(t);
            say_(what + ": the row of rowid " + std::to_string(rowid) + " cannot be stored (" + err +
                 "); not in the copy");
            return;
        }
        for (auto& [ix, key] : uniqueKeys) ix->seen.emplace(std::move(key), rowid);
        s_->rows++;
    }

    RescuedFile* file_;
    const RepairMessage& say_;
    RepairSummary* s_;
    DatabaseBuilder builder_;
    bool streaming_ = false;  // the rows go to the copy as they come
    std::vector<CopyTable> tables_;
};

}  // namespace

bool repairDatabase(const std::string& damagedPath, const std::string& copyPath, const RepairMessage& say,
                    RepairSummary* summary) {
    *summary = RepairSummary();
    std::unique_ptr<RescuedFile> file;
    std::string err;
    if (!RescuedFile::open(damagedPath, &file, &err)) {
        say("the database cannot be read: " + err);
        return false;
    }
    summary->opened = true;
    Repair repair(file.get(), say, summary);
    repair.declare();
    repair.begin(copyPath);
    repair.fill();
    file.reset();  // the damaged file's lock is not needed while the copy is finished
    summary->written = repair.write(copyPath);
    return summary->written;
}

std::string repairSummaryLine(const RepairSummary& s) {
    std::string line = std::to_string(s.tables) + " tables, " + std::to_string(s.rows) + " rows written";
    if (!s.lostAnything()) return line + "; nothing lost";
    return line + "; lost: " + std::to_string(s.pagesLost) +
           " damaged pages (with the rows on and below them), " + std::to_string(s.rowsLost) +
           " more rows, " + std::to_string(s.objectsLost) + " tables or other objects";
}

}  // namespace sqlite2
