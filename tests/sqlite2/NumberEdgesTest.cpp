// Integers at and beyond the 32-bit limits, leading zeros, signs and other spellings, as the
// library treats them: how a literal becomes a value, how two integers compare, where a rowid
// range starts and ends, what an index range tests again, what unary plus does and which text a
// DISTINCT row shows. One table of cases per rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SqlQuery.h"
#include "support/TestSupport.h"

namespace {

using Rows = std::vector<std::string>;

// k: rowids across the whole 32-bit range, with v holding integers as text. n: the same kind of
// numbers in other spellings, indexed (a) and not (b); c is the insertion order.
const char kScript[] =
    "CREATE TABLE k(id INTEGER PRIMARY KEY, v);\n"
    "INSERT INTO k VALUES (-2147483648, '2147483647'), (-2147483647, '-2147483647'), (-100, '-100'),\n"
    "  (-1, '5'),\n"
    "  (0, '0'), (1, '-2147483648'), (5, '+5'), (7, '007'), (40, '40'), (2147483647, '1');\n"
    "CREATE TABLE n(a, b, c);\n"
    "CREATE INDEX n_a ON n(a);\n"
    "INSERT INTO n VALUES ('2147483646', '2147483646', 0), ('2147483647', '2147483647', 1),\n"
    "  ('-2147483647', '-2147483647', 2), ('-2147483648', '-2147483648', 3), ('1.0', '1.0', 4),\n"
    "  ('1500000000', '1500000000', 5), ('1.5e9', '1.5e9', 6), ('007', '007', 7), ('+7', '+7', 8),\n"
    "  ('12.50', '12.50', 9), ('1e400', '1e400', 10), ('-1', '-1', 11), ('abc', 'abc', 12);\n"
    // w: texts that are numbers beyond 32 and 64 bits, or only begin like numbers.
    "CREATE TABLE w(t);\n"
    "INSERT INTO w VALUES ('4294967297'), ('9223372036854775808'), ('-4294967297'), ('1e3'),\n"
    "  (' 12'), ('12abc'), ('0.5'), ('-'), ('-x'), ('+4294967297'), ('99999999999999999999'), (NULL);\n";

struct Case {
    const char* sql;
    Rows rows;
};

class NumberEdges : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = sqltest::open(testsupport::buildTestDb(dir_, kScript));
        ASSERT_NE(db_, nullptr);
    }
    void TearDown() override { sqlite_close(db_); }
    void expectAll(const std::vector<Case>& cases) {
        for (const Case& c : cases) EXPECT_EQ(sqltest::query(db_, c.sql), c.rows) << c.sql;
    }
    testsupport::TempDir dir_;
    sqlite* db_ = nullptr;
};

}  // namespace

// An integer literal is an integer when it reads back unchanged from %d; otherwise it is its
// text. After a minus sign it is always an integer: the digits cut to 32 bits, negated.
TEST_F(NumberEdges, LiteralsBecomeIntegersOrTexts) {
    expectAll({
        {"SELECT id FROM k WHERE id = 2147483647", {"2147483647"}},
        {"SELECT id FROM k WHERE id = -2147483648", {"-2147483648"}},
        {"SELECT id FROM k WHERE id = 2147483648", {}},               // the text 2147483648
        {"SELECT id FROM k WHERE id = 4294967296", {}},               // no 32-bit wrap for a text
        {"SELECT id FROM k WHERE id = -2147483649", {"2147483647"}},  // the integer 2147483647
        {"SELECT id FROM k WHERE id = -4294967297", {"-1"}},          // -(1), cut to 32 bits
        {"SELECT id FROM k WHERE id = 040", {"40"}},                  // the text 040, integral
        {"SELECT id FROM k WHERE id = -0", {"0"}},
        {"SELECT -2147483649, -039, -0, 2147483648, 007", {"-2147483649|-039|-0|2147483648|007"}},
        // Compared with a number that is not an integer, the negative literal is its spelling.
        {"SELECT c FROM n WHERE +b = -2147483649", {"1"}},
        {"SELECT c FROM n WHERE +b < -2147483649", {"0", "5", "7", "8", "11"}},
        {"SELECT c FROM n WHERE b = -2147483649", {"1"}},
    });
}

