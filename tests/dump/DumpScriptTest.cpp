// The script the dump writes for SQLite 3, loaded whole by every loader its users feed it to
// (the C interface, the sqlite3 shell, Python's executescript): texts of any length and content
// within SQLite 3's default limits, declared types as the CREATE text spells them, views and
// triggers whose names SQLite 3 has as keywords, triggers of one name, names that are not UTF-8,
// and tables wider than SQLite 3 allows.
#ifdef QUORVANE_HAVE_SQLITE3

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dump/DamagedFile.h"
#include "dump/DumpRun.h"
#include "dump/Sqlite3Load.h"
#include "sqlite2/file/format.h"
#include "sqlite2/sqlite.h"
#include "support/TestSupport.h"
#include "tools/common/DumpText.h"
#include "tools/common/Sqlite3Script.h"

namespace {

using testsupport::TempDir;

// Builds the literal through dump::appendQuoted, starting from an empty string, so the INSERTs
// that fill the 2.8 test file spell each text with the same quoting the dump uses.
std::string quotedLiteral(const std::string& value) {
    std::string out;
    dump::appendQuoted(out, value.data(), value.size());
    return out;
}

// Each loader takes the script whole into a new file; check(db, loader) then looks at what it holds.
template <class Check>
void loadEverywhere(const TempDir& dir, const std::string& script, Check check) {
    // Numbers the files so that each loader loads into a file of its own: loaded0.db, loaded1.db
    // and so on.
    int n = 0;
    for (const Loader& loader : sqlite3Loaders()) {
        // Failures raised inside check then name the loader that made the file.
        SCOPED_TRACE(loader.name);
        std::string path = dir.file("loaded" + std::to_string(n++) + ".db");
        // load gives an empty string on success and the error text otherwise; a failing ASSERT
        // returns from loadEverywhere, so the loaders after it are not tried.
        ASSERT_EQ(loader.load(dir, script, path), "");
        // Opens the file the loader just wrote, so check sees what that loader put there and
        // nothing from the others.
        Sqlite3Db db(path);
        check(db);
    }
}

// A times of zero gives an empty string; repeat("a\r", 25) gives the 50 bytes the test below
// counts as pieces.
std::string repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; i++) out += piece;
    return out;
}

// Every control character a text may hold (2.8 texts end at their NUL), over and over.
std::string controlRun(size_t size) {
    // Loops until the text reaches size and adds one byte per pass, so the result is exactly size
    // bytes long.
    std::string out;
    for (size_t i = 0; out.size() < size; i++) {
        // i % 32 runs 0 to 31, so c runs 1 to 32 and never 0, which would end a 2.8 text.
        char c = char(1 + i % 32);
        // Tab and newline are skipped, which leaves 30 bytes per cycle of 32. For example,
        // controlRun(100) is three full cycles (90 bytes) followed by bytes 1 to 8, 11 and 12.
        if (c == '\t' || c == '\n') continue;
        // 32 would be a plain space, so that step gives 0x7f instead.
        out += c == 32 ? '\x7f' : c;
    }
    return out;
}

