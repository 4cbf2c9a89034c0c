/*
** The executor: runs a compiled SELECT (compiled.h) over the b-trees of an open file, one result
** row per call, so that several statements can be open on one database at once, each in the
** middle of its rows.
**
** Rows of a join come from nested loops in FROM order; each level reads its table through the
** access path the compiler chose and tests its WHERE terms. With a sort, all rows are gathered
** first and handed out sorted; rows with equal keys come out in the reverse of the order they were
** produced, as the library's sorter leaves them. A join with a reordered plan (join_order.h) may
** run its loops in another order, carrying each row's place in the library's loops as the last
** sort key, and falls back to the library's order whenever that plan cannot vouch for its rows. Expressions
*are evaluated by eval.h over the
** levels' current rows; their subqueries are run here, once, on first use.
**
** Every read goes through the pager while the caller holds its read lock. A damaged file shows
** up as an error code from step(), never as a crash.
*/
#ifndef QUORVANE_SQLITE2_SQL_EXEC_H
#define QUORVANE_SQLITE2_SQL_EXEC_H

#ifndef QUORVANE_LAYER_SQLITE2_SQL
#error "exec.h is inside the engine: only code that links sqlite2_sql may include it"
#endif

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "btree.h"
#include "compiled.h"
#include "eval.h"
#include "memindex.h"
#include "recent_record.h"
#include "scan_witness.h"

namespace sqlite2 {

// What a connection keeps from the file for its statements, each valid under one read lock only.
struct ReadCaches {
    MemIndexCache memIndex;      // in-memory indices of unindexed columns
    RecentRecord record;         // the row looked up by rowid last
    ScanWitnessCache witnesses;  // what full scans of tables meet, for reordered joins
    // Runs every statement by the library's own plan (tests compare the two).
    bool referencePlansOnly = false;
    uint64_t reorderedRuns = 0;  // statements whose rows came from a reordered plan
};

// The order of two gathered rows by the ORDER BY keys that follow their nOut result values.
int compareSortRows(const std::vector<SortTerm>& terms, const std::vector<Value>& a,
                    const std::vector<Value>& b, size_t nOut);

class SelectRun final : private SubqueryResults {
public:
    // literals: the values of the program's literal slots, kept by the caller while the run lives
    // (null when it has none).
    SelectRun(std::shared_ptr<const CompiledSelect> program, Pager* pager, ReadCaches* caches,
              const Value* literals = nullptr);
    ~SelectRun();

    // Moves to the next result row: SQLITE_OK with *haveRow, or an error code.
    int step(bool* haveRow);
    // Starts the run again from its first row, with the literal values of another statement of
    // the same program. Nothing of the last run is kept but memory: not its rows, not its
    // subqueries' results, not its place in any table.
    void restart(const Value* literals);
    // Lets go of the pages the run stands on, as between two statements.
    void releasePages();
    const std::shared_ptr<const CompiledSelect>& program() const { return prog_; }
    // The current row, one value per result column.
    const std::vector<Value>& row() const { return out_; }
    // The message of the error step() returned when the run gave one of its own (a shape it
    // refuses); empty when the code's own message stands.
    const std::string& message() const { return message_; }

    SelectRun(const SelectRun&) = delete;
    SelectRun& operator=(const SelectRun&) = delete;

private:
    struct Level;
    void setUpLevels(const JoinOrder* order);
    int nextJoinRow(bool* found);
    int resetLevel(size_t i);
    int nextInLevel(size_t i, bool* found);
    int loadRow(size_t i);     // reads the record the level's cursor stands on, then decodes it
    int decodeData(size_t i);  // the fields of the level's record
    class IndexScan;
    int collectIndexRows(size_t i);
    int collectInSetRows(const LevelPlan& plan, IndexScan& scan, std::vector<int32_t>* rowids);
    int indexKeys(const LevelPlan& plan, std::string* prefix, std::string* lower, std::string* upper);
    int appendKey(const CompiledExpr* valueExpr, bool numericColumn, std::string* key);
    int produce(bool* haveRow);  // next row before sorting / limits
    bool limitBeforeDistinct() const;
    bool firstOfItsKey();
    int gatherSorted();  // every row, sorted
    int gatherInLibraryOrder();
    // The reordered plan's rows, sorted; *used false when it declined or could not vouch for them
    // (the run is then as new, for the library's plan).
    int gatherReordered(bool* used);
    bool reorderedApplies();
    int checkedRowid(size_t i);            // a reordered plan's rowid lookup (join_order.h)
    uint64_t loopPlace(size_t tab) const;  // the current row's place in the library's loop
    Value evaluate(const CompiledExpr* e) { return sqlite2::evaluate(*e, context_); }
    void evaluateInto(const CompiledExpr* e, Value* out) { sqlite2::evaluateInto(*e, context_, out); }
    bool passes(const std::vector<const CompiledExpr*>& filters);
    const ValueSet* subquerySet(const CompiledExpr& e) override;
    Value subqueryValue(const CompiledExpr& e) override;
    void refuse(const std::string& message) override;

    std::shared_ptr<const CompiledSelect> prog_;
    Pager* pager_;
    ReadCaches* caches_;
    std::vector<Level> levels_;   // in the order they run
    std::vector<TableRow> rows_;  // the current row of each FROM table, in FROM order
    bool reordered_ = false;      // levels_ run the reordered plan
    bool diverged_ = false;       // the reordered plan met a value or row it cannot vouch for
    EvalContext context_;         // rows_ and this run's subqueries
    int rc_ = 0;                  // first error met while evaluating
    std::string message_;         // the message of an error of the run's own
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
    std::unordered_map<const CompiledExpr*, std::unique_ptr<ValueSet>> sets_;
    std::unordered_map<const CompiledExpr*, Value> scalars_;
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_SQL_EXEC_H