// Two integers (an integer value, or a text of at most ten digits within 2147483647 compared with
// one) compare by the sign of their 32-bit difference, which wraps round at the limits. Texts
// such as -2147483648, 1.0 or 1.5e9 compare by value.
TEST_F(NumberEdges, IntegersCompareByTheirWrappedDifference) {
    expectAll({
        {"SELECT id FROM k WHERE +v > 5 AND +v < -1", {"-2147483648", "-2147483647"}},
        {"SELECT id FROM k WHERE +id > 5 AND +id < -1", {"-2147483648", "-2147483647", "2147483647"}},
        {"SELECT id FROM k WHERE +v < 5", {"-100", "0", "1", "2147483647"}},
        {"SELECT id FROM k WHERE +v = 5", {"-1", "5"}},  // '+5' is an integer too
        {"SELECT c FROM n WHERE +b > -2", {"4", "5", "6", "7", "8", "9", "10", "11", "12"}},
        {"SELECT c FROM n WHERE +b BETWEEN -2147483649 AND 8", {"3", "4"}},
        {"SELECT c FROM n WHERE +b < '5'", {"2", "3", "4", "11"}},  // two texts: by value
    });
}

// A rowid range starts where the lower bound's key leads (an integer's own key; any other value's
// text, compared bytewise with the 4-byte keys, so among the negative rowids; "> v" at the integer
// after v cut to 32 bits) and ends at the first row the upper bound's comparison rejects. The
// bounds are not tested again.
TEST_F(NumberEdges, RowidRangesStartAtAKeyAndEndAtTheFirstRejectedRow) {
    const Rows fromMinus100 = {"-100", "-1", "0", "1", "5", "7", "40", "2147483647"};
    expectAll({
        {"SELECT id FROM k WHERE id < 0", {"-2147483648", "-2147483647", "-100", "-1"}},
        {"SELECT id FROM k WHERE id < 5", {}},  // -2147483648 - 5 wraps round: the walk ends at once
        {"SELECT id FROM k WHERE id < 7.0", {"-2147483648", "-2147483647", "-100", "-1", "0", "1", "5"}},
        {"SELECT id FROM k WHERE id < 2147483648",
         {"-2147483648", "-2147483647", "-100", "-1", "0", "1", "5", "7", "40", "2147483647"}},
        {"SELECT id FROM k WHERE id >= 5", {"5", "7", "40", "2147483647"}},
        {"SELECT id FROM k WHERE id >= 039", fromMinus100},
        {"SELECT id FROM k WHERE id >= '007'", fromMinus100},
        {"SELECT id FROM k WHERE id >= 2147483648", fromMinus100},
        {"SELECT id FROM k WHERE id >= -2147483649", {"2147483647"}},
        {"SELECT id FROM k WHERE id > 039", {"40", "2147483647"}},
        {"SELECT id FROM k WHERE id > 2147483648",
         {"-2147483647", "-100", "-1", "0", "1", "5", "7", "40", "2147483647"}},
        {"SELECT id FROM k WHERE id > 9223372036854775808", {"1", "5", "7", "40", "2147483647"}},
        {"SELECT id FROM k WHERE id > -2147483649",
         {"-2147483648", "-2147483647", "-100", "-1", "0", "1", "5", "7", "40", "2147483647"}},
        {"SELECT id FROM k WHERE id > -2 AND id <= 2147483647",
         {"-1", "0", "1", "5", "7", "40", "2147483647"}},
        {"SELECT id FROM k WHERE id > NULL", {}},
        {"SELECT id FROM k WHERE rowid BETWEEN -2147483649 AND 8", {"-100"}},  // a test, not a range
    });
}

// An index range is bounded by the values' keys (an integer by its value) and every WHERE term is
// tested again on each row, with the comparison above.
TEST_F(NumberEdges, IndexRangesTestTheirTermsAgain) {
    expectAll({
        {"SELECT c FROM n WHERE a > -2 AND a <= 2147483647", {"11", "4", "7", "8", "9", "5", "6"}},
        {"SELECT c FROM n WHERE a < -2147483649 ORDER BY c", {"0", "5", "7", "8", "11"}},
        {"SELECT c FROM n WHERE a = -2147483649", {"1"}},
        {"SELECT c FROM n WHERE a < 5 ORDER BY c", {"3", "4", "11"}},
    });
}

// A plus sign before a number literal is dropped when the statement is compiled: ORDER BY +1 is
// the first column, and +3 is the integer 3 for a rowid range.
TEST_F(NumberEdges, UnaryPlusBeforeANumberIsDropped) {
    expectAll({
        {"SELECT id FROM k WHERE id >= 0 ORDER BY +1 DESC", {"2147483647", "40", "7", "5", "1", "0"}},
        {"SELECT id FROM k ORDER BY +2",
         {"E: 1 ORDER BY column number 2 out of range - should be between 1 and 1"}},
        {"SELECT id FROM k ORDER BY -1",
         {"E: 1 ORDER BY column number -1 out of range - should be between 1 and 1"}},
        {"SELECT id FROM k ORDER BY +'a'", {"E: 1 ORDER BY terms must not be non-integer constants"}},
        {"SELECT id FROM k WHERE id >= +3", {"5", "7", "40", "2147483647"}},
        {"SELECT +7, +007", {"7|007"}},
    });
}

