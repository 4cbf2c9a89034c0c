/*
** Loading the schema from sqlite_master. The rows are read in rowid order, which is creation
** order: a table's row comes before the rows of its indices. An automatic index has no text of its
** own ("(T autoindex N)" with a NULL sql); its columns are those of the N-th UNIQUE or PRIMARY KEY
** constraint of its table's CREATE TABLE text.
**
** Everything read here comes from the file: a row that is not five fields, a root page outside
** the file, a text that does not parse or an index of a missing table makes the schema
** malformed, never a crash.
*/
#include "catalog.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <list>

#include "btree.h"
#include "format.h"
#include "result_codes.h"
#include "tokenize.h"

namespace sqlite2 {

namespace {

const char kMasterSql[] =
    "CREATE TABLE sqlite_master(type text, name text, tbl_name text, rootpage integer, sql text)";
const char kTempMasterSql[] =
    "CREATE TABLE sqlite_temp_master(type text, name text, tbl_name text, rootpage integer, "
    "sql text)";

// A table's index list while the schema is read, linked the way the library links each new index
// in: at the front, except that a REPLACE index goes behind the run of non-REPLACE indices at the
// front. A linked list with the end of that run kept at hand makes every link constant time, so
// a table with tens of thousands of indices is read as fast as one with a few.
class IndexList {
public:
    void link(IndexInfo idx) {
        if (!idx.replace) {
            list_.push_front(std::move(idx));  // the run grows at its front; its end stays
            if (!runEndKnown_) {
                runEnd_ = list_.end();
                runEndKnown_ = true;
            }
            return;
        }
        if (list_.empty() || list_.front().replace) {
            list_.push_front(std::move(idx));  // no run at the front: this one starts the list
            runEnd_ = list_.begin();
        } else {
            runEnd_ = list_.insert(runEnd_, std::move(idx));  // right behind the run
        }
        runEndKnown_ = true;
    }
    std::vector<IndexInfo> take() {
        return std::vector<IndexInfo>(std::make_move_iterator(list_.begin()),
                                      std::make_move_iterator(list_.end()));
    }

private:
    std::list<IndexInfo> list_;
    std::list<IndexInfo>::iterator runEnd_;  // the first index after the leading non-REPLACE run
    bool runEndKnown_ = false;
};

// The key of a name in Catalog::byName_: names compare case-insensitively (ASCII only).
std::string nameKey(const std::string& name) {
    std::string key = name;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return key;
}

// The N of "(T autoindex N)" when name has that form for table T; 0 otherwise.
int autoIndexNumber(const std::string& name, const std::string& table) {
    std::string prefix = "(" + table + " autoindex ";
    if (name.size() <= prefix.size() + 1 || name.back() != ')') return 0;
    if (!equalsNoCase(name.data(), prefix.size(), prefix.data(), prefix.size())) return 0;
    int n = 0;
    for (size_t i = prefix.size(); i + 1 < name.size(); i++) {
        char c = name[i];
        if (c < '0' || c > '9' || n > 100000) return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

bool parseRootPage(const FieldView& f, uint32_t pageCount, uint32_t* out) {
    if (!f.text || f.size == 0 || f.size > 10) return false;
    uint64_t v = 0;
    for (uint32_t i = 0; i < f.size; i++) {
        char c = f.text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v <= 2 || v > pageCount) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

struct MasterRow {
    std::string type, name, table, sql;
    bool hasSql = false;
    uint32_t root = 0;
    bool rootOk = false;
};

int corrupt(std::string* err, const std::string& detail) {
    *err = "malformed database schema";
    if (!detail.empty()) *err += " - " + detail;
    return SQLITE_CORRUPT;
}

}  // namespace

int Catalog::load(Pager* pager, std::unique_ptr<Catalog>* out, std::string* err) {
    auto cat = std::make_unique<Catalog>();
    cat->cookie_ = pager->schemaCookie();
    cat->allNumeric_ = pager->fileFormat() == 3;
    bool empty = pager->isEmpty();

    auto addBuiltin = [&](const char* sql, uint32_t root, bool inTemp) {
        auto t = std::make_unique<TableInfo>();
        std::string ignored;
        parseCreateTable(sql, &t->def, &ignored);
        t->root = root;
        t->inTemp = inTemp;
        cat->add(std::move(t));
    };
    addBuiltin(kMasterSql, empty ? 0 : kMasterRoot, false);
    addBuiltin(kTempMasterSql, 0, true);

    if (!empty) {
        std::vector<MasterRow> rows;
        BtCursor cur(pager, kMasterRoot);
        bool eof = false;
        int rc = cur.first(&eof);
        std::string data;
        std::vector<FieldView> fields;
        uint32_t pageCount = pager->pageCount();
        while (rc == SQLITE_OK && !eof) {
            rc = cur.data(&data);
            if (rc != SQLITE_OK) break;
            if (!decodeRecord(reinterpret_cast<const uint8_t*>(data.data()),
                              static_cast<uint32_t>(data.size()), 5, &fields)) {
                return corrupt(err, "");
            }
            MasterRow row;
            auto text = [&](int i) {
                return fields[i].text ? std::string(fields[i].text, fields[i].size) : std::string();
            };
            row.type = text(0);
            row.name = text(1);
            row.table = text(2);
            row.rootOk = parseRootPage(fields[3], pageCount, &row.root);
            row.hasSql = fields[4].text != nullptr;
            row.sql = text(4);
            rows.push_back(std::move(row));
            rc = cur.next(&eof);
        }
        if (rc != SQLITE_OK) return rc;  // a read error: the caller words it

        std::unordered_map<TableInfo*, IndexList> indexLists;
        for (const MasterRow& row : rows) {
            if (row.type == "table") {
                auto t = std::make_unique<TableInfo>();
                std::string why;
                if (!parseCreateTable(row.sql, &t->def, &why)) return corrupt(err, why);
                if (!row.rootOk) return corrupt(err, "bad root page of " + t->def.name);
                t->root = row.root;
                cat->add(std::move(t));
            } else if (row.type == "index") {
                auto found = cat->byName_.find(nameKey(row.table));
                TableInfo* t = found == cat->byName_.end() || found->second->inTemp ? nullptr : found->second;
                if (!t) return corrupt(err, "index of a missing table: " + row.name);
                if (!row.rootOk) return corrupt(err, "bad root page of " + row.name);
                IndexInfo idx;
                idx.name = row.name;
                idx.root = row.root;
                if (!row.hasSql) {
                    int n = autoIndexNumber(row.name, t->def.name);
                    if (n < 1 || size_t(n) > t->def.autoIndices.size()) {
                        return corrupt(err, "no constraint for " + row.name);
                    }
                    idx.columns = t->def.autoIndices[n - 1].columns;
                    idx.replace = t->def.autoIndices[n - 1].onConflictReplace;
                } else {
                    IndexDef def;
                    std::string why;
                    if (!parseCreateIndex(row.sql, &def, &why)) return corrupt(err, why);
                    for (const std::string& c : def.columns) {
                        int pos = findColumn(t->def, c);
                        if (pos < 0) return corrupt(err, "no column " + c + " for " + row.name);
                        idx.columns.push_back(pos);
                    }
                }
                if (idx.columns.empty()) return corrupt(err, "index without columns");
                indexLists[t].link(std::move(idx));
            }
            // Views and triggers are not read: no statement here can use them.
        }
        for (auto& entry : indexLists) entry.first->indices = entry.second.take();
    }
    if (cat->allNumeric_) {
        for (auto& t : cat->tables_) {
            for (ColumnDef& c : t->def.columns) c.numeric = true;
        }
    }
    *out = std::move(cat);
    return SQLITE_OK;
}

TableInfo* Catalog::add(std::unique_ptr<TableInfo> table) {
    auto placed = byName_.emplace(nameKey(table->def.name), table.get());
    if (!placed.second) return nullptr;
    tables_.push_back(std::move(table));
    return tables_.back().get();
}

const TableInfo* Catalog::find(const std::string& name) const {
    auto it = byName_.find(nameKey(name));
    return it == byName_.end() ? nullptr : it->second;
}

const TableInfo* Catalog::find(const std::string& database, const std::string& name) const {
    const TableInfo* t = find(name);
    if (!t || !equalsNoCase(database, databaseOf(*t))) return nullptr;
    return t;
}

}  // namespace sqlite2