// Every value goes through the 2.8 file, the SQLite 3 dump and each loader, and must come back
// byte for byte as text, in insertion order.
TEST(Sqlite3Script, TextsOfAnyLengthAndContentLoadWholeInEveryLoader) {
    // Row i of the loaded table is compared with values[i] by rowid, so the order here is the
    // order of the INSERTs.
    const std::vector<std::string> values = {
        repeat("line\r\n", 10000),  // 10,000 line breaks
        controlRun(100 * 1024),     // 100 KB of control characters
        controlRun(100),            // one char() call, full
        controlRun(101),            // two
        controlRun(128),            // more than a function takes arguments
        repeat("a\r", 25),          // 50 pieces: still readable
        repeat("a\r", 26),          // 52
        "\r\nstarts and ends with a break\r\n",
        "\xE6\x97\xA5\xE6\x9C\xAC\x01" + repeat("\xE6\x97\xA5\r\n", 300),
        "\xff\xfe" + repeat("\r\n", 1000),  // not UTF-8 either
        "",
    };
    // Each text is followed by the number 1 in n, so a literal that ran past its own end would
    // break the statement or shift the values.
    std::string script = "CREATE TABLE t(v TEXT, n INTEGER);\n";
    for (const std::string& v : values) script += "INSERT INTO t VALUES(" + quotedLiteral(v) + ", 1);\n";
    TempDir dir;
    // true selects the SQLite 3 dump; buildTestDb returns the path of the 2.8 file made from the
    // script.
    DumpRun run = runDump(testsupport::buildTestDb(dir, script), true);
    EXPECT_EQ(run.status, 0) << run.errorText();
    // Every carriage return in the values must reach the script as something other than a raw
    // byte, as the char(13) pieces checked below show.
    EXPECT_EQ(run.script.find('\r'), std::string::npos);
    // The script stays UTF-8 even though one of the values is not.
    EXPECT_TRUE(dump::isUtf8(run.script.data(), run.script.size()));
    // Short ones stay readable.
    EXPECT_NE(run.script.find("char(13)||'\nstarts and ends with a break'||char(13)||'\n'"),
              std::string::npos);
    // The same check runs once per loader, each time against the file that loader made.
    loadEverywhere(dir, run.script, [&](Sqlite3Db& db) {
        std::vector<Row> rows = db.rows("SELECT v, typeof(v) FROM t ORDER BY rowid");
        ASSERT_EQ(rows.size(), values.size());
        for (size_t i = 0; i < rows.size(); i++) {
            EXPECT_EQ(rows[i][0], values[i]) << "value " << i;
            EXPECT_EQ(rows[i][1], std::string("text")) << "value " << i;
        }
    });
}

// The shell and Python load the fixtures' scripts as the C interface does, every row of every table.
TEST(Sqlite3Script, EveryFixtureLoadsWholeInEveryLoader) {
    // Each fixture is dumped once; its script is loaded through Sqlite3Db::load as the yardstick
    // and then through every loader.
    for (const char* name : {"study_small.db", "format_stress.db", "edge_numbers.db", "folder_tree.db"}) {
        SCOPED_TRACE(name);
        DumpRun run = runDump(testsupport::fixturePath(name), true);
        EXPECT_EQ(run.status, 0) << run.errorText();
        Sqlite3Db reference;
        // An empty string means the reference load succeeded; the loaders are then compared with
        // it rather than with recorded rows.
        ASSERT_EQ(reference.load(run.script), "");
        // The list of tables from the reference must also be the list every loader produces.
        std::vector<std::string> tables = reference.tables();
        TempDir dir;
        loadEverywhere(dir, run.script, [&](Sqlite3Db& db) {
            EXPECT_EQ(db.tables(), tables);
            for (const std::string& table : tables) {
                // The name is put in double quotes, so the query keeps working for a table whose
                // name SQLite 3 reads as a keyword.
                std::string sql = "SELECT rowid, * FROM \"" + table + "\" ORDER BY rowid";
                EXPECT_EQ(db.rows(sql), reference.rows(sql)) << table;
            }
            // Comparing sqlite_master types and names shows that the indices, views and triggers
            // also arrive in every loader, not only the tables.
            EXPECT_EQ(db.rows("SELECT type, name FROM sqlite_master ORDER BY name"),
                      reference.rows("SELECT type, name FROM sqlite_master ORDER BY name"));
        });
    }
}

// One column of the test table: how its type is spelled going in, how SQLite 3 stores it, and what
// the stored value reads back as.
struct TypeCase {
    const char* declared;  // as the 2.8 CREATE text spells it
    const char* written;   // as SQLite 3 then records it
    const char* value;     // a text SQLite 3 gives back the same under this type
    const char* typeOf;    // and what it makes of it
};