// DISTINCT shows, for a number in a numeric column, the double its key was made from: a text
// column keeps the stored text.
TEST_F(NumberEdges, DistinctShowsNumbersAsTheirDoubles) {
    expectAll({
        {"SELECT DISTINCT a FROM n WHERE c >= 4 AND c <= 10", {"1", "1500000000", "7", "12.5", "inf"}},
        {"SELECT DISTINCT a, c FROM n WHERE c = 7", {"7|7"}},
        {"SELECT DISTINCT v FROM k WHERE id = 5", {"5"}},
        {"SELECT DISTINCT a FROM n WHERE c = 12", {"abc"}},
    });
}

// Where the library makes a 32-bit integer of a value (the bit operators, truth, substr()), a
// text's digits wrap in 32 bits; a shift count is taken modulo 32.
TEST_F(NumberEdges, TextsBeyondThirtyTwoBitsKeepTheirLowBits) {
    expectAll({
        {"SELECT rowid, t | 0, ~t, t << 1, t >> 33 FROM w WHERE rowid <= 7",
         {"1|1|-2|2|0", "2|0|-1|0|0", "3|-1|0|-2|-1", "4|1|-2|2|0", "5|0|-1|0|0", "6|12|-13|24|6",
          "7|0|-1|0|0"}},
        {"SELECT rowid FROM w WHERE t", {"1", "3", "4", "6", "10", "11"}},
        {"SELECT rowid FROM w WHERE NOT t", {"2", "5", "7", "8", "9"}},
        {"SELECT rowid FROM w WHERE t OR rowid = 2", {"1", "2", "3", "4", "6", "10", "11"}},
        {"SELECT substr('abcdef', t, 2) FROM w WHERE rowid = 1", {"ab"}},
        {"SELECT substr('abcdef', 2, t) FROM w WHERE rowid = 1", {"b"}},
        {"SELECT 1 << 33, 5 >> 33, 1 << -1, -8 >> 1, -8 >> 33, -8 >> -1, 1 << 2147483647",
         {"2|2|-2147483648|-4|-4|-1|-2147483648"}},
        {"SELECT 4294967297 & 3, 9223372036854775808 | 1, ~4294967296, -4294967297 | 0", {"1|1|-1|-1"}},
        {"SELECT t + 0, t * 1, -t FROM w WHERE rowid IN (8, 9)", {"0|0|-0", "0|0|-0"}},
    });
}

// Column numbers of ORDER BY, LIMIT and OFFSET are 64-bit numbers that saturate, cut to 32 bits; a
// negative literal saturates at -2^63; a plus sign before digits beyond 32 bits makes an integer of
// their low bits that keeps the digits as its spelling.
TEST_F(NumberEdges, OrderByLimitAndSignsBeyondThirtyTwoBits) {
    expectAll({
        {"SELECT id FROM k WHERE id >= 7 ORDER BY 4294967297 DESC", {"2147483647", "40", "7"}},
        {"SELECT id FROM k WHERE id >= 7 ORDER BY -4294967295", {"7", "40", "2147483647"}},
        {"SELECT id FROM k ORDER BY 4294967298",
         {"E: 1 ORDER BY column number 2 out of range - should be between 1 and 1"}},
        {"SELECT id FROM k LIMIT 4294967298 OFFSET 4294967304", {"40", "2147483647"}},
        {"SELECT id FROM k LIMIT 4294967304, 4294967297", {"40"}},
        {"SELECT id FROM k WHERE id >= 7 LIMIT -4294967296", {}},
        {"SELECT id FROM k WHERE id >= 7 LIMIT 2147483648 OFFSET -1", {"7", "40", "2147483647"}},
        {"SELECT id FROM k WHERE id = -9223372036854775808", {"0"}},
        {"SELECT id FROM k WHERE id = -18446744073709551617", {"0"}},
        {"SELECT -9223372036854775808 + 0, -9223372036854775807 + 0", {"0|1"}},
        {"SELECT +4294967297 + 0, +4294967297, +2147483648 * 1, -(+4294967298)",
         {"1|4294967297|-2147483648|-2"}},
        {"SELECT id FROM k WHERE id = +4294967297", {"1"}},
        {"SELECT id FROM k WHERE id < +2147483648", {}},
    });
}

// Statements that differ only in the digits after a plus sign each get their own reading, however
// the connection's plan cache shares programs between statements of one shape.
TEST_F(NumberEdges, PlusLiteralsOfOneShapeKeepTheirOwnReading) {
    for (int round = 0; round < 2; round++) {
        expectAll({
            {"SELECT id FROM k WHERE id = +5", {"5"}},
            {"SELECT id FROM k WHERE id = +4294967297", {"1"}},
            {"SELECT id FROM k WHERE id = +2147483648", {"-2147483648"}},
            {"SELECT id FROM k WHERE id = +007", {"7"}},
            {"SELECT id FROM k WHERE id = +18446744073709551617",
             {"E: 1 a plus sign before an integer beyond 64 bits is not supported"}},
            {"SELECT id FROM k WHERE id = +40", {"40"}},
        });
    }
}

