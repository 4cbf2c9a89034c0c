// Statement shapes on which the engine once answered otherwise than the library: IN lists that
// are empty or hold calls, IN used as a value, two FROM items of one name, DISTINCT with LIMIT
// over a join, a sorted scalar subquery meeting NULL, ifnull and coalesce in comparisons, a
// string without its closing quote. Each gives the library's answer or the engine's refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SqlQuery.h"
#include "support/TestSupport.h"

namespace {

using Rows = std::vector<std::string>;
using sqltest::Case;

const char kScript[] =
    "CREATE TABLE t(a, b TEXT);\n"
    "INSERT INTO t VALUES (1, '-05'), (NULL, '5.0'), (3, NULL);\n"
    "CREATE TABLE a(x);\n"
    "INSERT INTO a VALUES (1), (2);\n"
    "CREATE TABLE b(y);\n"
    "INSERT INTO b VALUES (1), (2);\n"
    "CREATE TABLE c(z);\n"
    "INSERT INTO c VALUES (1);\n"
    "CREATE TABLE t2(c0, c1);\n"
    "INSERT INTO t2 VALUES (1, 2);\n"
    "CREATE TABLE t3(c1, c2);\n"
    "INSERT INTO t3 VALUES (3, 4);\n"
    "CREATE TABLE i(v);\n"
    "CREATE INDEX i_v ON i(v);\n"
    "INSERT INTO i VALUES (2), (NULL);\n";

class StatementShapes : public sqltest::ScriptDbTest {
protected:
    StatementShapes() : ScriptDbTest(kScript) {}
};

const char kNotConstant[] = "E: 1 right-hand side of IN operator must be constant";
const char kInValue[] = "E: 1 IN used as a value is not supported";

}  // namespace

// An IN list may be empty; a function call in it is not a constant, arithmetic on constants is.
TEST_F(StatementShapes, InListsMayBeEmptyButHoldNoCalls) {
    expectAll({
        {"SELECT rowid FROM t WHERE rowid IN ()", {}},
        {"SELECT rowid FROM t WHERE a IN ()", {}},
        {"SELECT rowid FROM t WHERE rowid NOT IN ()", {"1", "2", "3"}},
        {"SELECT a FROM t WHERE a NOT IN ()", {"1", "E: 1 NULL NOT IN () is not supported"}},
        {"SELECT a FROM t WHERE a NOTNULL AND a NOT IN ()", {"1", "3"}},
        {"SELECT a FROM t WHERE a IN (abs(-3))", {kNotConstant}},
        {"SELECT a FROM t WHERE a IN (1, lower('X'))", {kNotConstant}},
        {"SELECT a FROM t WHERE a IN (coalesce(NULL, 3))", {kNotConstant}},
        {"SELECT a FROM t WHERE a IN ((SELECT 3))", {kNotConstant}},
        {"SELECT a FROM t WHERE a IN (1+2)", {"3"}},
        {"SELECT a FROM t WHERE a IN (-3, 3)", {"3"}},
        {"SELECT a FROM t WHERE a IN (", {"E: 1 near \"(\": syntax error"}},
    });
}

// IN is answered where it decides whether a row passes: as the WHERE clause or an operand of its
// ANDs. Anywhere else its value is refused, in a subquery too.
TEST_F(StatementShapes, InIsAnsweredOnlyAsAWhereTerm) {
    expectAll({
        {"SELECT a FROM t WHERE a IN (1, 3) AND b NOTNULL", {"1"}},
        {"SELECT a FROM t WHERE b NOTNULL AND (a IN (SELECT x FROM a) AND a > 0)", {"1"}},
        {"SELECT a IN (1) FROM t", {kInValue}},
        {"SELECT a, a NOT IN (SELECT x FROM a) FROM t", {kInValue}},
        {"SELECT a FROM t ORDER BY a IN (1)", {kInValue}},
        {"SELECT a FROM t WHERE (a IN (1)) = 1", {kInValue}},
        {"SELECT a FROM t WHERE a IN (1) OR a = 3", {kInValue}},
        {"SELECT a FROM t WHERE NOT a IN (1)", {kInValue}},
        {"SELECT a FROM t WHERE a = (SELECT x IN (1) FROM a)", {kInValue}},
    });
}

// Over a join every column of * is named by its FROM item, so two items of one name make the
// columns both have ambiguous; their rowid is no column at all.
TEST_F(StatementShapes, TwoFromItemsOfOneName) {
    expectAll({
        {"SELECT * FROM t2 s, t3 s", {"E: 1 ambiguous column name: s.c1"}},
        {"SELECT s.* FROM t2 s, t3 s", {"E: 1 ambiguous column name: s.c1"}},
        {"SELECT * FROM t2, t2", {"E: 1 ambiguous column name: t2.c0"}},
        {"SELECT * FROM t2 AS t3, t3", {"E: 1 ambiguous column name: t3.c1"}},
        {"SELECT s.rowid FROM t2 s, t3 s", {"E: 1 no such column: s.rowid"}},
        {"SELECT s.c0, s.c2 FROM t2 s, t3 s", {"1|4"}},
        {"SELECT * FROM t2 p, t3 q", {"1|2|3|4"}},
        {"SELECT q.* FROM t2 p, t3 q", {"3|4"}},
        {"SELECT rowid FROM t2, t3", {"E: 1 ambiguous column name: rowid"}},
    });
}