// All the cases share one table with columns c0, c1 and so on and one row, so a single dump covers
// every declared type.
TEST(Sqlite3Script, DeclaredTypesAreWrittenWholeAndGiveSqlite3sAffinity) {
    // Runs of blanks and comments fall out of the recorded type; for example, "double  precision"
    // is written as "double precision", and "decimal(10,2)" gains a blank after the comma.
    const TypeCase cases[] = {
        {"long varchar", "long varchar", "12", "text"},
        {"UNSIGNED BIG INT", "UNSIGNED BIG INT", "12", "integer"},
        {"NATIVE CHARACTER(70)", "NATIVE CHARACTER(70)", "12", "text"},
        {"double  precision", "double precision", "1.5", "real"},
        {"long /* a comment */ varchar", "long varchar", "12", "text"},
        {"decimal(10,2)", "decimal(10, 2)", "12", "integer"},
        {"NUMERIC( -5 , +3 )", "NUMERIC(-5, +3)", "12", "integer"},
        {"x 'odd type'", "x 'odd type'", "12", "integer"},
        // A first word in quotes, or a keyword of SQLite 3 among the words: the whole type as one name.
        {"'odd type' text", "odd type text", "12", "text"},
        {"[my type]", "my type", "12", "integer"},
        {"to text", "to text", "12", "text"},
        {"current_date", "current_date", "12", "integer"},
        {"", "", "12", "text"},
    };
    std::string create = "CREATE TABLE t(";
    std::string insert = "INSERT INTO t VALUES(";
    for (size_t i = 0; i < std::size(cases); i++) {
        // Column i is named c plus its index; for i = 0 this appends "c0 long varchar", and later
        // columns are preceded by a comma.
        create += std::string(i ? ", " : "") + "c" + std::to_string(i) + " " + cases[i].declared;
        // Every value goes in quoted, as text; the type alone decides what SQLite 3 turns it into.
        insert += std::string(i ? ", '" : "'") + cases[i].value + "'";
    }
    TempDir dir;
    // The closing parentheses and semicolons complete both statements before the database is
    // built.
    DumpRun run = runDump(testsupport::buildTestDb(dir, create + ");\n" + insert + ");\n"), true);
    EXPECT_EQ(run.status, 0) << run.errorText();
    loadEverywhere(dir, run.script, [&](Sqlite3Db& db) {
        std::vector<Row> info = db.rows("SELECT type FROM pragma_table_info('t') ORDER BY cid");
        // Builds "SELECT typeof(c0), typeof(c1), ..." so that one row holds every column's storage
        // class.
        std::string typeOf = "SELECT ";
        for (size_t i = 0; i < std::size(cases); i++)
            typeOf += (i ? ", typeof(c" : "typeof(c") + std::to_string(i) + ")";
        std::vector<Row> types = db.rows(typeOf + " FROM t");
        ASSERT_EQ(info.size(), std::size(cases));
        // The table has exactly one row, so types[0][i] is the storage class of column i.
        ASSERT_EQ(types.size(), 1u);
        for (size_t i = 0; i < std::size(cases); i++) {
            EXPECT_EQ(info[i][0], std::string(cases[i].written)) << cases[i].declared;
            EXPECT_EQ(types[0][i], std::string(cases[i].typeOf)) << cases[i].declared;
            // Besides the type, the value itself must read back exactly as it was inserted.
            EXPECT_EQ(db.rows("SELECT c" + std::to_string(i) + " FROM t").at(0).at(0),
                      std::string(cases[i].value));
        }
    });
}

// --- Views and triggers ---------------------------------------------------------------------

struct Object {
    // The four fields of an object's sqlite_master row; table is the tbl_name field, which for a
    // view is the view's own name in these tests.
    std::string type, name, table, sql;
};

