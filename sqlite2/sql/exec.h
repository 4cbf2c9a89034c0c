/*
** The executor: runs a compiled SELECT (select.h) over the b-trees of an open file, one result
** row per call, so that several statements can be open on one database at once, each in the
** middle of its rows.
**
** Rows of a join come from nested loops in FROM order; each level reads its table through the
** access path the compiler chose and tests its WHERE terms. With a sort, all rows are gathered
** first and handed out sorted; rows with equal keys come out in the reverse of the order they were
** produced, as the library's sorter leaves them. Subquery sets are computed once, on first use.
**
** Every read goes through the pager while the caller holds its read lock. A damaged file shows
** up as an error code from step(), never as a crash.
*/
#ifndef QUORVANE_SQLITE2_SQL_EXEC_H
#define QUORVANE_SQLITE2_SQL_EXEC_H

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "btree.h"
#include "memindex.h"
#include "select.h"

namespace sqlite2 {

// Evaluates an expression that uses no table (IN list items).
Value evaluateConstant(const Expr* e);

class SelectRun {
public:
    SelectRun(std::shared_ptr<const CompiledSelect> program, Pager* pager, MemIndexCache* memIndex);
    ~SelectRun();

    // Moves to the next result row: SQLITE_OK with *haveRow, or an error code.
    int step(bool* haveRow);
    // The current row, one value per result column.
    const std::vector<Value>& row() const { return out_; }
    // Evaluates an expression over the current rows of the levels.
    Value evaluate(const Expr* e);

    SelectRun(const SelectRun&) = delete;
    SelectRun& operator=(const SelectRun&) = delete;

private:
    struct Level;
    int nextJoinRow(bool* found);
    int resetLevel(size_t i);
    int nextInLevel(size_t i, bool* found);
    int loadRow(Level& lv, bool* ok);
    int collectIndexRows(size_t i);
    int buildKey(const Expr* valueExpr, bool numericColumn, std::string* key);
    int produce(bool* haveRow);  // next row before sorting / limits
    Value column(int tab, int col);
    const ValueSet* subquerySet(const Expr* e);
    Value scalar(const Expr* e);
    Value function(const Expr* e);
    bool passes(const std::vector<const Expr*>& filters);

    std::shared_ptr<const CompiledSelect> prog_;
    Pager* pager_;
    MemIndexCache* memIndex_;
    std::vector<std::unique_ptr<Level>> levels_;
    int rc_ = 0;  // first error met while evaluating
    bool started_ = false;
    bool finished_ = false;
    bool noFromDone_ = false;  // SELECT without FROM: its one row was produced
    std::vector<Value> out_;
    // Sorting
    bool sortedReady_ = false;
    std::vector<std::vector<Value>> sortedRows_;
    size_t sortedPos_ = 0;
    // DISTINCT, LIMIT, OFFSET
    std::unordered_set<std::string> seen_;
    int64_t skipped_ = 0;
    int64_t emitted_ = 0;
    // Subqueries, computed once per run
    std::unordered_map<const Expr*, std::unique_ptr<ValueSet>> sets_;
    std::unordered_map<const Expr*, Value> scalars_;
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_SQL_EXEC_H
