/*
** The inside of the database builder, shared by its two ways of writing: builder.cpp (declarations,
** rows kept in memory, the file laid out in one go) and stream_write.cpp (the file written as the
** rows come). Used only by the builder.
*/
#ifndef QUORVANE_SQLITE2_BUILDER_BUILDER_IMPL_H
#define QUORVANE_SQLITE2_BUILDER_BUILDER_IMPL_H

#ifndef QUORVANE_LAYER_SQLITE2_BUILDER
#error "builder_impl.h is inside the engine: only code that links sqlite2_builder may include it"
#endif

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "builder.h"
#include "tokenize.h"
#include "tree_layout.h"

namespace sqlite2 {

struct Row {
    int32_t rowid;
    RowValues values;
};

// A table of the new file with the rows added so far.
struct TableData {
    std::string sql;                     // the CREATE TABLE text stored in sqlite_master
    TableDef def;                        // as parsed from sql
    std::vector<Row> rows;               // in the order added; empty while writing as rows come
    uint64_t rowCount = 0;               // rows added
    std::unordered_set<int32_t> rowids;  // of rows, to refuse a rowid used twice
    int32_t maxRowid = 0;                // largest of rowids; meaningless while rows is empty
};

// An index of the new file: an explicit one from CREATE INDEX or an automatic one of a table.
struct IndexData {
    std::string name;
    std::string sql;  // empty for an automatic index, whose sql is NULL
    bool automatic = false;
    size_t table = 0;          // position in Impl::tables
    std::vector<int> columns;  // column positions in the table
    bool unique = false;
};

// A view or trigger: a row of sqlite_master without a tree.
struct TextObject {
    std::string type, name, table, sql;
};

// One row of sqlite_master, in declaration order.
struct MasterObject {
    enum Kind { Table, Index, Text } kind;
    size_t position;  // in Impl::tables, Impl::indices or Impl::texts
};

// The name beside target (same folder, so that a rename stays within one file system) made of
// target and suffix, with a number added when a file of that name exists.
bool freeNameBeside(const std::filesystem::path& target, const std::string& suffix,
                    std::filesystem::path* out, std::string* err);
// Moves the finished temp over target (path is target's UTF-8 name, for the message); the temp is
// removed when that fails.
bool moveInto(const std::filesystem::path& temp, const std::filesystem::path& target, const std::string& path,
              std::string* err);

struct DatabaseBuilder::Impl {
    std::vector<TableData> tables;
    std::vector<IndexData> indices;
    std::vector<TextObject> texts;
    std::vector<MasterObject> master;

    int tableNumber(const std::string& name) const {
        for (size_t i = 0; i < tables.size(); i++)
            if (equalsNoCase(tables[i].def.name, name)) return int(i);
        return -1;
    }
    bool indexExists(const std::string& name) const {
        for (const IndexData& ix : indices)
            if (equalsNoCase(ix.name, name)) return true;
        return false;
    }
    // The library keeps names starting with "sqlite_" for itself.
    static bool reservedName(const std::string& name) {
        return name.size() >= 7 && equalsNoCase(name.substr(0, 7), "sqlite_");
    }

    std::string columnList(const IndexData& ix) const {
        const TableDef& def = tables[ix.table].def;
        std::string s;
        for (size_t i = 0; i < ix.columns.size(); i++) {
            if (i) s += ", ";
            s += def.columns[size_t(ix.columns[i])].name;
        }
        return s;
    }

    bool buildTableEntries(const TableData& t, std::vector<TreeEntry>* out) const;
    bool buildIndexEntries(const IndexData& ix, std::vector<TreeEntry>* out, std::string* err) const;
    bool assemble(std::string* out, std::string* err) const;

    // Two index keys next to each other in key order that break a UNIQUE index: equal column
    // fields with different rowids. NULLs never do.
    static bool repeatsUnique(const std::string& a, bool aNull, const std::string& b, bool bNull);
    std::string uniqueMessage(const IndexData& ix, int32_t rowidA, int32_t rowidB) const;
    // The row of sqlite_master for master[i], whose tree has its root on root (0: none).
    TreeEntry masterEntry(size_t i, uint32_t root) const;
    // Page 1 of the file: the header.
    void headerPage(const ByteOrder& order, uint8_t* page) const;

    // Writing as the rows come (stream_write.cpp); null otherwise.
    struct Stream;
    std::unique_ptr<Stream> stream;
    bool streamRow(size_t table, int32_t rowid, const RowValues& values, std::string* err);
    void advance(size_t until, int openTable);
    // Declarations come before the rows; a file being written has its schema fixed.
    bool refusedWhileWriting(std::string* err) const;
    Impl();
    ~Impl();
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_BUILDER_BUILDER_IMPL_H