// The builder makes no views or triggers: each object takes the place of an index made for it
// on a table "slot", whose sqlite_master row is rewritten in place, exactly as long as before
// (the new text padded with blanks after CREATE). Each object's row must fit in about 200 bytes.
std::string buildWithObjects(const TempDir& dir, std::string script, const std::vector<Object>& objects) {
    using Fields = std::vector<std::optional<std::string>>;
    // Holds the names of the indices, one per object, in the order of objects.
    std::vector<std::string> names;
    // The slot table carries every placeholder index, and it stays in the file as a table of its
    // own.
    script += "CREATE TABLE slot(a);\n";
    for (size_t i = 0; i < objects.size(); i++) {
        const Object& o = objects[i];
        // Measures the object's future row; its rootpage is "0" because a view or trigger owns no
        // tree.
        size_t size = sqlite2::encodeRecord(Fields{o.type, o.name, o.table, "0", o.sql}).size();
        // The index's row a little longer than the object's, both within a page (a row longer than
        // 236 bytes would go on in an overflow page).
        names.push_back("slot" + std::to_string(i) + std::string(size / 2, 'x'));
        script += "CREATE INDEX " + names[i] + " ON slot(a);\n";
    }
    // All the objects share one file, named objects.db, so every object's row sits in the same
    // sqlite_master.
    std::string path = testsupport::buildTestDb(dir, script, "objects.db");
    std::vector<std::string> roots;
    // Opens the file through the 2.8 library to learn each index's root page, which is part of the
    // bytes of its row.
    sqlite* db = sqlite_open(path.c_str(), 0, nullptr);
    for (const std::string& name : names) {
        std::vector<std::string> lines =
            querynotation::runStatement(db, "SELECT rootpage FROM sqlite_master WHERE name='" + name + "'");
        // A result line starts with "R: ", so the root page follows those three characters; any
        // other result gives "?", and the row is then not found below.
        roots.push_back(lines.size() == 1 && lines[0].size() > 3 ? lines[0].substr(3) : "?");
    }
    sqlite_close(db);
    std::string file = testsupport::readFile(path);
    for (size_t i = 0; i < objects.size(); i++) {
        const Object& o = objects[i];
        // Rebuilds the index's row exactly as it is stored, so that it can be found byte for byte
        // in the file.
        std::string old = sqlite2::encodeRecord(
            Fields{"index", names[i], "slot", roots[i], "CREATE INDEX " + names[i] + " ON slot(a)"});
        std::string sql = o.sql, made;
        // Pads the object's text until its encoded row is at least as long as the index's row; if
        // one step jumps past that length, the sizes differ and the row is left alone.
        while ((made = sqlite2::encodeRecord(Fields{o.type, o.name, o.table, "0", sql})).size() <
               old.size()) {
            // Position 6 falls just after "CREATE", where an extra blank changes nothing in the
            // statement's meaning.
            sql.insert(6, " ");
        }
        EXPECT_LE(old.size(), 236u) << o.sql;
        // Finds the first place in the raw file where the old row's bytes appear.
        size_t at = file.find(old);
        EXPECT_EQ(made.size(), old.size()) << o.sql;
        EXPECT_NE(at, std::string::npos) << o.name;
        // Replaces the row only when it is the same size and was found, so no other byte of the
        // page moves.
        if (made.size() == old.size() && at != std::string::npos) file.replace(at, old.size(), made);
    }
    // The indices' pages belong to no object now: on the free list, as the library leaves them.
    std::vector<uint32_t> freed;
    // Only roots that start with a digit become page numbers; a "?" from a failed lookup is
    // skipped.
    for (const std::string& root : roots) {
        if (!root.empty() && std::isdigit(static_cast<unsigned char>(root[0])))
            freed.push_back(uint32_t(std::stoul(root)));
    }
    // Puts the pages of the indices on the free list, since after the rewrite no object points at
    // them.
    damagedfile::freePages(file, freed);
    // The rewritten bytes replace the file that the dump will then read.
    EXPECT_TRUE(testsupport::writeFile(path, file));
    return path;
}

