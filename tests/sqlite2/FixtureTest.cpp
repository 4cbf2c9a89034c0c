// Every statement of every expected file made with the genuine SQLite 2.8 library, run through
// our engine's C API and compared line for line: rows, their order, errors and "no statement".
#include <gtest/gtest.h>

#include <sstream>

#include "sqlite2/sqlite.h"
#include "support/TestSupport.h"
#include "tools/common/QueryNotation.h"

namespace {

const char* const kFixtures[] = {
    "study_small.db",   "study_empty.db",           "format_stress.db",          "zero_length.db",
    "short_garbage.db", "not_a_database_random.db", "not_a_database_sqlite3.db", "edge_numbers.db",
    "folder_tree.db",
};

// The small cases on which the engine once answered differently from the library, one cause each.
const char* const kSemantics[] = {
    "semantics/distinct_plus.db",
    "semantics/dup_alias.db",
    "semantics/empty_in.db",
    "semantics/in_const.db",
    "semantics/in_list_function.db",
    "semantics/index_null_bound.db",
    "semantics/limit_bignum.db",
    "semantics/minus_text.db",
    "semantics/misc.db",
    "semantics/misc2.db",
    "semantics/orderby_bignum.db",
    "semantics/orderby_const_col.db",
    "semantics/orderby_number_index.db",
    "semantics/plus_literal.db",
    "semantics/rowid_null_bound.db",
    "semantics/rowid_text_bound.db",
    "semantics/shift_bits.db",
    "semantics/substr.db",
    "semantics/truth.db",
};

// Statements the engine refuses on purpose, because giving exactly the library's answer would
// take more than it is worth: there an error of the engine's own ("... is not supported") stands
// in for the recorded answer. Each entry is the statement's text as the expected file has it.
const char* const kRefused[] = {
    // IN used as a value: with NULL on its left the library's row differs in another column.
    "SELECT a IN () FROM t",
    "SELECT c1, c1 IN (1,2,'a') FROM t1",
    "SELECT c1, c1 IN (1,2) FROM t1",
    "SELECT c1, c1 NOT IN (1,2,'a') FROM t1",
    // A rowid range from a number with an exponent: the library follows no rule its answers show.
    "SELECT a FROM t WHERE a > 1E3",
    "SELECT a FROM t WHERE a > 1e3",
    "SELECT a FROM t WHERE a > 1.0E3",
    "SELECT a FROM t WHERE a >= 1E3",
    "SELECT a FROM t WHERE a > 1e1",
    // A rowid range from a negative literal of 2^63 or more, whose value the engine does not know.
    "SELECT c FROM u WHERE c > -9223372036854775809",
    nullptr,
};

bool isRefusedOnPurpose(const std::string& sql, const std::vector<std::string>& actual) {
    if (actual.size() != 1 || actual[0].rfind("E: ", 0) != 0) return false;
    if (actual[0].find("is not supported") == std::string::npos) return false;
    for (const char* refused : kRefused)
        if (refused != nullptr && sql == refused) return true;
    return false;
}

// A readable account of where two blocks part: the statement, then both sides from the first
// differing line on (a few lines of each).
std::string describe(const querynotation::Block& block, const std::vector<std::string>& actual) {
    size_t i = 0;
    while (i < block.lines.size() && i < actual.size() && block.lines[i] == actual[i]) i++;
    std::ostringstream out;
    out << "line " << block.lineNumber << ": Q: " << block.sql.substr(0, 200) << "\n"
        << "  first difference at result line " << i + 1 << " (expected " << block.lines.size()
        << " lines, got " << actual.size() << ")\n";
    for (size_t k = i; k < i + 5 && k < block.lines.size(); k++)
        out << "  - " << block.lines[k].substr(0, 300) << "\n";
    for (size_t k = i; k < i + 5 && k < actual.size(); k++) out << "  + " << actual[k].substr(0, 300) << "\n";
    return out.str();
}

class FixtureTest : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(FixtureTest, EveryStatementGivesTheLibrarysResult) {
    const std::string name = GetParam();
    const std::string path = testsupport::fixturePath(name);
    querynotation::ExpectedFile expected;
    std::string error;
    ASSERT_TRUE(
        querynotation::parseExpected(testsupport::readFile(path + ".expected.txt"), &expected, &error))
        << error;

    char* message = nullptr;
    sqlite* db = sqlite_open(path.c_str(), 0, &message);
    EXPECT_EQ(querynotation::openLine(db, message), expected.openLine);
    if (message) sqlite_freemem(message);
    if (db == nullptr) {
        EXPECT_TRUE(expected.blocks.empty());
        return;
    }
    int failures = 0;
    for (const querynotation::Block& block : expected.blocks) {
        std::vector<std::string> actual = querynotation::runStatement(db, block.sql);
        if (actual != block.lines && !isRefusedOnPurpose(block.sql, actual)) {
            ADD_FAILURE() << describe(block, actual);
            if (++failures == 20) {
                ADD_FAILURE() << "stopping after 20 differing statements";
                break;
            }
        }
    }
    sqlite_close(db);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureTest, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string n = info.param;
                             n = n.substr(0, n.find('.'));
                             return n;
                         });

INSTANTIATE_TEST_SUITE_P(Semantics, FixtureTest, ::testing::ValuesIn(kSemantics),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string n = info.param;
                             n = n.substr(n.find('/') + 1);
                             n = n.substr(0, n.find('.'));
                             return n;
                         });
