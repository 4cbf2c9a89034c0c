/*
** The compiled form of a SELECT: what the compiler (compile.cpp) and the planner (plan.cpp) make
** of a parse tree, and all that the executor (exec.cpp) and the expression evaluator (eval.cpp)
** read. The parse tree is not kept: every name is bound, every datatype decided and every constant
** set built here, once.
**
** An expression becomes a tree of CompiledExpr nodes with the operators of the parse tree, except
** that a name is now a Column of a FROM table or an Alias of a result column's expression, and a
** negative number is one literal. The nodes live in their statement's CompiledSelect and point at
** one another. Nothing here changes after compilation: a run keeps its own state (exec.h).
*/
#ifndef QUORVANE_SQLITE2_SQL_COMPILED_H
#define QUORVANE_SQLITE2_SQL_COMPILED_H

#ifndef QUORVANE_LAYER_SQLITE2_SQL
#error "compiled.h is inside the engine: only code that links sqlite2_sql may include it"
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalog.h"
#include "parse.h"
#include "value.h"

namespace sqlite2 {

struct CompiledSelect;
struct JoinOrder;

// The built-in functions.
enum class Function : uint8_t {
    Length,
    Abs,
    Lower,
    Upper,
    Coalesce,  // ifnull and coalesce: the first argument that is not NULL
    Substr,
};

// One node of a compiled expression.
struct CompiledExpr {
    EOp op = EOp::Null;
    bool numeric = true;                   // datatype: numeric or text
    bool compareNumeric = true;            // comparisons: compare as numbers (else as texts)
    bool negate = false;                   // NOT LIKE, NOT GLOB, NOT BETWEEN, NOT IN
    Function function = Function::Length;  // Function
    int tab = -1;                          // Column: index of the FROM item
    int col = -1;                          // Column: position in the table, -1 for the rowid
    const CompiledExpr* left = nullptr;
    const CompiledExpr* right = nullptr;
    std::vector<const CompiledExpr*> list;      // IN list, BETWEEN bounds, function arguments
    const CompiledExpr* target = nullptr;       // Alias: the result column's expression
    Value literal;                              // literals: the value they stand for
    int slot = -1;                              // Integer: its slot, when a run supplies the value
    std::unique_ptr<ValueSet> set;              // InList: the constant set
    std::shared_ptr<const CompiledSelect> sub;  // InSelect, Scalar
};

// The expression nodes of one statement. A node never moves once made, so nodes can point at one
// another; the first few live inline, as most statements have only a handful.
class ExprNodes {
public:
    ExprNodes() = default;
    ExprNodes(const ExprNodes&) = delete;
    ExprNodes& operator=(const ExprNodes&) = delete;

    CompiledExpr& make() {
        if (blocks_.empty() && used_ < kInline) return inline_[used_++];
        if (blocks_.empty() || used_ == kBlock) {
            blocks_.push_back(std::make_unique<CompiledExpr[]>(kBlock));
            used_ = 0;
        }
        return blocks_.back()[used_++];
    }

private:
    static constexpr size_t kInline = 4;
    static constexpr size_t kBlock = 16;
    CompiledExpr inline_[kInline];
    size_t used_ = 0;  // of inline_, then of the last block
    std::vector<std::unique_ptr<CompiledExpr[]>> blocks_;
};

// How one table of the FROM list is read.
enum class Access : uint8_t {
    FullScan,    // every row in rowid order
    RowidEq,     // rowid = value (at most one row)
    RowidIn,     // rowid IN set, visited in set order (a row may come twice)
    RowidRange,  // rows in rowid order from a start point
    IndexEq,     // index entries equal to the = values (or to each IN value), by key
    IndexRange,  // index entries within bounds after the = prefix; also the ORDER BY scan
    MemIndex,    // in-memory index on an unindexed column: the rows equal to a value
};

// The access path of one FROM table, and the WHERE terms tested once its row is known.
struct LevelPlan {
    const TableInfo* table = nullptr;
    Access access = Access::FullScan;
    const CompiledExpr* value = nullptr;  // RowidEq, MemIndex: the value; RowidIn / IndexEq IN: the IN expr
    const CompiledExpr* low = nullptr;    // RowidRange / IndexRange lower bound
    bool lowStrict = false;
    const CompiledExpr* high = nullptr;  // upper bound
    bool highStrict = false;
    const IndexInfo* index = nullptr;           // IndexEq, IndexRange
    std::vector<const CompiledExpr*> eqValues;  // values of the leading index columns fixed by =
    bool inLookup = false;                      // IndexEq driven by value (an IN expr)
    bool reverse = false;                       // index scanned backwards (ORDER BY ... DESC)
    int memColumn = -1;                         // MemIndex: the column
    bool memNumeric = true;                     // MemIndex: numeric or text equality
    std::vector<const CompiledExpr*> filters;   // terms evaluated for each row of this level
};

struct SortTerm {
    const CompiledExpr* expr = nullptr;
    bool numeric = true;
    bool desc = false;
};

// An integer literal whose value a run supplies.
struct LiteralSlot {
    size_t at = 0;          // offset of its digits in the text the statement was compiled from
    bool negative = false;  // written after a minus sign, which the value includes
};

// A compiled SELECT: everything the executor needs. Shares the catalog it was compiled against,
// so the tables stay valid even after the schema is reloaded.
struct CompiledSelect {
    std::shared_ptr<const Catalog> catalog;
    ExprNodes nodes;                           // every expression node of the statement
    std::vector<const TableInfo*> tables;      // FROM order
    std::vector<std::string> tableNames;       // alias, else table name
    std::vector<const CompiledExpr*> outputs;  // result columns after * expansion
    std::vector<std::string> names;            // result column names
    std::vector<std::string> types;            // declared types ("" with typeIsNull)
    std::vector<bool> typeIsNull;
    std::vector<LevelPlan> levels;                     // one per FROM table
    std::vector<const CompiledExpr*> constantFilters;  // WHERE terms that use no table
    std::vector<SortTerm> sort;                        // empty when no sort is needed
    bool distinct = false;
    int32_t limit = -1;
    int32_t offset = 0;
    std::vector<LiteralSlot> slots;  // in slot order; a run needs one value for each
    // A plan that reads the tables in another order and gives the same rows in the same order,
    // where one serves the statement better (join_order.h); null when levels is the only plan.
    std::shared_ptr<const JoinOrder> reordered;
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_SQL_COMPILED_H