// The 2.8 names here are SQLite 3 keywords, which the SQLite 3 dump must write quoted inside view
// and trigger texts.
TEST(Sqlite3Script, NamesThatSqlite3HasAsKeywordsAreQuotedInViewsAndTriggers) {
    TempDir dir;
    const std::string path = buildWithObjects(
        dir,
        "CREATE TABLE k(\"to\", \"add\", \"exists\", \"returning\", current_date, current_time, key, raise);\n"
        "INSERT INTO k VALUES('t', 'a', 'e', 'r', 'the date column', 'the time column', 'kk', 'rr');\n"
        "CREATE TABLE log(what, \"to\");\n",
        {
            {"view", "v", "v",
             "CREATE VIEW v AS SELECT to, add AS exists, k.returning, current_date, current_time, key, raise FROM k"},
            {"view", "to", "to", "CREATE VIEW to AS SELECT to FROM k WHERE add = 'a'"},
            {"trigger", "tr", "k",
             "CREATE TRIGGER tr AFTER UPDATE OF to ON k BEGIN INSERT INTO log VALUES('for each statement', "
             "new.to); SELECT RAISE(IGNORE) WHERE 0; END"},
            {"trigger", "st", "k",
             "CREATE TRIGGER st AFTER INSERT ON k FOR /*x*/ EACH\n -- y\n STATEMENT BEGIN SELECT 1; END"},
        });
    // Dumps the file that now holds the two views and the two triggers in place of the placeholder
    // indices.
    DumpRun run = runDump(path, true);
    // The status is 1 because the FOR EACH STATEMENT trigger st is not written.
    EXPECT_EQ(run.status, 1) << run.errorText();
    const std::string errors = run.errorText();
    // One line lists, in the order they appear, the names in v's text that were written in double
    // quotes.
    EXPECT_NE(
        errors.find("view \"v\": names that SQLite 3 reads as keywords written in double quotes: to, add, "
                    "exists, returning, current_date, current_time, raise\n"),
        std::string::npos)
        << errors;
    // The FOR EACH STATEMENT in st is split by a comment and a line break, and it is still
    // recognised.
    EXPECT_NE(errors.find("trigger \"st\": SQLite 3 has no FOR EACH STATEMENT triggers; not written"),
              std::string::npos)
        << errors;
    // tr holds "for each statement" only inside a quoted text in its body, so it must not be
    // refused.
    EXPECT_EQ(errors.find("trigger \"tr\": SQLite 3 has no"), std::string::npos) << errors;
    // The last error line sums up the losses: here only st.
    EXPECT_NE(run.errors.back().find("1 tables or other objects"), std::string::npos) << run.errors.back();
    loadEverywhere(dir, run.script, [&](Sqlite3Db& db) {
        // Every column of v reads back, which shows that each keyword name in the view's text was
        // resolved to k's column.
        EXPECT_EQ(db.rows("SELECT * FROM v"),
                  (std::vector<Row>{{"t", "a", "r", "the date column", "the time column", "kk", "rr"}}));
        // The view named "to" exists under that name and selects the single row whose add value is
        // 'a'.
        EXPECT_EQ(db.rows("SELECT * FROM \"to\""), (std::vector<Row>{{"t"}}));
        // Of the two triggers, only tr reaches SQLite 3.
        EXPECT_EQ(db.rows("SELECT name FROM sqlite_master WHERE type='trigger'"), (std::vector<Row>{{"tr"}}));
    });
    // The trigger works in SQLite 3 as it did: its body's text is a text, not its header's words.
    Sqlite3Db db;
    // Loading into a fresh database and then updating column "to" fires tr.
    ASSERT_EQ(db.load(run.script + "UPDATE k SET \"to\" = 'changed';"), "");
    // The log row keeps the literal text from tr's body and the new value of "to".
    EXPECT_EQ(db.rows("SELECT * FROM log"), (std::vector<Row>{{"for each statement", "changed"}}));
}

