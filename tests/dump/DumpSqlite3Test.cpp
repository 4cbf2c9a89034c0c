// The dump for SQLite 3, loaded into a real SQLite 3: every table, row and value of every fixture
// comes back as the 2.8 library returned it, and damaged copies give back every row they still
// hold, nothing invented, with the losses named and exit status 1.
#ifdef QUORVANE_HAVE_SQLITE3

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "dump/DamagedFile.h"
#include "dump/DumpRun.h"
#include "dump/Sqlite3Load.h"
#include "sqlite2/file/format.h"
#include "sqlite2/sqlite.h"
#include "support/PageBytes.h"
#include "support/TestSupport.h"
#include "tools/common/QueryNotation.h"

namespace {

using damagedfile::allRows;
using damagedfile::cellAt;
using damagedfile::get16;
using damagedfile::get32;
using damagedfile::pageAt;
using damagedfile::put32;
using testsupport::TempDir;

// The rows the 2.8 engine returns for a statement (the engine itself is checked against the
// fixtures' recorded rows elsewhere; here it stands in where a fixture recorded no full scan).
std::vector<Row> engineRows(const std::string& path, const std::string& sql) {
    // Left empty when the file cannot be opened, so the caller then compares with no rows.
    std::vector<Row> rows;
    sqlite* db = sqlite_open(path.c_str(), 0, nullptr);
    if (db == nullptr) return rows;
    for (const std::string& line : querynotation::runStatement(db, sql)) {
        Row row;
        // A line that starts with "R: " holds one row, whose fields splitRow separates.
        if (line.compare(0, 3, "R: ") == 0 && querynotation::splitRow(line.substr(3), &row)) {
            rows.push_back(row);
        } else if (line == "R:") {
            rows.push_back(Row{std::string()});
        } else {
            // Any other line, such as an error, makes the test fail and names the statement.
            ADD_FAILURE() << sql << ": " << line;
        }
    }
    sqlite_close(db);
    return rows;
}

// The recorded rows of "SELECT * FROM t" and "SELECT rowid, * FROM t" in a fixture's expected file.
std::map<std::string, std::vector<Row>> recordedScans(const std::string& expectedPath) {
    // A file that does not parse gives an empty map, and every scan then falls back to engineRows.
    std::map<std::string, std::vector<Row>> scans;
    querynotation::ExpectedFile file;
    std::string err;
    if (!querynotation::parseExpected(testsupport::readFile(expectedPath), &file, &err)) return scans;
    // A scan of a table the file no longer has recorded an error, not rows.
    static const std::regex scan("SELECT (rowid, )?\\* FROM ([A-Za-z_]+)");
    for (const querynotation::Block& block : file.blocks) {
        std::smatch m;
        // sqlite_master is not a table the dump writes, so its scans are left out.
        if (!std::regex_match(block.sql, m, scan) || m[2] == "sqlite_master") continue;
        // A scan that ends in an error line recorded no rows and is skipped.
        if (!block.lines.empty() && block.lines.back().compare(0, 2, "E:") == 0) continue;
        std::vector<Row> rows;
        for (const std::string& line : block.lines) {
            Row row;
            if (line.compare(0, 2, "R:") != 0) continue;
            // A bare "R:" gives an empty string to split, as in engineRows.
            querynotation::splitRow(line.size() > 3 ? line.substr(3) : std::string(), &row);
            rows.push_back(row);
        }
        // Keyed by the statement's exact text, which is then looked up as form plus table name.
        scans[block.sql] = rows;
    }
    return scans;
}

class FixtureRoundTrip : public ::testing::TestWithParam<const char*> {};

// Dumps a fixture, loads the script into SQLite 3 and compares each table's scans with the rows
// the fixture recorded, or with the 2.8 engine when none were recorded.
TEST_P(FixtureRoundTrip, EveryValueOfEveryTableReadsBackAsThe28LibraryReturnedIt) {
    const std::string path = testsupport::fixturePath(GetParam());
    DumpRun run = runDump(path, true);
    EXPECT_EQ(run.status, 0) << run.errorText();
    Sqlite3Db db;
    ASSERT_EQ(db.load(run.script), "");
    std::map<std::string, std::vector<Row>> recorded = recordedScans(path + ".expected.txt");
    size_t compared = 0;
    for (const std::string& table : db.tables()) {
        // The plain scan runs for every table; the scan with rowid runs only where a fixture
        // recorded it.
        for (const char* form : {"SELECT * FROM ", "SELECT rowid, * FROM "}) {
            std::string sql = form + table;
            auto it = recorded.find(sql);
            if (std::string(form) == "SELECT rowid, * FROM " && it == recorded.end()) continue;
            // Without a recorded scan, the 2.8 engine's own rows serve as the expected ones.
            std::vector<Row> expected = it != recorded.end() ? it->second : engineRows(path, sql);
            std::vector<std::vector<int>> types;
            // types receives each value's SQLite 3 storage class, one entry per column of each
            // row.
            std::vector<Row> actual = db.rows(sql, &types);
            EXPECT_EQ(actual, expected) << GetParam() << ": " << sql;
            // Counts only the scans that came from the file, for the check at the end.
            compared += it != recorded.end();
            // Text stays text: a value SQLite 3 holds as a number reads back in the very spelling
            // the 2.8 file had (compared above), so only such values may be numbers.
            for (size_t r = 0; r < types.size() && r < actual.size(); r++) {
                for (size_t c = 0; c < types[r].size(); c++) {
                    // A NULL in SQLite 3 must be a missing value in the row, never an empty text.
                    if (types[r][c] == SQLITE_NULL) {
                        EXPECT_FALSE(actual[r][c].has_value());
                    }
                    // Nothing the dump writes may load as a blob.
                    if (types[r][c] == SQLITE_BLOB) {
                        ADD_FAILURE() << sql << ": a blob in row " << r;
                    }
                }
            }
        }
    }
    // If a recorded scan names a table the script lacks, it goes uncounted and this check fails.
    EXPECT_EQ(compared, recorded.size()) << "every recorded scan names a table that was written";
}

// Covers an empty file, a zero-length file and a short file of garbage as well as full ones.
INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureRoundTrip,
                         ::testing::Values("study_small.db", "study_empty.db", "format_stress.db",
                                           "edge_numbers.db", "zero_length.db", "short_garbage.db"));

