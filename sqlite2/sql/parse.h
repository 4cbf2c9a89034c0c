/*
** The statement parser: turns the first statement of an SQL text into a syntax tree of a SELECT,
** or into the error the SQLite 2.8 library gives for it.
**
** Errors follow the library's wording and choice of token: the parser stops at the first token it
** cannot accept and reports "near \"TOKEN\": syntax error"; at the end of the text the token
** quoted is the last one read, blanks and comments included. A byte that starts no token gives
** "unrecognized token: \"X\"" once the parser reaches it. Only the first statement is read:
** whatever follows its ";" is never looked at.
**
** Statements other than SELECT are recognised by their first keyword and refused: this engine
** never changes a database. Nesting (parentheses, subqueries) is bounded so that no text can
** exhaust the stack.
*/
#ifndef QUORVANE_SQLITE2_SQL_PARSE_H
#define QUORVANE_SQLITE2_SQL_PARSE_H

#ifndef QUORVANE_LAYER_SQLITE2_SQL
#error "parse.h is inside the engine: only code that links sqlite2_sql may include it"
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tokenize.h"

namespace sqlite2 {

struct Select;

// Expression operators, shared by the parse tree and the compiled expressions (compiled.h). Names
// (Id, Dotted) appear only in the parse tree; the compiler binds each to a Column or an Alias,
// which appear only in compiled expressions.
enum class EOp : uint8_t {
    Null,
    Integer,
    Float,
    String,
    Variable,  // literals (String: 'single' or "double" quoted)
    Id,        // a bare or [bracketed] name
    Dotted,    // table.column
    Column,    // compiled: a column of a FROM table (col -1: the rowid)
    Alias,     // compiled: a name standing for a result column's expression
    Neg,
    Pos,
    BitNot,
    Not,  // prefix operators
    Add,
    Sub,
    Mul,
    Div,
    Rem,
    Concat,
    BitAnd,
    BitOr,
    Shl,
    Shr,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    And,
    Or,
    IsNull,
    NotNull,  // x ISNULL / x NOTNULL (and IS [NOT] NULL)
    Like,
    Glob,     // right LIKE/GLOB pattern; negate for NOT
    Between,  // left BETWEEN list[0] AND list[1]
    InList,
    InSelect,  // left [NOT] IN (list) / (select)
    Scalar,    // (select) as a value
    Function,  // text(args); star when f(*)
};

// A node of an expression tree, as the parser found it. Owns its children. The span is the source
// text the library uses to name result columns.
struct Expr {
    EOp op = EOp::Null;
    bool negate = false;          // NOT LIKE, NOT GLOB, NOT BETWEEN, NOT IN
    bool star = false;            // Function called as f(*)
    const char* spanZ = nullptr;  // source text of the whole expression
    uint32_t spanN = 0;
    std::string text;      // literal text (quotes removed), name, table of Dotted, function
    std::string text2;     // column of Dotted
    std::string database;  // Dotted written database.table.column: the database; else empty
    std::unique_ptr<Expr> left, right;
    std::vector<std::unique_ptr<Expr>> list;  // IN list, BETWEEN bounds, function arguments
    std::unique_ptr<Select> select;           // InSelect, Scalar
    int height = 1;                           // levels of the tree below and including this node
};

// One result column: an expression, or * / table.*.
struct ResultColumn {
    std::unique_ptr<Expr> expr;  // null for * and table.*
    std::string starTable;       // table.*: the table (unquoted); empty for *
    bool star = false;
    bool hasAlias = false;
    std::string alias;  // AS name, quotes removed
};

struct FromItem {
    std::string database;  // the qualifier of database.table, quotes removed; empty when none
    std::string name;      // table name, quotes removed
    std::string alias;     // empty when none
};

struct OrderTerm {
    std::unique_ptr<Expr> expr;
    int collate = -1;  // -1 none, 0 COLLATE numeric-class name, 1 text-class name
    bool desc = false;
};

struct Select {
    bool distinct = false;
    std::vector<ResultColumn> columns;
    std::vector<FromItem> from;
    std::unique_ptr<Expr> where;
    std::vector<OrderTerm> orderBy;
    bool hasLimit = false;
    int32_t limit = -1;  // negative: no limit
    int32_t offset = 0;
};

// The outcome of parsing the first statement of a text.
struct ParseResult {
    int rc = 0;                      // SQLITE_OK or SQLITE_ERROR
    std::string error;               // message when rc != SQLITE_OK
    std::unique_ptr<Select> select;  // null with rc OK: the text holds no statement
    size_t tail = 0;                 // offset just past the statement's ";" (or the text's end)
};

// Parses the first statement of sql[0..n).
ParseResult parseStatement(const char* sql, size_t n);

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_SQL_PARSE_H
