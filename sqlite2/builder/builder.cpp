/*
** The database builder: what goes into a new file and where.
**
** The schema comes from the CREATE texts themselves (schema.cpp reads them exactly as the reader
** does when it loads sqlite_master), so a file made here and read back agrees with itself about
** column classes, the INTEGER PRIMARY KEY alias and the automatic indices. Rows are kept as given
** until write(); only then are records and index keys encoded and each tree laid out by
** tree_layout.cpp.
**
** File layout, chosen to resemble what the library leaves behind after the same CREATE
** statements on a fresh file: page 1 is the header, page 2 the root of sqlite_master, then one
** root page per table and index in declaration order, then the remaining pages of each tree
** (leaves, interior pages and overflow pages) tree by tree. The free list is empty. The file is
** written in little-endian order, the order of the machines the study program runs on.
*/
#include "builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "builder_impl.h"
#include "format.h"

namespace fs = std::filesystem;

namespace sqlite2 {

// Accepts a text that textIsInt32 takes directly, or any other text that looksLikeNumber accepts
// whose double value is a whole number within the int32 range. So "3.0" yields 3, while "2.5" and
// "3000000000" are rejected.
bool integerKeyValue(const std::string& text, int32_t* out) {
    if (textIsInt32(text.c_str(), out)) return true;
    if (!looksLikeNumber(text.c_str())) return false;
    double r = textToDouble(text.c_str());
    // The test is written negated so that NaN also fails, because every comparison with NaN is
    // false.
    if (!(r >= -2147483648.0 && r <= 2147483647.0) || std::floor(r) != r) return false;
    *out = int32_t(r);
    return true;
}

// Builds an index key by appending one field per listed column, in index order, and then the
// 4-byte rowid key. *hasNull reports whether any column other than the INTEGER PRIMARY KEY column
// was null, which is how repeatsUnique later learns that the key cannot clash.
std::string indexKeyOf(const TableDef& table, const std::vector<int>& columns, int32_t rowid,
                       const RowValues& values, bool* hasNull) {
    std::string key;
    *hasNull = false;
    for (int c : columns) {
        // addRow clears the stored value of the INTEGER PRIMARY KEY column, so its field is
        // rebuilt from the rowid as decimal text and marked numeric.
        if (c == table.ipkColumn) {
            appendIndexField(key, std::to_string(rowid).c_str(), true);
            continue;
        }
        const auto& v = values[size_t(c)];
        if (!v) *hasNull = true;
        appendIndexField(key, v ? v->c_str() : nullptr, table.columns[size_t(c)].numeric);
    }
    // The trailing rowid makes every key of one table distinct even when the column fields repeat;
    // repeatsUnique strips these last 4 bytes to compare only the fields.
    size_t fieldsEnd = key.size();
    key.resize(fieldsEnd + 4);
    encodeRowidKey(rowid, reinterpret_cast<uint8_t*>(&key[fieldsEnd]));
    return key;
}

namespace {

std::string quoteForMessage(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

DatabaseBuilder::DatabaseBuilder() : impl_(new Impl) {}
DatabaseBuilder::~DatabaseBuilder() = default;

// Parses the statement, then rejects reserved names and any name already used by a table or index.
// The table is recorded in master before its automatic indices, so their roots are allocated right
// after the table's root.
bool DatabaseBuilder::addTable(const std::string& sql, std::string* err) {
    if (impl_->refusedWhileWriting(err)) return false;
    TableData t;
    t.sql = sql;
    if (!parseCreateTable(sql, &t.def, err)) return false;
    if (Impl::reservedName(t.def.name)) {
        *err = "object name reserved for internal use: " + t.def.name;
        return false;
    }
    if (impl_->tableNumber(t.def.name) >= 0) {
        *err = "table " + t.def.name + " already exists";
        return false;
    }
    if (impl_->indexExists(t.def.name)) {
        *err = "there is already an index named " + t.def.name;
        return false;
    }
    // tables.size() is taken before the push at the end, so it is the position the new table will
    // occupy; the automatic indices below use the same value for ix.table.
    impl_->master.push_back(MasterObject{MasterObject::Table, impl_->tables.size()});
    for (size_t i = 0; i < t.def.autoIndices.size(); i++) {
        IndexData ix;
        // Automatic indices are numbered from 1 in the order parseCreateTable listed them, and
        // they keep no sql, so masterEntry stores null for it.
        ix.name = autoIndexName(t.def.name, int(i + 1));
        ix.automatic = true;
        ix.table = impl_->tables.size();
        ix.columns = t.def.autoIndices[i].columns;
        ix.unique = true;
        impl_->master.push_back(MasterObject{MasterObject::Index, impl_->indices.size()});
        impl_->indices.push_back(std::move(ix));
    }
    impl_->tables.push_back(std::move(t));
    return true;
}

bool DatabaseBuilder::addIndex(const std::string& sql, std::string* err) {
    if (impl_->refusedWhileWriting(err)) return false;
    IndexDef def;
    if (!parseCreateIndex(sql, &def, err)) return false;
    if (Impl::reservedName(def.name)) {
        *err = "object name reserved for internal use: " + def.name;
        return false;
    }
    int t = impl_->tableNumber(def.table);
    if (t < 0) {
        *err = "no such table: " + def.table;
        return false;
    }
    if (impl_->tableNumber(def.name) >= 0) {
        *err = "there is already a table named " + def.name;
        return false;
    }
    if (impl_->indexExists(def.name)) {
        *err = "index " + def.name + " already exists";
        return false;
    }
    IndexData ix;
    ix.name = def.name;
    ix.sql = sql;
    ix.table = size_t(t);
    ix.unique = def.unique;
    // Every column name must resolve through findColumn; an unknown name fails before anything is
    // added to master or indices.
    for (const std::string& c : def.columns) {
        int pos = findColumn(impl_->tables[size_t(t)].def, c);
        if (pos < 0) {
            *err = "table " + impl_->tables[size_t(t)].def.name + " has no column named " + c;
            return false;
        }
        ix.columns.push_back(pos);
    }
    impl_->master.push_back(MasterObject{MasterObject::Index, impl_->indices.size()});
    impl_->indices.push_back(std::move(ix));
    return true;
}

bool DatabaseBuilder::addSchemaText(const std::string& type, const std::string& name,
                                    const std::string& table, const std::string& sql, std::string* err) {
    if (impl_->refusedWhileWriting(err)) return false;
    if (type != "view" && type != "trigger") {
        *err = "not a view or trigger: " + type;
        return false;
    }
    // A view may not share a table's name, and a text object may not share the name of an earlier
    // one of the same type, compared without regard to case.
    bool taken = type == "view" && impl_->tableNumber(name) >= 0;
    for (const TextObject& t : impl_->texts) taken = taken || (t.type == type && equalsNoCase(t.name, name));
    if (taken) {
        *err = "the name of " + type + " " + name + " is taken";
        return false;
    }
    // A text object takes a master slot but no tree; assemble gives it root 0.
    impl_->master.push_back(MasterObject{MasterObject::Text, impl_->texts.size()});
    impl_->texts.push_back(TextObject{type, name, table, sql});
    return true;
}

const TableDef* DatabaseBuilder::findTable(const std::string& name) const {
    int t = impl_->tableNumber(name);
    return t < 0 ? nullptr : &impl_->tables[size_t(t)].def;
}

// Gives 1 for an empty table, otherwise the largest rowid plus one, so rows 5 and 9 give 10. It
// returns false when the table is unknown or when the largest rowid is INT32_MAX, where adding one
// would overflow.
bool DatabaseBuilder::nextRowid(const std::string& table, int32_t* out) const {
    int t = impl_->tableNumber(table);
    if (t < 0) return false;
    const TableData& td = impl_->tables[size_t(t)];
    if (td.rowCount == 0) {
        *out = 1;
        return true;
    }
    if (td.maxRowid == INT32_MAX) return false;
    *out = td.maxRowid + 1;
    return true;
}

bool DatabaseBuilder::addRow(const std::string& table, int32_t rowid, RowValues values, std::string* err) {
    int t = impl_->tableNumber(table);
    if (t < 0) {
        *err = "no such table: " + table;
        return false;
    }
    TableData& td = impl_->tables[size_t(t)];
    if (values.size() != td.def.columns.size()) {
        *err = "table " + td.def.name + " has " + std::to_string(td.def.columns.size()) + " columns but " +
               std::to_string(values.size()) + " values were supplied";
        return false;
    }
    // Each non-null value is counted with one extra byte for its terminating NUL; this total feeds
    // the 1 MiB row limit below.
    uint64_t bytes = 0;
    for (size_t i = 0; i < values.size(); i++) {
        if (!values[i]) continue;
        // Values are stored as NUL-terminated text, so an inner NUL would cut the stored value
        // short.
        if (values[i]->find('\0') != std::string::npos) {
            *err = "a value for column " + td.def.columns[i].name + " of table " + td.def.name +
                   " holds a NUL byte, which a stored text cannot";
            return false;
        }
        bytes += values[i]->size() + 1;
    }
    if (td.def.ipkColumn >= 0) {
        auto& key = values[size_t(td.def.ipkColumn)];
        int32_t v;
        // A null key is allowed, and the rowid then stands in for it. A non-null key must equal
        // the rowid as an integer, so "7.0" passes for rowid 7 but "8" does not.
        if (key && (!integerKeyValue(*key, &v) || v != rowid)) {
            *err = "the INTEGER PRIMARY KEY value " + quoteForMessage(*key) + " of table " + td.def.name +
                   " differs from the row's rowid " + std::to_string(rowid);
            return false;
        }
        key.reset();  // the rowid carries it
    }
    // The library refuses records above 1 MiB ("too much data for one table row").
    if (bytes + 3 * (values.size() + 1) > 1048576) {
        *err = "too much data for one table row (table " + td.def.name + ", rowid " + std::to_string(rowid) +
               ")";
        return false;
    }
    // In streaming mode the row goes straight to streamRow, and the rowid set, the row list,
    // rowCount and maxRowid here are left untouched.
    if (impl_->stream) return impl_->streamRow(size_t(t), rowid, values, err);
    if (!td.rowids.insert(rowid).second) {
        *err = "PRIMARY KEY must be unique: rowid " + std::to_string(rowid) + " is already used in table " +
               td.def.name;
        return false;
    }
    // The first row always sets maxRowid, whatever value it held before; later rows raise it only
    // when they are larger.
    if (td.rowCount++ == 0 || rowid > td.maxRowid) td.maxRowid = rowid;
    td.rows.push_back(Row{rowid, std::move(values)});
    return true;
}

// Sorts pointers rather than rows so that no value lists are copied. The rowids are already unique
// because addRow checked them, so the order is total. It never fails.
bool DatabaseBuilder::Impl::buildTableEntries(const TableData& t, std::vector<TreeEntry>* out) const {
    std::vector<const Row*> sorted;
    sorted.reserve(t.rows.size());
    for (const Row& r : t.rows) sorted.push_back(&r);
    std::sort(sorted.begin(), sorted.end(), [](const Row* a, const Row* b) { return a->rowid < b->rowid; });
    out->clear();
    out->reserve(sorted.size());
    for (const Row* r : sorted) {
        TreeEntry e;
        e.key.resize(4);
        encodeRowidKey(r->rowid, reinterpret_cast<uint8_t*>(&e.key[0]));
        e.data = encodeRecord(r->values);
        out->push_back(std::move(e));
    }
    return true;
}

// Makes one key per row, rejects any key longer than kMaxPayload, and sorts with std::string's
// operator<. That comparison orders bytes as unsigned char, with a shorter prefix first, which
// matches the cursor's memcmp order. Index entries carry no data.
bool DatabaseBuilder::Impl::buildIndexEntries(const IndexData& ix, std::vector<TreeEntry>* out,
                                              std::string* err) const {
    const TableData& t = tables[ix.table];
    struct Keyed {
        std::string key;
        bool hasNull;
        int32_t rowid;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(t.rows.size());
    for (const Row& r : t.rows) {
        Keyed k{std::string(), false, r.rowid};
        k.key = indexKeyOf(t.def, ix.columns, r.rowid, r.values, &k.hasNull);
        if (k.key.size() > kMaxPayload) {
            *err = "index " + ix.name + ": key of rowid " + std::to_string(r.rowid) + " is too large";
            return false;
        }
        keyed.push_back(std::move(k));
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    // Only neighbours in sorted order are compared, and the first repeat found ends the build with
    // an error naming both rowids.
    if (ix.unique) {
        for (size_t i = 1; i < keyed.size(); i++) {
            const Keyed& a = keyed[i - 1];
            const Keyed& b = keyed[i];
            if (!repeatsUnique(a.key, a.hasNull, b.key, b.hasNull)) continue;
            *err = uniqueMessage(ix, a.rowid, b.rowid);
            return false;
        }
    }
    out->clear();
    out->reserve(keyed.size());
    for (Keyed& k : keyed) out->push_back(TreeEntry{std::move(k.key), std::string()});
    return true;
}

// A null on either side never counts as a repeat. Keys of different lengths cannot have equal
// fields, because both end in the same 4-byte rowid suffix. Otherwise everything except that
// suffix is compared.
bool DatabaseBuilder::Impl::repeatsUnique(const std::string& a, bool aNull, const std::string& b,
                                          bool bNull) {
    if (aNull || bNull || a.size() != b.size()) return false;
    return a.compare(0, a.size() - 4, b, 0, b.size() - 4) == 0;
}

std::string DatabaseBuilder::Impl::uniqueMessage(const IndexData& ix, int32_t rowidA, int32_t rowidB) const {
    std::string cols = columnList(ix);
    // The message reads, for example, "column (x) is not unique in table t (rowids 3 and 8)",
    // switching to the plural form for multi-column indices; the exact column text comes from
    // columnList.
    return (ix.columns.size() > 1 ? "columns " + cols + " are" : "column " + cols + " is") +
           " not unique in table " + tables[ix.table].def.name + " (rowids " + std::to_string(rowidA) +
           " and " + std::to_string(rowidB) + ")";
}

// Makes the sqlite_master row for master slot i: it is keyed by rowid i+1, so objects are numbered
// from 1 in declaration order. The row holds the type, name, owning table, root page and sql.
TreeEntry DatabaseBuilder::Impl::masterEntry(size_t i, uint32_t root) const {
    const MasterObject& obj = master[i];
    RowValues rec(5);
    if (obj.kind == MasterObject::Text) {
        const TextObject& t = texts[obj.position];
        rec = {t.type, t.name, t.table, std::string("0"), t.sql};
    } else if (obj.kind == MasterObject::Table) {
        const TableData& t = tables[obj.position];
        rec = {std::string("table"), t.def.name, t.def.name, std::to_string(root), t.sql};
    } else {
        const IndexData& ix = indices[obj.position];
        rec = {std::string("index"), ix.name, tables[ix.table].def.name, std::to_string(root),
               ix.automatic ? std::optional<std::string>() : std::optional<std::string>(ix.sql)};
    }
    TreeEntry m;
    m.key.resize(4);
    encodeRowidKey(int32_t(i + 1), reinterpret_cast<uint8_t*>(&m.key[0]));
    m.data = encodeRecord(rec);
    return m;
}

// Zeroes the whole page, then writes the header string, the magic number, an empty free list, a
// schema cookie equal to the number of master objects, and file format 4.
void DatabaseBuilder::Impl::headerPage(const ByteOrder& bo, uint8_t* p1) const {
    std::memset(p1, 0, kPageSize);
    std::memcpy(p1, kHeaderString, sizeof kHeaderString);
    bo.put32(p1 + kOffMagic, kMagic);
    bo.put32(p1 + kOffFreeList, 0);
    bo.put32(p1 + kOffFreeCount, 0);
    // Each CREATE moves the library's cookie forward; any fixed value keeps builds repeatable.
    bo.put32(p1 + kOffSchemaCookie, uint32_t(master.size()));
    bo.put32(p1 + kOffFileFormat, 4);
}

// Page 1, page 2 and then one root for each table and index are allocated before any tree is
// written, so the roots are consecutive in declaration order. writeTree then appends each tree's
// remaining pages. If an index build fails, *out is left unchanged.
bool DatabaseBuilder::Impl::assemble(std::string* out, std::string* err) const {
    PageImage image{ByteOrder{}};
    image.allocate();  // page 1: the header
    image.allocate();  // page 2: sqlite_master
    std::vector<uint32_t> roots;
    for (const MasterObject& obj : master)
        roots.push_back(obj.kind == MasterObject::Text ? 0 : image.allocate());

    std::vector<TreeEntry> entries;
    std::vector<TreeEntry> masterEntries;
    for (size_t i = 0; i < master.size(); i++) {
        const MasterObject& obj = master[i];
        if (obj.kind == MasterObject::Table) {
            buildTableEntries(tables[obj.position], &entries);
        } else if (obj.kind == MasterObject::Index) {
            if (!buildIndexEntries(indices[obj.position], &entries, err)) return false;
        }
        // For a text object, entries still holds the previous object's entries, but a root of 0
        // means no tree is written from them.
        if (roots[i] != 0) writeTree(image, entries, roots[i]);
        masterEntries.push_back(masterEntry(i, roots[i]));
    }
    writeTree(image, masterEntries, kMasterRoot);
    // The header is filled in last, once every page has been allocated and every tree written.
    headerPage(image.order(), image.page(1));
    *out = image.takeBytes();
    return true;
}

// Produces the same bytes that write would store, without touching the disk.
bool DatabaseBuilder::image(std::string* out, std::string* err) const {
    if (impl_->refusedWhileWriting(err)) return false;
    return impl_->assemble(out, err);
}

// The whole file is assembled in memory first, so a failed build creates no file. The bytes go to
// a free name beside the target and are then renamed over it, so the target is only ever replaced
// by a complete file.
bool DatabaseBuilder::write(const std::string& path, std::string* err) const {
    if (impl_->refusedWhileWriting(err)) return false;
    std::string bytes;
    if (!impl_->assemble(&bytes, err)) return false;

    const fs::path target = fs::u8path(path);
    fs::path temp;
    if (!freeNameBeside(target, ".building", &temp, err)) return false;
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        if (!f) {
            *err = "cannot create " + temp.u8string();
            return false;
        }
        f.write(bytes.data(), std::streamsize(bytes.size()));
        f.close();
        if (!f) {
            std::error_code ec;
            fs::remove(temp, ec);
            *err = "cannot write " + temp.u8string();
            return false;
        }
    }
    return moveInto(temp, target, path, err);
}

// Tries the target name plus the suffix, then the suffix followed by 1 up to 100, for example
// "db.building" and then "db.building1", which is 101 names in all. It takes the first name for
// which fs::exists reports false.
bool freeNameBeside(const fs::path& target, const std::string& suffix, fs::path* out, std::string* err) {
    std::error_code ec;
    for (int n = 0; n <= 100; n++) {
        *out = target;
        *out += suffix + (n ? std::to_string(n) : std::string());
        if (!fs::exists(*out, ec)) return true;
    }
    *err = "cannot choose a temporary file name beside " + target.u8string();
    return false;
}

// std::filesystem::rename replaces an existing target file. If the rename fails, the temporary
// file is removed and the message uses the path as the caller gave it.
bool moveInto(const fs::path& temp, const fs::path& target, const std::string& path, std::string* err) {
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        *err = "cannot rename the new database to " + path;
        return false;
    }
    return true;
}

}  // namespace sqlite2