// n and f hold values that their SQLite 3 affinity would change, such as '1.0' under NUMERIC, so
// they are declared TEXT; i, r and k keep their types because their values come back unchanged.
TEST(Sqlite3Dump, ColumnsWhoseValuesSqlite3WouldChangeAreDeclaredTextAndNamed) {
    TempDir dir;
    std::string db =
        testsupport::buildTestDb(dir,
                                 "CREATE TABLE m(i INTEGER, r REAL, n NUMERIC, f FLOAT, t VARCHAR(5), "
                                 "x, k INT, q 'odd type');\n"
                                 "INSERT INTO m VALUES(7, 1.5, 12, '007', '007', '1.50', '0x10', '3');\n"
                                 "INSERT INTO m VALUES(-3, 2.25, '1.0', 'abc', ' 12', 1e3, 'text', 4);\n");
    DumpRun run = runDump(db, true);
    EXPECT_EQ(run.status, 0);
    // The CREATE quotes every name, keeps the untyped column untyped and writes the quoted type as
    // a name.
    EXPECT_NE(run.script.find("CREATE TABLE \"m\"(\"i\" INTEGER, \"r\" REAL, \"n\" TEXT, \"f\" TEXT, \"t\" "
                              "VARCHAR(5), \"x\", \"k\" INT, \"q\" \"odd type\");"),
              std::string::npos)
        << run.script;
    // Three report lines, the first two of which name n and f in column order.
    ASSERT_EQ(run.errors.size(), 3u) << run.errorText();
    EXPECT_NE(run.errors[0].find("column \"n\": declared NUMERIC, written as TEXT"), std::string::npos);
    // The report quotes a value that would have changed.
    EXPECT_NE(run.errors[0].find("'1.0'"), std::string::npos);
    EXPECT_NE(run.errors[1].find("column \"f\": declared FLOAT, written as TEXT"), std::string::npos);
    Sqlite3Db loaded;
    ASSERT_EQ(loaded.load(run.script), "");
    std::vector<std::vector<int>> types;
    EXPECT_EQ(loaded.rows("SELECT * FROM m", &types),
              (std::vector<Row>{{"7", "1.5", "12", "007", "007", "1.50", "0x10", "3"},
                                {"-3", "2.25", "1.0", "abc", " 12", "1e3", "text", "4"}}));
    // An integer column keeps numbers that read back in the same spelling.
    EXPECT_EQ(types[0][0], SQLITE_INTEGER);  // kept INTEGER: 7 is 7 either way
    EXPECT_EQ(types[0][1], SQLITE_FLOAT);
    // '0x10' stays text under INT, so k could keep its type.
    EXPECT_EQ(types[0][6], SQLITE_TEXT);  // hexadecimal text is no number to SQLite 3
}