// SQLite 3 compares trigger names without regard to case, so Tr, tr and TR clash; the later ones
// get a suffix, and the suffix itself must not clash.
TEST(Sqlite3Script, TriggersOfOneNameInSqlite3AreRenamedAndReported) {
    TempDir dir;
    const std::string path =
        buildWithObjects(dir, "CREATE TABLE t(a);\nCREATE TABLE log(what);\n",
                         {
                             {"trigger", "\"Tr\"", "t",
                              "CREATE TRIGGER \"Tr\" AFTER INSERT ON t BEGIN INSERT INTO log VALUES(1); END"},
                             {"trigger", "tr", "t",
                              "CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO log VALUES(2); END"},
                             {"trigger", "[TR]", "t",
                              "CREATE TRIGGER [TR] AFTER INSERT ON t BEGIN INSERT INTO log VALUES(3); END"},
                             {"trigger", "tr_2", "t",
                              "CREATE TRIGGER tr_2 AFTER INSERT ON t BEGIN INSERT INTO log VALUES(4); END"},
                         });
    // Renaming loses nothing, so the status stays 0.
    DumpRun run = runDump(path, true);
    EXPECT_EQ(run.status, 0) << run.errorText();
    const std::string errors = run.errorText();
    // The second trigger is renamed tr_2 because Tr already holds tr.
    EXPECT_NE(errors.find(
                  "trigger \"tr\": SQLite 3 would already have a trigger of this name; written as \"tr_2\""),
              std::string::npos)
        << errors;
    // TR_2 would clash with the tr_2 just made, so TR is renamed TR_3; the brackets of [TR] do not
    // appear in the report.
    EXPECT_NE(errors.find(
                  "trigger \"TR\": SQLite 3 would already have a trigger of this name; written as \"TR_3\""),
              std::string::npos)
        << errors;
    // The 2.8 tr_2 finds its own name taken by the renamed tr, so it becomes tr_2_2.
    EXPECT_NE(errors.find("trigger \"tr_2\": SQLite 3 would already have a trigger of this name; written as "
                          "\"tr_2_2\""),
              std::string::npos)
        << errors;
    loadEverywhere(dir, run.script, [&](Sqlite3Db& db) {
        // Sorted by bytes, "TR_3" comes before "Tr" because 'R' (0x52) is below 'r' (0x72).
        EXPECT_EQ(db.rows("SELECT name FROM sqlite_master WHERE type='trigger' ORDER BY name"),
                  (std::vector<Row>{{"TR_3"}, {"Tr"}, {"tr_2"}, {"tr_2_2"}}));
    });
    Sqlite3Db db;
    // A single insert fires all four triggers, which shows that every renamed trigger still works.
    ASSERT_EQ(db.load(run.script + "INSERT INTO t VALUES('x');"), "");
    // The log gets one row from each trigger, 1 to 4.
    EXPECT_EQ(db.rows("SELECT what FROM log ORDER BY what"), (std::vector<Row>{{"1"}, {"2"}, {"3"}, {"4"}}));
}

// --- Names that are not UTF-8, and tables too wide ------------------------------------------

