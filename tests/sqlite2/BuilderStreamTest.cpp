// The builder writing a file as the rows come (beginWrite / addRow / endWrite): the file must be
// the one write() makes from the same rows, byte for byte, pass the structural check, and leave
// nothing but itself in its folder; what it refuses must leave no file at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BuilderFileCheck.h"
#include "sqlite2/builder/builder.h"
#include "support/TestSupport.h"

namespace {

using buildercheck::checkDatabaseFile;
using buildercheck::describe;
using testsupport::TempDir;

struct Row {
    std::string table;
    int32_t rowid;
    sqlite2::RowValues values;
};

// A file to make: its objects in declaration order ("CREATE ..." for tables and indices,
// "view NAME ON TABLE AS ..." texts for views and triggers), and its rows in the order the
// streaming path takes them: table by table in declaration order, rising rowids.
struct Content {
    std::vector<std::string> objects;
    std::vector<Row> rows;
};

bool declare(sqlite2::DatabaseBuilder* b, const Content& c, std::string* err) {
    for (const std::string& sql : c.objects) {
        bool ok;
        if (sql.rfind("CREATE TABLE", 0) == 0) ok = b->addTable(sql, err);
        else if (sql.rfind("CREATE INDEX", 0) == 0 || sql.rfind("CREATE UNIQUE INDEX", 0) == 0)
            ok = b->addIndex(sql, err);
        else
            ok = b->addSchemaText(sql.substr(0, sql.find(' ')), "v_" + std::to_string(sql.size()), "a", sql,
                                  err);
        if (!ok) return false;
    }
    return true;
}

// The file write() makes, as bytes ("" with a test failure when it refuses).
std::string inOneGo(const TempDir& dir, const Content& c) {
    sqlite2::DatabaseBuilder b;
    std::string err;
    EXPECT_TRUE(declare(&b, c, &err)) << err;
    // write() takes the rows in any order: give them backwards, to show the order does not matter.
    for (auto r = c.rows.rbegin(); r != c.rows.rend(); ++r)
        EXPECT_TRUE(b.addRow(r->table, r->rowid, r->values, &err)) << err;
    EXPECT_TRUE(b.write(dir.file("whole.db"), &err)) << err;
    std::string bytes = testsupport::readFile(dir.file("whole.db"));
    std::filesystem::remove(dir.file("whole.db"));
    return bytes;
}

Content oneColumn(int rows) {
    Content c{{"CREATE TABLE a(x)"}, {}};
    for (int i = 1; i <= rows; i++) c.rows.push_back({"a", i, {std::string("1")}});
    return c;
}

Content boundaryPayloads() {
    // Around the 236-byte local payload, the offset widths, and one overflow page filled exactly.
    Content c{{"CREATE TABLE a(body TEXT)", "CREATE INDEX a_body ON a(body)"}, {}};
    int32_t rowid = 1;
    for (size_t n :
         {0, 1, 228, 229, 230, 231, 252, 253, 254, 1244, 1245, 1246, 2265, 2266, 65530, 65531, 200000})
        c.rows.push_back({"a", rowid++, {std::string(n, 'x')}});
    return c;
}

Content deepTrees() {
    // Overflowing rows fit four to a page: deep table and index trees, rowids negative and positive.
    Content c{{"CREATE TABLE a(id INTEGER PRIMARY KEY, body TEXT, n)", "CREATE INDEX a_body ON a(body)",
               "CREATE INDEX a_n ON a(n)"},
              {}};
    for (int i = 0; i < 700; i++) {
        std::string body = std::to_string(i % 97) + std::string(300 + size_t(i % 50), 'y');
        c.rows.push_back({"a", i * 3 - 1000, {std::nullopt, body, std::to_string((i * 7919) % 1000)}});
    }
    return c;
}

Content manyObjects() {
    // Indices declared after a later table, automatic indices, NULL keys in a UNIQUE index,
    // views and triggers between the trees, a table without rows and its index.
    Content c{{"CREATE TABLE a(x, y)", "CREATE TABLE b(p UNIQUE, q, PRIMARY KEY(q, p))",
               "view CREATE VIEW va AS SELECT x FROM a", "CREATE INDEX a_y ON a(y)", "CREATE TABLE e(z)",
               "trigger CREATE TRIGGER ta AFTER INSERT ON a BEGIN SELECT 1; END", "CREATE INDEX e_z ON e(z)",
               "CREATE UNIQUE INDEX b_q ON b(q)"},
              {}};
    for (int i = 1; i <= 300; i++) {
        c.rows.push_back({"a",
                          i,
                          {std::to_string(i % 7),
                           i % 5 ? std::optional<std::string>(std::to_string(i % 11)) : std::nullopt}});
    }
    for (int i = 1; i <= 300; i++) {
        c.rows.push_back({"b",
                          i * 2,
                          {i % 3 ? std::optional<std::string>("p" + std::to_string(i)) : std::nullopt,
                           "q" + std::to_string(i)}});
    }
    return c;
}

Content keysInSeveralRuns() {
    // More index key bytes than are sorted in memory at once, in an order far from the rowids'.
    Content c{{"CREATE TABLE a(id INTEGER PRIMARY KEY, body TEXT)", "CREATE INDEX a_body ON a(body)"}, {}};
    for (int i = 1; i <= 40000; i++) {
        std::string body = std::to_string((int64_t(i) * 7919) % 40009) + std::string(400, 'k');
        c.rows.push_back({"a", i, {std::nullopt, body}});
    }
    return c;
}

struct Case {
    const char* name;
    std::function<Content()> content;
};

TEST(BuilderStream, WritesTheFileWriteMakesByteForByte) {
    const Case cases[] = {
        {"no rows at all",
         [] {
             return Content{{"CREATE TABLE a(x INTEGER PRIMARY KEY, y UNIQUE)"}, {}};
         }},
        {"62 rows", [] { return oneColumn(62); }},
        {"63 rows", [] { return oneColumn(63); }},
        {"64 rows", [] { return oneColumn(64); }},
        {"65 rows", [] { return oneColumn(65); }},
        {"127 rows", [] { return oneColumn(127); }},
        {"128 rows", [] { return oneColumn(128); }},
        {"4095 rows", [] { return oneColumn(4095); }},
        {"4096 rows", [] { return oneColumn(4096); }},
        {"4097 rows", [] { return oneColumn(4097); }},
        {"payloads around every boundary", boundaryPayloads},
        {"deep trees", deepTrees},
        {"many kinds of objects", manyObjects},
        {"index keys sorted in several runs", keysInSeveralRuns},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Content c = k.content();
        TempDir dir;
        std::string whole = inOneGo(dir, c);
        sqlite2::DatabaseBuilder b;
        std::string err;
        ASSERT_TRUE(declare(&b, c, &err)) << err;
        ASSERT_TRUE(b.beginWrite(dir.file("stream.db"), &err)) << err;
        for (const Row& r : c.rows) ASSERT_TRUE(b.addRow(r.table, r.rowid, r.values, &err)) << err;
        ASSERT_TRUE(b.endWrite(&err)) << err;
        EXPECT_EQ(dir.entryCount(), 1u);
        std::string streamed = testsupport::readFile(dir.file("stream.db"));
        EXPECT_EQ(streamed.size(), whole.size());
        EXPECT_TRUE(streamed == whole);
        auto report = checkDatabaseFile(dir.file("stream.db"));
        EXPECT_TRUE(report.problems.empty()) << describe(report);
    }
}

TEST(BuilderStream, RefusesRowsOutOfOrderAndLateDeclarations) {
    TempDir dir;
    sqlite2::DatabaseBuilder b;
    std::string err;
    ASSERT_TRUE(b.addTable("CREATE TABLE a(x)", &err));
    ASSERT_TRUE(b.addTable("CREATE TABLE b(y)", &err));
    ASSERT_TRUE(b.beginWrite(dir.file("out.db"), &err)) << err;
    EXPECT_FALSE(b.addTable("CREATE TABLE c(z)", &err));
    EXPECT_FALSE(b.addIndex("CREATE INDEX a_x ON a(x)", &err));
    std::string image;
    EXPECT_FALSE(b.image(&image, &err));
    EXPECT_FALSE(b.write(dir.file("other.db"), &err));

    ASSERT_TRUE(b.addRow("a", 5, {std::string("1")}, &err)) << err;
    EXPECT_FALSE(b.addRow("a", 5, {std::string("2")}, &err));
    EXPECT_EQ(err, "PRIMARY KEY must be unique: rowid 5 is already used in table a");
    EXPECT_FALSE(b.addRow("a", 4, {std::string("2")}, &err));
    EXPECT_EQ(err, "the rows of table a do not come in rising rowid order (4 after 5)");
    ASSERT_TRUE(b.addRow("b", 1, {std::string("3")}, &err)) << err;
    EXPECT_FALSE(b.addRow("a", 6, {std::string("4")}, &err));
    EXPECT_EQ(err, "the rows of table a come after those of a later table");
    int32_t next = 0;
    ASSERT_TRUE(b.nextRowid("a", &next));
    EXPECT_EQ(next, 6);
    ASSERT_TRUE(b.endWrite(&err)) << err;
    EXPECT_EQ(dir.entryCount(), 1u);
    auto report = checkDatabaseFile(dir.file("out.db"));
    EXPECT_TRUE(report.problems.empty()) << describe(report);
    EXPECT_EQ(report.tree("a")->entries, 1u);
    EXPECT_EQ(report.tree("b")->entries, 1u);
}

TEST(BuilderStream, AFileThatCannotBeFinishedLeavesNothing) {
    // A UNIQUE repeat is found once the index is sorted: the same message as write() gives, and
    // neither the file nor any temporary file stays.
    Content c{{"CREATE TABLE a(x, y UNIQUE)", "CREATE INDEX a_x ON a(x)"}, {}};
    for (int i = 1; i <= 2000; i++) c.rows.push_back({"a", i, {std::to_string(i), std::to_string(i % 1999)}});
    TempDir dir;
    std::string whole, streamed;
    {
        sqlite2::DatabaseBuilder b;
        ASSERT_TRUE(declare(&b, c, &whole));
        for (const Row& r : c.rows) ASSERT_TRUE(b.addRow(r.table, r.rowid, r.values, &whole));
        EXPECT_FALSE(b.write(dir.file("whole.db"), &whole));
    }
    {
        sqlite2::DatabaseBuilder b;
        ASSERT_TRUE(declare(&b, c, &streamed));
        ASSERT_TRUE(b.beginWrite(dir.file("stream.db"), &streamed)) << streamed;
        for (const Row& r : c.rows) ASSERT_TRUE(b.addRow(r.table, r.rowid, r.values, &streamed)) << streamed;
        EXPECT_FALSE(b.endWrite(&streamed));
    }
    EXPECT_EQ(streamed, "column y is not unique in table a (rowids 1 and 2000)");
    EXPECT_EQ(streamed, whole);
    EXPECT_EQ(dir.entryCount(), 0u);

    // Left unfinished, or begun where no file can be made.
    {
        sqlite2::DatabaseBuilder b;
        ASSERT_TRUE(declare(&b, c, &streamed));
        ASSERT_TRUE(b.beginWrite(dir.file("stream.db"), &streamed)) << streamed;
        for (const Row& r : c.rows) ASSERT_TRUE(b.addRow(r.table, r.rowid, r.values, &streamed)) << streamed;
    }
    EXPECT_EQ(dir.entryCount(), 0u);
    sqlite2::DatabaseBuilder b;
    ASSERT_TRUE(declare(&b, c, &streamed));
    EXPECT_FALSE(b.beginWrite(dir.file("missing/stream.db"), &streamed));
    EXPECT_FALSE(b.endWrite(&streamed));
    EXPECT_EQ(dir.entryCount(), 0u);
}

}  // namespace