// The prediction may call a value changed that SQLite 3 would keep (the column is then declared
// TEXT for nothing), never the other way round: checked against SQLite 3 itself.
TEST(Sqlite3Dump, AValuePredictedToComeBackUnchangedDoesSoInSqlite3) {
    // Zeros, signs, blanks, exponents, the 64-bit edges, a hex form and plain texts, each tried
    // under every affinity.
    const char* values[] = {"0",
                            "-0",
                            "-0.0",
                            "7",
                            "007",
                            "+7",
                            " 12",
                            "12 ",
                            "1.0",
                            "1.5",
                            "1.50",
                            "0.1",
                            "-2.25",
                            "1e3",
                            "1E3",
                            "1.5e9",
                            "1500000000",
                            "5.",
                            ".5",
                            "9223372036854775807",
                            "9223372036854775808",
                            "-9223372036854775808",
                            "-9223372036854775809",
                            "1e400",
                            "0x10",
                            "abc",
                            "",
                            "1_000",
                            "12abc",
                            "1e+20",
                            "1.0e+20",
                            "100000000000000000000",
                            "3.14159265358979",
                            "Inf",
                            "-"};
    // Each declared type alongside the affinity the dump must derive from it; an empty type gives
    // Blob.
    const struct {
        const char* type;
        dump::Affinity affinity;
    } types[] = {{"INTEGER", dump::Affinity::Integer},
                 {"REAL", dump::Affinity::Real},
                 {"NUMERIC", dump::Affinity::Numeric},
                 {"TEXT", dump::Affinity::Text},
                 {"", dump::Affinity::Blob}};
    for (const auto& t : types) {
        // The dump's derivation must agree with the table before any value is tried.
        EXPECT_EQ(dump::affinityOf(t.type), t.affinity) << t.type;
        Sqlite3Db db;
        // One in-memory table per type, emptied before each value.
        ASSERT_EQ(db.load(std::string("CREATE TABLE a(v ") + t.type + ");"), "");
        for (const char* v : values) {
            std::string insert = "INSERT INTO a VALUES('" + std::string(v) + "');";
            ASSERT_EQ(db.load("DELETE FROM a;" + insert), "");
            std::vector<Row> back = db.rows("SELECT v FROM a");
            ASSERT_EQ(back.size(), 1u);
            // Only a value predicted to read back the same is checked; the opposite prediction may
            // be too cautious.
            if (dump::readsBackSame(t.affinity, v)) {
                EXPECT_EQ(back[0][0], std::string(v)) << t.type << " '" << v << "'";
            }
        }
    }
    EXPECT_TRUE(dump::readsBackSame(dump::Affinity::Integer, "7"));
    EXPECT_TRUE(dump::readsBackSame(dump::Affinity::Real, "1.5"));
    // Under INTEGER, '007' would come back as 7, so it must not be predicted unchanged.
    EXPECT_FALSE(dump::readsBackSame(dump::Affinity::Integer, "007"));
}