// Over a join of two tables LIMIT and OFFSET count the joined rows, and DISTINCT drops duplicates
// among those they let through; on one table DISTINCT comes first. Other joins with both are
// refused.
TEST_F(StatementShapes, DistinctWithLimitOverAJoin) {
    const char refused[] = "E: 1 DISTINCT with LIMIT or OFFSET over this join is not supported";
    expectAll({
        {"SELECT DISTINCT x FROM a, b LIMIT -1 OFFSET 3", {"2"}},
        {"SELECT DISTINCT x FROM a, b LIMIT 2", {"1"}},
        {"SELECT DISTINCT x FROM a, b LIMIT 1 OFFSET 1", {"1"}},
        {"SELECT DISTINCT y FROM a, b LIMIT 3", {"1", "2"}},
        {"SELECT DISTINCT x FROM a, b", {"1", "2"}},
        {"SELECT DISTINCT x FROM a LIMIT 1 OFFSET 1", {"2"}},
        {"SELECT x FROM a, b LIMIT 2 OFFSET 1", {"1", "2"}},
        {"SELECT DISTINCT x FROM a, b, c", {"1", "2"}},
        {"SELECT DISTINCT x FROM a, b, c LIMIT 2", {refused}},
        {"SELECT DISTINCT x FROM a, b ORDER BY x LIMIT 2", {refused}},
    });
}

// A sorted scalar subquery whose first value is NULL gives the empty text; unsorted, NULL. One
// whose order an index serves, and a sorted one in IN, are refused.
TEST_F(StatementShapes, ASortedScalarSubqueryGivesNullAsEmptyText) {
    expectAll({
        {"SELECT (SELECT b FROM t ORDER BY rowid DESC)", {""}},
        {"SELECT (SELECT b FROM t ORDER BY b)", {""}},
        {"SELECT (SELECT b FROM t ORDER BY b DESC)", {"5.0"}},
        {"SELECT (SELECT b FROM t WHERE rowid = 3)", {"\\N"}},
        {"SELECT a FROM t WHERE b = (SELECT b FROM t ORDER BY rowid DESC)", {}},
        {"SELECT (SELECT x FROM a ORDER BY x) FROM b", {"1", "1"}},
        {"SELECT (SELECT v FROM i ORDER BY v)", {"E: 1 ORDER BY in this subquery is not supported"}},
        {"SELECT (SELECT v FROM i ORDER BY +v)", {""}},
        {"SELECT a FROM t WHERE a IN (SELECT x FROM a ORDER BY x)",
         {"E: 1 ORDER BY in this subquery is not supported"}},
    });
}

// ifnull and coalesce with a quoted text among their arguments compare as numbers, while DISTINCT
// keeps their values as they are.
TEST_F(StatementShapes, IfnullWithATextComparesAsANumber) {
    expectAll({
        {"SELECT ifnull(b, 'n') = '5' FROM t", {"0", "1", "0"}},
        {"SELECT coalesce(b, 'n', b) = '5' FROM t", {"0", "1", "0"}},
        {"SELECT rowid FROM t WHERE '5' = ifnull(b, 'n')", {"2"}},
        {"SELECT coalesce(b, b) = '5' FROM t", {"0", "0", "\\N"}},
        {"SELECT b = '5' FROM t", {"0", "0", "\\N"}},
        {"SELECT DISTINCT ifnull(b, 'n') FROM t", {"-05", "5.0", "n"}},
    });
}

// A string without its closing quote at the end of the text is its characters with the last one
// again; where that is not known (empty, a doubled quote inside, a last character beyond ASCII)
// the statement is refused. Elsewhere it stays an unrecognized token.
TEST_F(StatementShapes, AStringWithoutItsClosingQuote) {
    const char refused[] = "E: 1 a string without its closing quote is not supported";
    expectAll({
        {"SELECT 'abc", {"abcc"}},
        {"SELECT \"abc", {"abcc"}},
        {"SELECT a FROM t WHERE b = '5.", {}},
        {"SELECT a FROM t WHERE b = '-05 ", {}},
        {"SELECT '", {refused}},
        {"SELECT 'it''s", {refused}},
        {"SELECT 'caf\xc3\xa9", {refused}},
        {"SELECT a AS 'x", {"E: 1 unrecognized token: \"'x\""}},
    });
}

// DISTINCT shows an integer literal that keeps its spelling as its integer.
TEST_F(StatementShapes, DistinctShowsSpelledIntegersAsIntegers) {
    expectAll({
        {"SELECT DISTINCT -0, -039, -2147483649", {"0|-39|2147483647"}},
        {"SELECT -0, -039, -2147483649", {"-0|-039|-2147483649"}},
    });
}
