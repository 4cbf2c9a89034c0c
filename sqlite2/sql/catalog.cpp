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

// Puts an index into its table's list the way the library links a new index in.
void linkIndex(std::vector<IndexInfo>* list, IndexInfo idx) {
    if (!idx.replace || list->empty() || list->front().replace) {
        list->insert(list->begin(), std::move(idx));
        return;
    }
    size_t pos = 1;
    while (pos < list->size() && !(*list)[pos].replace) pos++;
    list->insert(list->begin() + pos, std::move(idx));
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

    auto addBuiltin = [&](const char* sql, uint32_t root) {
        auto t = std::make_unique<TableInfo>();
        std::string ignored;
        parseCreateTable(sql, &t->def, &ignored);
        t->root = root;
        cat->tables_.push_back(std::move(t));
    };
    addBuiltin(kMasterSql, empty ? 0 : kMasterRoot);
    addBuiltin(kTempMasterSql, 0);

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

        for (const MasterRow& row : rows) {
            if (row.type == "table") {
                auto t = std::make_unique<TableInfo>();
                std::string why;
                if (!parseCreateTable(row.sql, &t->def, &why)) return corrupt(err, why);
                if (!row.rootOk) return corrupt(err, "bad root page of " + t->def.name);
                t->root = row.root;
                if (cat->find(t->def.name)) continue;  // the library keeps the first
                cat->tables_.push_back(std::move(t));
            } else if (row.type == "index") {
                TableInfo* t = const_cast<TableInfo*>(cat->find(row.table));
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
                linkIndex(&t->indices, std::move(idx));
            }
            // Views and triggers are not read: no statement here can use them.
        }
    }
    if (cat->allNumeric_) {
        for (auto& t : cat->tables_) {
            for (ColumnDef& c : t->def.columns) c.numeric = true;
        }
    }
    *out = std::move(cat);
    return SQLITE_OK;
}

const TableInfo* Catalog::find(const std::string& name) const {
    for (const auto& t : tables_) {
        if (equalsNoCase(t->def.name, name)) return t.get();
    }
    return nullptr;
}

}  // namespace sqlite2