TEST(Sqlite3Dump, TextWithControlCharactersAndBytesThatAreNotUtf8ComesBackExactly) {
    TempDir dir;
    const std::string values[] = {"a\r\nb",        "\r", "tab\there\nline", "\x01\x7f", "\xff\xfe",
                                  "\xE6\x97\xA5'", ""};
    std::string script = "CREATE TABLE c(v TEXT);\n";
    for (const std::string& v : values) {
        std::string quoted;
        // Doubles each apostrophe so that the 2.8 script keeps the value as it is.
        for (char ch : v) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
        script += "INSERT INTO c VALUES('" + quoted + "');\n";
    }
    DumpRun run = runDump(testsupport::buildTestDb(dir, script), true);
    EXPECT_EQ(run.status, 0);
    // A raw carriage return in the script could be lost by a loader that reads lines, so the
    // script must hold none.
    EXPECT_EQ(run.script.find('\r'), std::string::npos)
        << "a loader reading text lines keeps the script whole";
    Sqlite3Db loaded;
    ASSERT_EQ(loaded.load(run.script), "");
    std::vector<Row> rows = loaded.rows("SELECT v, typeof(v) FROM c");
    ASSERT_EQ(rows.size(), std::size(values));
    for (size_t i = 0; i < rows.size(); i++) {
        // Every value must come back as the same bytes, stored as text.
        EXPECT_EQ(rows[i][0], values[i]) << i;
        EXPECT_EQ(rows[i][1], std::string("text")) << i;
    }
}

// The builder makes no views or triggers: a file gets them by rewriting the sqlite_master rows of
// indices in place, each new row exactly as long as the old one (its text padded with blanks).
void rewriteMasterRow(std::string& file, const std::string& indexName, const std::string& indexSql, int root,
                      const std::string& type, const std::string& name, const std::string& table,
                      std::string sql) {
    using Fields = std::vector<std::optional<std::string>>;
    // Rebuilds the index's row as stored; table "t" and the root page must match the file or the
    // find below fails.
    const std::string old =
        sqlite2::encodeRecord(Fields{"index", indexName, "t", std::to_string(root), indexSql});
    std::string made;
    for (;;) {
        // Encodes the new row with rootpage "0", as for any view or trigger.
        made = sqlite2::encodeRecord(Fields{type, name, table, "0", sql});
        if (made.size() >= old.size()) break;
        // Each blank adds one byte until the new row is at least as long as the old one.
        sql.insert(6, " ");  // after CREATE
    }
    // If one blank overshot the old size, the row cannot be replaced in place, and the test stops.
    ASSERT_EQ(made.size(), old.size()) << sql;
    size_t at = file.find(old);
    ASSERT_NE(at, std::string::npos) << indexName;
    // Replaces the first match in the file, so the page keeps every other byte where it was.
    file.replace(at, old.size(), made);
}

// Four index rows become a view, a trigger SQLite 3 accepts, a FOR EACH STATEMENT trigger and a
// trigger on a table that does not exist.
TEST(Sqlite3Dump, ViewsAndTriggersSqlite3AcceptsComeAlongTheOthersAreNamedAndNotWritten) {
    TempDir dir;
    std::string script = "CREATE TABLE t(a);\nINSERT INTO t VALUES('x');\n";
    std::vector<std::string> names, sqls;
    // The long index names leave room in each row for the longer CREATE texts that replace them.
    for (int i = 0; i < 4; i++) {
        names.push_back("slot_" + std::to_string(i) +
                        "_an_index_name_long_enough_to_leave_room_for_a_new_text");
        sqls.push_back("CREATE INDEX " + names[i] + " ON t(a)");
        script += sqls[i] + ";\n";
    }
    std::string path = testsupport::buildTestDb(dir, script);
    std::string file = testsupport::readFile(path);
    // The table is t at page 3, its indices at pages 4 to 7; their rows are rewritten.
    rewriteMasterRow(file, names[0], sqls[0], 4, "view", "v", "v", "CREATE VIEW v AS SELECT a FROM t");
    rewriteMasterRow(file, names[1], sqls[1], 5, "trigger", "tr", "t",
                     "CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO t VALUES('again'); END");
    rewriteMasterRow(file, names[2], sqls[2], 6, "trigger", "each", "t",
                     "CREATE TRIGGER each AFTER INSERT ON t FOR EACH\n STATEMENT BEGIN SELECT 1; END");
    // Points at a table the file lacks, so the trigger cannot be written.
    rewriteMasterRow(file, names[3], sqls[3], 7, "trigger", "gone", "nosuch",
                     "CREATE TRIGGER gone AFTER INSERT ON nosuch BEGIN SELECT 1; END");
    ASSERT_TRUE(testsupport::writeFile(path, file));

    DumpRun run = runDump(path, true);
    // The status is 1 because two triggers are left out.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(
        run.errorText().find("trigger \"each\": SQLite 3 has no FOR EACH STATEMENT triggers; not written"),
        std::string::npos)
        << run.errorText();
    EXPECT_NE(run.errorText().find("trigger \"gone\": its table was not written; not written"),
              std::string::npos);
    // The summary counts exactly those two.
    EXPECT_NE(run.errors.back().find("2 tables or other objects"), std::string::npos) << run.errors.back();
    Sqlite3Db db;
    ASSERT_EQ(db.load(run.script), "");
    // Only v and tr reach SQLite 3.
    EXPECT_EQ(db.rows("SELECT type, name FROM sqlite_master WHERE type IN ('view','trigger') ORDER BY name"),
              (std::vector<Row>{{"trigger", "tr"}, {"view", "v"}}));
    // v shows only 'x': the row was loaded before tr existed, so the trigger did not fire and add
    // 'again'.
    EXPECT_EQ(db.rows("SELECT * FROM v"), (std::vector<Row>{{"x"}})) << "the trigger fired while loading";
}

