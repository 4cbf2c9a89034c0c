// CREATE TABLE and CREATE INDEX texts as real files store them, and what the reader must take
// from each: column names, recorded type strings, classes, the rowid alias and automatic indices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlite2/sql/schema.h"

namespace {

// Expected column: name, recorded type, numeric class.
struct Col {
    // Each column names the column exactly as parseCreateTable must return it, with quotes,
    // brackets and apostrophes taken off: 'x y' gives x y.
    std::string name;
    // The type as recorded, which the cases show is not the text as written: "UNSIGNED BIG INT"
    // keeps only UNSIGNED, while "DOUBLE PRECISION(10)" and "varchar ( 10 )" lose their spaces up
    // to and through the parentheses.
    std::string type;
    // True for a numeric column, false for a text one; an empty type counts as numeric, and a
    // COLLATE clause overrides the type, so "INTEGER COLLATE TEXT" gives false and "CHAR(3)
    // COLLATE NUMERIC" gives true.
    bool numeric;
};

struct TableCase {
    std::string sql;
    std::string table;
    std::vector<Col> columns;
    // The position of the rowid alias, or -1 when there is none; the cases only give an alias when
    // the recorded type is INTEGER in any case, so "INTEGER(5) PRIMARY KEY" and "UNSIGNED BIG INT
    // primary key" give -1.
    int ipk;
    // Column positions for each automatic index, in the order they are declared and with columns
    // in their written order; for table q these are {0} for the primary key, {1} for the UNIQUE on
    // b, and {1, 0} for UNIQUE(b, a).
    std::vector<std::vector<int>> autoIndices;
};

TEST(Schema, ParsesCreateTableTexts) {
    const TableCase cases[] = {
        {"CREATE TABLE element_info(eid INTEGER PRIMARY KEY, type INTEGER, name TEXT)",
         "element_info",
         {{"eid", "INTEGER", true}, {"type", "INTEGER", true}, {"name", "TEXT", false}},
         0,
         {}},
        {"CREATE TABLE 'Odd Name'(\"first col\" varchar(20), [second] INT UNIQUE, third CLOB, "
         "PRIMARY KEY(\"first col\", third))",
         "Odd Name",
         {{"first col", "varchar(20)", false}, {"second", "INT", true}, {"third", "CLOB", false}},
         -1,
         {{1}, {0, 2}}},
        {"create table t(a UNSIGNED BIG INT primary key, b DOUBLE PRECISION, c 'my text', "
         "d varchar ( 10 ), e DOUBLE PRECISION(10), f NATIONAL VARCHAR, g LONG TEXT)",
         "t",
         {{"a", "UNSIGNED", true},
          {"b", "DOUBLE", true},
          {"c", "'mytext'", false},
          {"d", "varchar(10)", false},
          {"e", "DOUBLEPRECISION(10)", true},
          {"f", "NATIONAL", true},
          {"g", "LONG", true}},
         -1,
         {{0}}},
        {"CREATE TABLE x(id integer NOT NULL CONSTRAINT pk PRIMARY KEY DESC ON CONFLICT ABORT, "
         "n INTEGER COLLATE TEXT, s CHAR(3) COLLATE NUMERIC DEFAULT -1, "
         "r REFERENCES other(a) ON DELETE CASCADE MATCH full DEFERRABLE INITIALLY DEFERRED, "
         "k CHECK(k > (0)) DEFAULT 'z', key, desc)",
         "x",
         {{"id", "integer", true},
          {"n", "INTEGER", false},
          {"s", "CHAR(3)", true},
          {"r", "", true},
          {"k", "", true},
          {"key", "", true},
          {"desc", "", true}},
         0,
         {}},
        {"CREATE TABLE p(a INTEGER, b, PRIMARY KEY(a))",
         "p",
         {{"a", "INTEGER", true}, {"b", "", true}},
         0,
         {}},
        {"CREATE TABLE q(a INTEGER(5) PRIMARY KEY, b TEXT /* note */ UNIQUE, -- more\n"
         " CONSTRAINT u UNIQUE (b, a) CHECK (a > 0) FOREIGN KEY (b) REFERENCES t)",
         "q",
         {{"a", "INTEGER(5)", true}, {"b", "TEXT", false}},
         -1,
         {{0}, {1}, {1, 0}}},
        {"CREATE TABLE big(id INTEGER, name TEXT, grp INTEGER, tag TEXT, note)",
         "big",
         {{"id", "INTEGER", true},
          {"name", "TEXT", false},
          {"grp", "INTEGER", true},
          {"tag", "TEXT", false},
          {"note", "", true}},
         -1,
         {}},
        {"CREATE TABLE c(a,'x y','a+b')",
         "c",
         {{"a", "", true}, {"x y", "", true}, {"a+b", "", true}},
         -1,
         {}},
    };
    // SCOPED_TRACE names the failing text; the ASSERTs on the column and index counts stop a case
    // before the loops index past a shorter result.
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.sql);
        sqlite2::TableDef t;
        std::string err;
        ASSERT_TRUE(sqlite2::parseCreateTable(c.sql, &t, &err)) << err;
        EXPECT_EQ(t.name, c.table);
        ASSERT_EQ(t.columns.size(), c.columns.size());
        for (size_t i = 0; i < c.columns.size(); i++) {
            EXPECT_EQ(t.columns[i].name, c.columns[i].name);
            EXPECT_EQ(t.columns[i].type, c.columns[i].type);
            EXPECT_EQ(t.columns[i].numeric, c.columns[i].numeric) << t.columns[i].name;
        }
        EXPECT_EQ(t.ipkColumn, c.ipk);
        ASSERT_EQ(t.autoIndices.size(), c.autoIndices.size());
        for (size_t i = 0; i < c.autoIndices.size(); i++) {
            EXPECT_EQ(t.autoIndices[i].columns, c.autoIndices[i]);
        }
    }
}