// A column number naming a constant result column takes the constant as a term once more.
TEST_F(NumberEdges, OrderByAConstantColumn) {
    expectAll({
        {"SELECT id, 1 FROM k WHERE id >= 7 ORDER BY 2 DESC", {"2147483647|1", "40|1", "7|1"}},
        {"SELECT id, 3 FROM k ORDER BY 2",
         {"E: 1 ORDER BY column number 3 out of range - should be between 1 and 2"}},
        {"SELECT id, 0 FROM k ORDER BY 2",
         {"E: 1 ORDER BY column number 0 out of range - should be between 1 and 2"}},
        {"SELECT 2, id FROM k WHERE id >= 7 ORDER BY 1 DESC", {"2|2147483647", "2|40", "2|7"}},
        {"SELECT id, 'x' FROM k ORDER BY 2", {"E: 1 ORDER BY terms must not be non-integer constants"}},
        {"SELECT id, length('x') FROM k ORDER BY 2",
         {"E: 1 ORDER BY terms must not be non-integer constants"}},
        {"SELECT id, (SELECT 1) FROM k WHERE id >= 7 ORDER BY 2", {"2147483647|1", "40|1", "7|1"}},
        {"SELECT a, c FROM n WHERE c <= 3 ORDER BY 1",
         {"-2147483648|3", "-2147483647|2", "2147483646|0", "2147483647|1"}},
    });
}

// Where no recorded answer shows the library, the engine refuses the statement rather than
// answering otherwise.
TEST_F(NumberEdges, ShapesWithoutARecordedAnswerAreRefused) {
    const char* const refused[] = {
        "SELECT id FROM k ORDER BY 9223372036854775809",
        "SELECT id FROM k ORDER BY 18446744073709551617",
        "SELECT id FROM k ORDER BY -9223372036854775809",
        "SELECT id FROM k ORDER BY +4294967297",
        "SELECT id FROM k LIMIT 9223372036854775809",
        "SELECT id FROM k LIMIT 1 OFFSET -9223372036854775809",
        "SELECT id FROM k LIMIT +4294967297",
        "SELECT +9223372036854775808",
        "SELECT id FROM k WHERE id = +18446744073709551617",
        "SELECT DISTINCT +4294967297 FROM k",
        "SELECT DISTINCT id, coalesce(NULL, +4294967297) FROM k",
        "SELECT id, 039 FROM k ORDER BY 2",
        "SELECT id, -0 FROM k ORDER BY 2",
        "SELECT id, +2 FROM k ORDER BY 2",
        "SELECT id, 2147483648 FROM k ORDER BY 2",
        "SELECT 2, 5 FROM k ORDER BY 1",
    };
    for (const char* sql : refused) {
        Rows rows = sqltest::query(db_, sql);
        ASSERT_EQ(rows.size(), 1u) << sql;
        EXPECT_EQ(rows[0].rfind("E: 1 ", 0), 0u) << sql << ": " << rows[0];
        EXPECT_NE(rows[0].find("is not supported"), std::string::npos) << sql << ": " << rows[0];
    }
    // Neighbours of the refused shapes that the fixtures show stay answered.
    expectAll({
        {"SELECT id FROM k WHERE id >= 7 ORDER BY 9223372036854775808",
         {"E: 1 ORDER BY column number -1 out of range - should be between 1 and 1"}},
        {"SELECT id FROM k WHERE id >= 7 ORDER BY +1", {"7", "40", "2147483647"}},
        {"SELECT id FROM k WHERE id >= 7 LIMIT 9223372036854775808", {"7", "40", "2147483647"}},
        {"SELECT +9223372036854775807 + 0", {"-1"}},
    });
}

// Where no recorded answer shows the library's integer of a value, the engine keeps its reading of
// the number clamped to 32 bits.
TEST_F(NumberEdges, UnshownIntegerReadingsKeepTheClampedNumber) {
    expectAll({
        {"SELECT t | 0, t % 5 FROM w WHERE rowid IN (10, 11)", {"2147483647|2", "2147483647|2"}},
        {"SELECT (1e10 + 0) | 0, ('4294967297' + 0) | 0, 7.9 % 4", {"2147483647|2147483647|3"}},
        {"SELECT substr('abcdef', ' 2', 2), substr('abcdef', '2e0', 2)", {"bc|bc"}},
    });
}