// --- Damaged files ------------------------------------------------------------------------

struct Damage {
    const char* name;
    // Changes the fixture's bytes in place before they are written to the damaged copy.
    void (*apply)(std::string& file);
    const char* reported;     // a piece of the loss line
    size_t minRows;           // at least this many rows still come back
    const char* intactTable;  // a table the damage does not touch (or null)
    size_t intactRows;        // and its rows, all of which come back
    bool everyRowBack;        // the pages a damaged pointer left behind are taken back whole
};

// format_stress.db: table big (4000 rows, depth 3) at page 3, long (texts up to 100 KB) at page 9.
const Damage kDamages[] = {
    {"truncated to half", [](std::string& f) { f.resize(f.size() / 2 / 1024 * 1024); },
     "lies outside the file", 1000, nullptr, 0, false},
    {"a page of big overwritten with zeros",
     [](std::string& f) {
         // The first cell of big's root page, page 3, begins with the page number of its left
         // child.
         uint32_t child = get32(f, cellAt(f, 3, 0));  // the left child of the root's first cell
         // Zeroes that child's 1024 bytes, one full page.
         std::fill(f.begin() + pageAt(child), f.begin() + pageAt(child) + 1024, 0);
     },
     "holds no readable row", 2000, nullptr, 0, false},
    {"a page of big overwritten with noise",
     [](std::string& f) {
         // Takes the child of the second cell instead, so the damage falls on a different page.
         uint32_t child = get32(f, cellAt(f, 3, 1));
         // The pattern is fixed, so each run damages the page in the same way.
         for (size_t i = 0; i < 1024; i++) f[pageAt(child) + i] = char((i * 151 + 7) & 0xff);
     },
     "page", 2000, nullptr, 0, false},
    {"an overflow chain of long broken",
     [](std::string& f) {
         // Walks the cells of long's root, page 9, until it finds a row whose payload exceeds 2000
         // bytes.
         for (int i = 0;; i++) {
             size_t cell = cellAt(f, 9, i);
             // The payload is the 16-bit size at offset 4, plus the 16-bit size at offset 10, plus
             // the byte at offset 9 as bits 16 to 23.
             uint32_t payload =
                 get16(f, cell + 4) + get16(f, cell + 10) + (uint32_t(uint8_t(f[cell + 9])) << 16);
             if (payload > 2000) {
                 // 0x00ffffff is page 16777215, far past the end of the file and the page the
                 // report must name.
                 put32(f, cell + 248, 0x00ffffff);
                 return;
             }
         }
     },
     "its overflow chain breaks at page 16777215", 3500, nullptr, 0, false},
    {"a child of big pointing back at the root", [](std::string& f) { put32(f, cellAt(f, 3, 1), 3); },
     "was reached before", 2000, nullptr, 0, true},
    // The pointer leads into another table: that table keeps every one of its rows.
    {"a child of big pointing at an overflow page of long",
     [](std::string& f) {
         // Finds the same long row as above in order to borrow its overflow page.
         for (int i = 0;; i++) {
             size_t cell = cellAt(f, 9, i);
             if (get16(f, cell + 4) + get16(f, cell + 10) + (uint32_t(uint8_t(f[cell + 9])) << 16) > 2000) {
                 // big's second child then points into long's overflow chain, which holds no rows.
                 put32(f, cellAt(f, 3, 1), get32(f, cell + 248));
                 return;
             }
         }
     },
     "holds no readable row", 2000, "long", 17, true},
    {"a child of big pointing at the root of wide", [](std::string& f) { put32(f, cellAt(f, 3, 1), 12); },
     "is the root of another tree", 2000, "wide", 30, true},
};