// A column's own UNIQUE and a table-level UNIQUE on the same column give two separate automatic
// indices, and the ON CONFLICT REPLACE flag is kept for each index on its own.
TEST(Schema, RemembersOnConflictReplaceOfAutomaticIndices) {
    sqlite2::TableDef t;
    std::string err;
    ASSERT_TRUE(
        sqlite2::parseCreateTable("CREATE TABLE t(a UNIQUE, UNIQUE(a) ON CONFLICT REPLACE)", &t, &err))
        << err;
    ASSERT_EQ(t.autoIndices.size(), 2u);
    EXPECT_FALSE(t.autoIndices[0].onConflictReplace);
    EXPECT_TRUE(t.autoIndices[1].onConflictReplace);
}

// Each text here must be refused with a non-empty message, not crash; the list includes a PRIMARY
// KEY naming an absent column, a type size that is no number, trailing words, and a CREATE INDEX
// text.
TEST(Schema, RejectsBrokenTablesWithoutCrashing) {
    const char* cases[] = {"",
                           "CREATE",
                           "CREATE TABLE",
                           "CREATE TABLE t",
                           "CREATE TABLE t(",
                           "CREATE TABLE t()",
                           "CREATE TABLE t(a",
                           "CREATE TABLE t(a CHECK((a)",
                           "CREATE TABLE t(a, PRIMARY KEY(b))",
                           "CREATE TABLE t(a varchar(x))",
                           "CREATE INDEX i ON t(a)",
                           "CREATE TABLE t(a) junk"};
    for (const char* sql : cases) {
        sqlite2::TableDef t;
        std::string err;
        EXPECT_FALSE(sqlite2::parseCreateTable(sql, &t, &err)) << sql;
        EXPECT_FALSE(err.empty()) << sql;
    }
}

// Quoting is removed from the names, DESC and asc are dropped from the columns, and a trailing ON
// CONFLICT clause is accepted and leaves unique false.
TEST(Schema, ParsesCreateIndexTexts) {
    const struct {
        const char* sql;
        const char* name;
        const char* table;
        std::vector<std::string> columns;
        bool unique;
    } cases[] = {
        {"CREATE INDEX folder_fid ON folder(fid)", "folder_fid", "folder", {"fid"}, false},
        {"create unique index \"i x\" on [my t] ( a DESC, 'b' asc )", "i x", "my t", {"a", "b"}, true},
        {"CREATE INDEX big_tag_grp ON big(tag, grp) ON CONFLICT REPLACE",
         "big_tag_grp",
         "big",
         {"tag", "grp"},
         false},
    };
    for (const auto& c : cases) {
        sqlite2::IndexDef idx;
        std::string err;
        ASSERT_TRUE(sqlite2::parseCreateIndex(c.sql, &idx, &err)) << c.sql << ": " << err;
        EXPECT_EQ(idx.name, c.name);
        EXPECT_EQ(idx.table, c.table);
        EXPECT_EQ(idx.columns, c.columns);
        EXPECT_EQ(idx.unique, c.unique);
    }
    sqlite2::IndexDef idx;
    std::string err;
    // An empty column list and an unclosed one are both refused.
    EXPECT_FALSE(sqlite2::parseCreateIndex("CREATE INDEX i ON t()", &idx, &err));
    EXPECT_FALSE(sqlite2::parseCreateIndex("CREATE INDEX i ON t(a", &idx, &err));
}

// These cases show text for type names containing CHAR, CLOB, TEXT or BLOB in any case (even
// "Texture"); STRING and DATE stay non-text.
TEST(Schema, ClassifiesTypeNames) {
    const struct {
        const char* type;
        bool text;
    } cases[] = {{"VARCHAR(10)", true}, {"NCHAR(5)", true}, {"clob", true}, {"Texture", true},
                 {"blob", true},        {"INT", false},     {"", false},    {"NUMERIC", false},
                 {"STRING", false},     {"DATE", false}};
    for (const auto& c : cases) EXPECT_EQ(sqlite2::isTextTypeName(c.type), c.text) << c.type;
    // The automatic index name wraps the table name and the index's number in parentheses.
    EXPECT_EQ(sqlite2::autoIndexName("uniq", 1), "(uniq autoindex 1)");
}

}  // namespace
