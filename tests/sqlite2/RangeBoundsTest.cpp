// Rowid, INTEGER PRIMARY KEY and index ranges bounded by NULL, texts, reals and function values:
// what the library's recorded answers show is answered so, and a lower bound of a kind they do
// not show is refused with the engine's own error, never answered by a guess.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SqlQuery.h"
#include "support/TestSupport.h"

namespace {

using Rows = std::vector<std::string>;
using sqltest::Case;

// t: an INTEGER PRIMARY KEY with a negative rowid. u, w: values an outer table of a join hands a
// rowid range as its bound. n: an indexed column with NULL and a text among its values.
const char kScript[] =
    "CREATE TABLE t(a INTEGER PRIMARY KEY, b);\n"
    "INSERT INTO t VALUES (-3, 'x'), (1, 'y'), (2, 'z'), (28, 'w');\n"
    "CREATE TABLE u(x);\n"
    "INSERT INTO u VALUES ('5'), ('abc'), (NULL);\n"
    "CREATE TABLE w(x);\n"
    "INSERT INTO w VALUES ('5'), ('-5');\n"
    "CREATE TABLE n(v);\n"
    "CREATE INDEX n_v ON n(v);\n"
    "INSERT INTO n VALUES (5), (50), (NULL), ('x'), (-1);\n";

class RangeBounds : public sqltest::ScriptDbTest {
protected:
    RangeBounds() : ScriptDbTest(kScript) {}
};

const Rows kAll = {"-3", "1", "2", "28"};

}  // namespace

// NULL as an upper bound leaves the range open; as a lower bound it gives no row. The same for
// a bound whose value is NULL, such as 1/0.
TEST_F(RangeBounds, NullOpensTheUpperEndAndEmptiesTheLowerOne) {
    expectAll({
        {"SELECT a FROM t WHERE a < NULL", kAll},
        {"SELECT a FROM t WHERE NULL >= rowid", kAll},
        {"SELECT a FROM t WHERE a <= 1/0", kAll},
        {"SELECT a FROM t WHERE a > 0 AND a < NULL", {"1", "2", "28"}},
        {"SELECT a FROM t WHERE a > NULL", {}},
        {"SELECT a FROM t WHERE a >= 1/0 AND a < 100", {}},
    });
}

// A text that is no number as a lower bound gives no row, whatever it sorts like; as an upper
// bound it compares above every number.
TEST_F(RangeBounds, TextsThatAreNoNumbersGiveNoRowAsLowerBounds) {
    expectAll({
        {"SELECT a FROM t WHERE a > 'abc'", {}},
        {"SELECT a FROM t WHERE a >= ''", {}},
        {"SELECT a FROM t WHERE a >= '1.'", {}},
        {"SELECT a FROM t WHERE a > ' 5'", {}},
        {"SELECT a FROM t WHERE a < 34 AND a > '同じ名前'", {}},
        {"SELECT a FROM t WHERE a < 'abc'", kAll},
        {"SELECT a FROM t WHERE a <= ''", kAll},
    });
}

// A function's value bounds the range as its text: the text 3 starts among the negative rowids
// for >=, and > starts after 3.
TEST_F(RangeBounds, AFunctionBoundsTheRangeByItsText) {
    expectAll({
        {"SELECT a FROM t WHERE a >= abs(-3)", kAll},
        {"SELECT a FROM t WHERE a > abs(-3)", {"28"}},
        {"SELECT a FROM t WHERE a >= upper('x')", {}},
        {"SELECT a FROM t WHERE a > substr('12', 1, 1)", {"2", "28"}},
        {"SELECT a FROM t WHERE a < abs(-3)", {"-3", "1", "2"}},
    });
}

// A lower bound the recorded answers say nothing about (a real, a sign or an exponent in the
// number, a function that may be an integer to the library, a call inside a larger bound) is
// refused. Upper bounds keep the comparison, whatever they are.
TEST_F(RangeBounds, LowerBoundsOfUnknownKindsAreRefused) {
    const std::string function = "E: 1 a rowid range bounded by a function's value is not supported";
    expectAll({
        {"SELECT a FROM t WHERE a > 1E3", {"E: 1 a rowid range from 1E3 is not supported"}},
        {"SELECT a FROM t WHERE rowid >= '1e1'", {"E: 1 a rowid range from 1e1 is not supported"}},
        {"SELECT a FROM t WHERE a >= '-5'", {"E: 1 a rowid range from -5 is not supported"}},
        {"SELECT a FROM t WHERE a > '+5'", {"E: 1 a rowid range from +5 is not supported"}},
        {"SELECT a FROM t WHERE a > -2.5", {"E: 1 a rowid range from -2.5 is not supported"}},
        {"SELECT a FROM t WHERE a >= 2.5 + 0", {"E: 1 a rowid range from 2.5 is not supported"}},
        {"SELECT a FROM t WHERE a > -9223372036854775809",
         {"E: 1 a rowid range from -9223372036854775809 is not supported"}},
        {"SELECT a FROM t WHERE a >= -0009223372036854775808",
         {"E: 1 a rowid range from -0009223372036854775808 is not supported"}},
        {"SELECT a FROM t WHERE a > -2147483649", kAll},
        {"SELECT a FROM t WHERE a >= length('abc')", {function}},
        {"SELECT a FROM t WHERE a > ifnull(NULL, 3)", {function}},
        {"SELECT a FROM t WHERE a > abs(-3) + 0", {function}},
        {"SELECT a FROM t WHERE a < 1e3", kAll},
        {"SELECT a FROM t WHERE a <= -2.5", {"-3"}},
        {"SELECT a FROM t WHERE a >= 2.5", kAll},  // digits and a fraction: shown, kept
        {"SELECT a FROM t WHERE a > 2.5", {"28"}},
    });
}

// A bound that is another table's column is taken by its value for each of that table's rows: a
// number text starts the walk, a text that is no number and NULL give no row, and a value of an
// unknown kind stops the statement with the refusal after the rows before it.
TEST_F(RangeBounds, AColumnBoundIsTakenByEachValue) {
    expectAll({
        {"SELECT u.x, t.a FROM u, t WHERE t.a > u.x", {"5|28"}},
        {"SELECT w.x, t.a FROM w, t WHERE t.a > w.x",
         {"5|28", "E: 1 a rowid range from -5 is not supported"}},
        {"SELECT t.a FROM t WHERE t.a > (SELECT x FROM w WHERE rowid = 2)",
         {"E: 1 a rowid range from -5 is not supported"}},
    });
}

// An index range is tested again on every row, so NULL as either bound gives no row.
TEST_F(RangeBounds, IndexRangesBoundedByNullGiveNoRow) {
    expectAll({
        {"SELECT v FROM n WHERE v < NULL", {}},
        {"SELECT v FROM n WHERE v >= NULL", {}},
        {"SELECT v FROM n WHERE v > 0 AND v < NULL", {}},
        {"SELECT v FROM n WHERE v > NULL AND v < 100", {}},
        {"SELECT v FROM n WHERE v > 0 AND v < 1/0", {}},
        {"SELECT v FROM n WHERE v > 0 AND v < 100", {"5", "50"}},
    });
}