TEST(Sqlite3Script, NamesThatAreNotUtf8AreRespelledAlikeEverywhereAndReported) {
    // The table, column, index and view names contain bytes that are not UTF-8; the test expects
    // each such byte to be respelled as \x and two hex digits, the same way wherever the name
    // occurs.
    TempDir dir;
    const std::string path =
        buildWithObjects(dir,
                         "CREATE TABLE 'caf\xE9'(\"n\xFF\" TEXT, plain);\n"
                         "INSERT INTO 'caf\xE9' VALUES('\xE6\x97\xA5', 1);\n"
                         "CREATE INDEX 'i\xE9' ON 'caf\xE9'(\"n\xFF\");\n",
                         {
                             {"view", "v\xE9", "v\xE9",
                              "CREATE VIEW v\xE9 AS SELECT n\xFF, [n\xFF] AS b FROM caf\xE9 /* \xE9 */"},
                             {"view", "lit", "lit", "CREATE VIEW lit AS SELECT 'caf\xE9' FROM slot"},
                         });
    // Dumps the file whose view lit holds a literal that is not UTF-8.
    DumpRun run = runDump(path, true);
    // The status is 1 because lit is not written; its literal cannot be respelled, since that
    // would change a value rather than a name.
    EXPECT_EQ(run.status, 1) << run.errorText();
    // Even with such names in the file, the script stays valid UTF-8.
    EXPECT_TRUE(dump::isUtf8(run.script.data(), run.script.size()));
    const std::string errors = run.errorText();
    // Each report gives the name in its respelled form, the same spelling used in the script.
    for (const char* what :
         {"table \"caf\\xE9\": the name is not UTF-8",
          "table \"caf\\xE9\", column \"n\\xFF\": the name is not UTF-8",
          "index \"i\\xE9\": the name is not UTF-8", "view \"v\\xE9\": names in its text are not UTF-8",
          "view \"lit\": it holds a quoted text that is not UTF-8, which a UTF-8 script cannot "
          "carry; not written"}) {
        EXPECT_NE(errors.find(what), std::string::npos) << what << "\n" << errors;
    }
    // The summary line counts the respelled names.
    EXPECT_NE(run.errors.back().find("4 names not UTF-8 respelled"), std::string::npos) << run.errors.back();
    loadEverywhere(dir, run.script, [&](Sqlite3Db& db) {
        // The respelled names must be the ones SQLite 3 knows, both for the table and for its
        // column.
        EXPECT_EQ(db.rows("SELECT \"n\\xFF\", plain FROM \"caf\\xE9\""),
                  (std::vector<Row>{{"\xE6\x97\xA5", "1"}}));
        // The view's two columns, one named plainly and one in brackets in the 2.8 text, resolve
        // to the same respelled column.
        EXPECT_EQ(db.rows("SELECT * FROM \"v\\xE9\""), (std::vector<Row>{{"\xE6\x97\xA5", "\xE6\x97\xA5"}}));
        // The index keeps its place under the respelled name.
        EXPECT_EQ(db.rows("SELECT name FROM sqlite_master WHERE type='index'"),
                  (std::vector<Row>{{"i\\xE9"}}));
    });
}

// Respelled, two names may become one in SQLite 3: the second object is not written, so that no
// row goes into another table and no statement of the script fails.
TEST(Sqlite3Script, NamesSqlite3WouldReadAsOneAreNotWrittenTwice) {
    // Each 2.8 name here, once respelled, equals another name that is already spelled with a
    // literal backslash, or that differs from it only in case.
    TempDir dir;
    const std::string path =
        buildWithObjects(dir,
                         "CREATE TABLE 'caf\xE9'(a);\nINSERT INTO 'caf\xE9' VALUES('first');\n"
                         "CREATE TABLE 'caf\\xE9'(a);\nINSERT INTO 'caf\\xE9' VALUES('second');\n"
                         "CREATE TABLE two(\"a\xE9\", \"a\\xE9\");\nINSERT INTO two VALUES(1, 2);\n"
                         "CREATE TABLE 'i\\xE9'(a);\nCREATE INDEX 'i\xE9' ON 'caf\xE9'(a);\n",
                         {{"view", "SLOT", "SLOT", "CREATE VIEW SLOT AS SELECT 1"}});
    // The status is 1 because four objects are left out.
    DumpRun run = runDump(path, true);
    EXPECT_EQ(run.status, 1);
    // The table that comes second under a shared spelling is left out with its rows; the column
    // clash removes the whole table two.
    const std::string errors = run.errorText();
    for (
        const char* what :
        {"table \"caf\\xE9\": SQLite 3 would already have a table, index or view of this name; not written, nor its "
         "1 rows",
         "table \"two\": SQLite 3 would read two of its columns as one, \"a\\xE9\"; not written, nor its 1 rows",
         "index \"i\\xE9\": SQLite 3 would already have a table, index or view of this name; not written",
         "view \"SLOT\": SQLite 3 would already have a table, index or view of this name; not written"}) {
        EXPECT_NE(errors.find(what), std::string::npos) << what << "\n" << errors;
    }
    // The summary counts the two tables, the index and the view that were left out.
    EXPECT_NE(run.errors.back().find("4 tables or other objects"), std::string::npos) << run.errors.back();
    loadEverywhere(dir, run.script, [&](Sqlite3Db& db) {
        // What remains is the first caf table, the table spelled i\xE9 and the lower-case slot,
        // whose name SLOT collided.
        EXPECT_EQ(db.tables(), (std::vector<std::string>{"caf\\xE9", "i\\xE9", "slot"}));
        // The surviving caf table holds the first table's row, so no row went into the other
        // table.
        EXPECT_EQ(db.rows("SELECT a FROM \"caf\\xE9\""), (std::vector<Row>{{"first"}}));
    });
}