// Each parameter is one Damage applied to a fresh copy of format_stress.db.
class Rescue : public ::testing::TestWithParam<Damage> {};

TEST_P(Rescue, GivesBackEveryRowStillThereNothingInventedAndExitsWithOne) {
    const Damage& damage = GetParam();
    const std::string original = testsupport::fixturePath("format_stress.db");
    // The undamaged fixture's dump, loaded into SQLite 3, gives every row that could come back.
    DumpRun whole = runDump(original, true);
    Sqlite3Db wholeDb;
    ASSERT_EQ(wholeDb.load(whole.script), "");
    // allRows keys every loaded row, so rows can be matched across the two dumps.
    std::map<std::string, Row> before = allRows(wholeDb);

    TempDir dir;
    std::string bytes = testsupport::readFile(original);
    damage.apply(bytes);
    const std::string damaged = dir.file("damaged.db");
    ASSERT_TRUE(testsupport::writeFile(damaged, bytes));
    DumpRun run = runDump(damaged, true);
    // Any damage gives status 1.
    EXPECT_EQ(run.status, 1) << damage.name;
    EXPECT_NE(run.errorText().find(damage.reported), std::string::npos) << run.errorText();
    ASSERT_FALSE(run.errors.empty());
    // The last line sums up what was lost.
    EXPECT_NE(run.errors.back().find("; lost: "), std::string::npos) << run.errors.back();

    Sqlite3Db db;
    // Even the dump of a damaged file must load without error.
    ASSERT_EQ(db.load(run.script), "") << damage.name;
    std::map<std::string, Row> after = allRows(db);
    EXPECT_GE(after.size(), damage.minRows) << damage.name;
    // Where the cut-off pages were taken back whole, the row counts must match and the report must
    // say how they were taken back.
    if (damage.everyRowBack) {
        EXPECT_EQ(after.size(), before.size()) << damage.name;
        EXPECT_NE(run.errorText().find("taken back in key order"), std::string::npos) << run.errorText();
    } else {
        // Otherwise at least one row must be missing.
        EXPECT_LT(after.size(), before.size()) << damage.name;
    }
    if (damage.intactTable != nullptr) {
        // The untouched table is counted by rowid and must keep every one of its rows.
        EXPECT_EQ(db.rows(std::string("SELECT rowid FROM \"") + damage.intactTable + "\"").size(),
                  damage.intactRows)
            << damage.name;
    }
    // Each row that came back must exist in the whole dump and have the same values there.
    for (const auto& [key, row] : after) {
        auto it = before.find(key);
        ASSERT_NE(it, before.end()) << damage.name << ": invented row " << key;
        EXPECT_EQ(row, it->second) << damage.name << ": " << key;
    }

    // The plain dump stops where the library stops, and says so; it never crashes either.
    DumpRun plain = runDump(damaged, false);
    EXPECT_EQ(plain.status, 1) << damage.name;
}

INSTANTIATE_TEST_SUITE_P(DamagedCopies, Rescue, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string name;
                             // Gives each case a test name of letters, digits and underscores;
                             // "truncated to half" becomes truncated_to_half.
                             for (const char* p = info.param.name; *p; p++) name += isalnum(*p) ? *p : '_';
                             return name;
                         });

}  // namespace

#endif  // QUORVANE_HAVE_SQLITE3