TEST(Sqlite3Script, ATableWiderThanSqlite3AllowsIsReportedAndTheOthersLoad) {
    // 2000 columns are exactly SQLite 3's limit as the report states it; 2001 columns are one too
    // many.
    for (size_t columns : {size_t(2000), size_t(2001)}) {
        SCOPED_TRACE(columns);
        std::string create = "CREATE TABLE wide(", values;
        // Column i is named c plus i and holds its own number as text, so c1999 holds '1999'.
        for (size_t i = 0; i < columns; i++) {
            create += std::string(i ? ", " : "") + "c" + std::to_string(i);
            values += std::string(i ? ", " : "") + "'" + std::to_string(i) + "'";
        }
        TempDir dir;
        // The wide table gets two identical rows, and a second, small table follows it in the
        // file.
        std::string db = testsupport::buildTestDb(
            dir, create + ");\nINSERT INTO wide VALUES(" + values + ");\nINSERT INTO wide VALUES(" + values +
                     ");\nCREATE TABLE other(a);\nINSERT INTO other VALUES('kept');\n");
        DumpRun run = runDump(db, true);
        // Only the 2000-column table may be written.
        const bool fits = columns == 2000;
        EXPECT_EQ(run.status, fits ? 0 : 1) << run.errorText();
        // The report appears exactly when the table is too wide, and it counts both lost rows.
        EXPECT_EQ(run.errorText().find("table \"wide\": 2001 columns, more than SQLite 3 allows (2000); not "
                                       "written, nor its 2 rows") != std::string::npos,
                  !fits)
            << run.errorText();
        // Whether or not wide was refused, the script loads without error in SQLite 3.
        Sqlite3Db loaded;
        ASSERT_EQ(loaded.load(run.script), "");
        EXPECT_EQ(loaded.rows("SELECT * FROM other"), (std::vector<Row>{{"kept"}}));
        // When wide is refused, only other remains.
        EXPECT_EQ(loaded.tables().size(), fits ? 2u : 1u);
        // The last column reads back from both rows.
        if (fits) EXPECT_EQ(loaded.rows("SELECT c1999 FROM wide"), (std::vector<Row>{{"1999"}, {"1999"}}));
    }
}

// The keywords the dump quotes are at least those of the SQLite 3 installed here.
TEST(Sqlite3Script, EveryKeywordOfTheInstalledSqlite3IsKnown) {
    // Asks the linked SQLite 3 library for its own keyword list through its keyword interface.
    int count = sqlite3_keyword_count();
    // More than 100 keywords shows that the list was really read.
    ASSERT_GT(count, 100);
    for (int i = 0; i < count; i++) {
        const char* word = nullptr;
        int size = 0;
        ASSERT_EQ(sqlite3_keyword_name(i, &word, &size), SQLITE_OK);
        // Each keyword must be known as SQLite 3 spells it.
        EXPECT_TRUE(dump::isSqlite3Keyword(word, size_t(size))) << std::string(word, size_t(size));
        std::string lower(word, size_t(size));
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        // The same word in lower case must also be known, so the lookup ignores case.
        EXPECT_TRUE(dump::isSqlite3Keyword(lower.data(), lower.size())) << lower;
    }
    // Near misses must be rejected: an empty word, a longer word that starts with a keyword, a
    // type name and short strings.
    for (const char* word : {"", "X", "TOO", "VARCHAR", "CURRENT_DATES", "AB"}) {
        EXPECT_FALSE(dump::isSqlite3Keyword(word, std::strlen(word))) << word;
    }
}

}  // namespace

#endif  // QUORVANE_HAVE_SQLITE3
