/*
** Running a compiled SELECT. A level is one table of the FROM list: it either walks its table
** b-tree (full scans and rowid ranges) or visits a list of rowids that its access path computed
** when the level was (re)started for the current rows of the outer levels: the rowid looked up,
** the members of an IN set in set order, the entries of an index scan, or the hits of an
** in-memory index. Every candidate row is then tested against the level's WHERE terms.
*/
#include "exec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "format.h"
#include "join_order.h"
#include "result_codes.h"

namespace sqlite2 {

struct SelectRun::Level {
    const LevelPlan* plan = nullptr;
    size_t tab = 0;                        // its FROM table: rows_[tab] holds its current row
    bool checkedRowid = false;             // a reordered plan's rowid lookup, checked (join_order.h)
    const ScanWitness* witness = nullptr;  // checkedRowid: the rows a scan of the table delivers
    uint64_t visits = 0;                   // candidate rows visited since the level was (re)started
    std::optional<BtCursor> table;         // none when empty
    bool empty = false;                    // nothing to read (no b-tree)
    bool useList = false;                  // candidates are rowids[pos..]
    std::vector<int32_t> rowids;
    int listError = 0;  // met by the scan the list stands for, after its last row
    size_t pos = 0;
    bool scanStarted = false;  // table walk begun
    bool primed = false;       // the cursor stands on an entry not yet visited
    bool hasHigh = false;      // rowid range: stop at the first row beyond high
    Value high;                // the upper bound's value
    bool highInt = false;      // high is an integer (the common case, compared without a Value)
    std::string data;          // the current row's record; rows_ holds its rowid and fields
};

namespace {

// Appends the index key field the library builds for a value in a column of the given class.
void appendKeyField(std::string& key, const Value& v, bool numericColumn) {
    if (v.isNull()) {
        appendIndexField(key, nullptr, numericColumn);
    } else if (numericColumn && (v.type == Value::Real || v.type == Value::Int)) {
        key.push_back('b');
        appendSortableNumber(key, v.type == Value::Int ? double(v.i) : v.r);
        key.push_back('\0');
    } else {
        std::string text = valueText(v);
        appendIndexField(key, text.c_str(), numericColumn);
    }
}

// What a rowid range's lower bound does, by the kind of its value, as the library's recorded
// answers show it: NULL and a text that is no number give no row; an integer and a text of digits
// with at most a fraction (a number beyond 32 bits is kept as such a text) start the walk
// (rowidRangeStart). For any other value (a real, a number with a sign or an exponent, such as
// the literal 1E3, on which the library follows none of these rules, or a negative literal of
// 2^63 or more) the answer is not known.
enum class LowerBound { NoRows, Start, Unknown };

// Whether an integer literal's spelling has a magnitude of 2^63 or more, where the library's
// value of it is not the one the engine reads (misc2.db: -9223372036854775809 bounds a range, and
// -9223372036854775808 compares, otherwise than the integer 1 the saturated reading gives).
bool beyond63Bits(const std::string& spelling) {
    size_t i = spelling.find_first_not_of("-+0");
    if (i == std::string::npos) return false;
    size_t n = spelling.size() - i;
    return n > 19 || (n == 19 && spelling.compare(i, n, "9223372036854775808") >= 0);
}

LowerBound lowerBoundKind(const Value& v) {
    if (v.isNull()) return LowerBound::NoRows;
    if (v.type == Value::Int) return beyond63Bits(v.s) ? LowerBound::Unknown : LowerBound::Start;
    if (v.type != Value::Text) return LowerBound::Unknown;
    if (!looksLikeNumber(v.s.c_str())) return LowerBound::NoRows;
    for (char c : v.s) {
        if (c != '.' && (c < '0' || c > '9')) return LowerBound::Unknown;
    }
    return LowerBound::Start;
}

// Where a rowid range starts: the key the library's cursor is moved to for a lower bound of the
// kind that starts a walk.
//
// "rowid >= v" moves to v's key when v is an integer; a text of digits (such as '007', 7.0 or a
// number beyond 32 bits) is moved to by its text, with its terminating NUL, compared byte by
// byte with the 4-byte keys. Digits sort below the first byte of any non-negative rowid's key
// (0x80), so such a range starts among the negative rowids.
// "rowid > v" moves to the integer after v: v is read as C's atof reads it, truncated to 64
// bits (a value outside them becomes the 64-bit minimum), then cut to 32 bits, and one is added
// in 32 bits. So 2147483648 starts at -2147483647, 9223372036854775808 at 1, and an integer
// 2147483647 wraps round to start at the first row.
std::string rowidRangeStart(const Value& v, bool strict) {
    uint8_t key[4];
    if (!strict) {
        if (v.type != Value::Int) {
            std::string text = valueText(v);
            text.push_back('\0');
            return text;
        }
        encodeRowidKey(v.i, key);
    } else {
        int32_t r = 0;
        if (v.type == Value::Int) {
            r = v.i;
        } else {
            double d = valueToDouble(v);
            int64_t wide =
                (d >= -9223372036854775808.0 && d < 9223372036854775808.0) ? int64_t(d) : INT64_MIN;
            r = int32_t(uint32_t(uint64_t(wide)));
        }
        encodeRowidKey(int32_t(uint32_t(r) + 1u), key);
    }
    return std::string(reinterpret_cast<const char*>(key), 4);
}

// Whether a rowid range walk ends at rowid: high is its upper bound, strict for "<".
bool beyond(int32_t rowid, const Value& high, bool highInt, bool strict) {
    int c = highInt ? int32_t(uint32_t(rowid) - uint32_t(high.i))
                    : compareValues(Value::integer(rowid), high, true);
    return strict ? c >= 0 : c > 0;
}

}  // namespace

// The order of two gathered rows by the ORDER BY keys that follow their nOut result values.
int compareSortRows(const std::vector<SortTerm>& terms, const std::vector<Value>& a,
                    const std::vector<Value>& b, size_t nOut) {
    for (size_t k = 0; k < terms.size(); k++) {
        int c = compareSortKeys(a[nOut + k], b[nOut + k], terms[k].numeric);
        if (terms[k].desc) c = -c;
        if (c != 0) return c;
    }
    return 0;
}

namespace {

// The value of a text that is exactly the %d form of a 32-bit integer.
std::optional<int32_t> canonicalInt32(const std::string& s) {
    size_t i = s[0] == '-' ? 1 : 0;
    if (s.size() <= i || s.size() > i + 10 || (s[i] == '0' && s.size() > i + 1)) return std::nullopt;
    int64_t v = 0;
    for (size_t k = i; k < s.size(); k++) {
        if (s[k] < '0' || s[k] > '9') return std::nullopt;
        v = v * 10 + (s[k] - '0');
    }
    if (i) v = -v;
    if (v < INT32_MIN || v > INT32_MAX || (v == 0 && i)) return std::nullopt;
    return int32_t(v);
}

bool startsWith(const std::string& s, size_t n, const std::string& prefix) {
    return n >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// Whether the k-th column of the level's index compares as a number.
bool numericKeyColumn(const LevelPlan& plan, size_t k) {
    int c = plan.index->columns[k];
    return plan.table->isRowidAlias(c) || plan.table->def.columns[c].numeric;
}

}  // namespace

// A walk over the entries of an index b-tree, whose keys end with the rowid of their row.
class SelectRun::IndexScan {
public:
    IndexScan(Pager* pager, uint32_t root) : cursor_(pager, root) {}

    // Stands on the first entry whose key is at least key (the first entry for an empty key).
    int seek(const std::string& key, bool* eof) {
        bool exact = false;
        if (key.empty()) return cursor_.first(eof);
        return cursor_.seek(key.data(), key.size(), &exact, eof);
    }

    // Steps past the entries whose key starts with prefix: those a strict lower bound leaves out.
    int skip(const std::string& prefix, bool* eof) {
        while (!*eof) {
            size_t n = 0;
            int rc = entryKey(&n);
            if (rc != SQLITE_OK) return rc;
            if (!startsWith(key_, n, prefix)) break;
            rc = cursor_.next(eof);
            if (rc != SQLITE_OK) return rc;
        }
        return SQLITE_OK;
    }

    // Appends the rowids of the entries from the current one on while their key starts with
    // prefix and, when upper is given, lies within it (below it when upperStrict).
    int collect(const std::string& prefix, bool eof, const std::string* upper, bool upperStrict,
                std::vector<int32_t>* rowids) {
        while (!eof) {
            size_t n = 0;
            int rc = entryKey(&n);
            if (rc != SQLITE_OK) return rc;
            if (!startsWith(key_, n, prefix)) break;
            if (upper) {
                size_t m = std::min(n, upper->size());
                int c = std::memcmp(key_.data(), upper->data(), m);
                if (c > 0 || (upperStrict && c == 0 && n >= upper->size())) break;
            }
            rowids->push_back(decodeRowidKey(reinterpret_cast<const uint8_t*>(key_.data()) + n));
            rc = cursor_.next(&eof);
            if (rc != SQLITE_OK) return rc;
        }
        return SQLITE_OK;
    }

private:
    // Reads the current entry's key; *n is its length without the rowid.
    int entryKey(size_t* n) {
        int rc = cursor_.key(&key_);
        if (rc != SQLITE_OK) return rc;
        if (key_.size() < 4) return SQLITE_CORRUPT;
        *n = key_.size() - 4;
        return SQLITE_OK;
    }

    BtCursor cursor_;
    std::string key_;
};

SelectRun::SelectRun(std::shared_ptr<const CompiledSelect> program, Pager* pager, ReadCaches* caches,
                     const Value* literals)
    : prog_(std::move(program)), pager_(pager), caches_(caches) {
    rows_.resize(prog_->levels.size());
    setUpLevels(nullptr);
    context_.rows = rows_.data();
    context_.nRows = rows_.size();
    context_.subqueries = this;
    context_.literals = literals;
}

SelectRun::~SelectRun() = default;

// The levels of the library's plan, or of the reordered one (which needs the read lock).
void SelectRun::setUpLevels(const JoinOrder* order) {
    const std::vector<LevelPlan>& plans = order ? order->levels : prog_->levels;
    levels_.clear();
    levels_.resize(plans.size());
    for (size_t i = 0; i < levels_.size(); i++) {
        const LevelPlan& plan = plans[i];
        Level& lv = levels_[i];
        lv.plan = &plan;
        lv.tab = order ? size_t(order->from[i]) : i;
        lv.empty = plan.table->root == 0;
        if (!lv.empty) lv.table.emplace(pager_, plan.table->root);
        if (order && order->checkedRowid[i]) {
            lv.checkedRowid = true;
            lv.witness = caches_->witnesses.get(pager_, *plan.table);
        }
        rows_[lv.tab].table = plan.table;
    }
    reordered_ = order != nullptr;
    diverged_ = false;
}

// A rowid lookup by a value from another table's row, standing for the library's scan of this
// table with the term "rowid = value": only a value that names exactly one rowid under that
// comparison (an integer, or its %d text) can be looked up; the row must be one the scan delivers.
int SelectRun::checkedRowid(size_t i) {
    Level& lv = levels_[i];
    Value v = evaluate(lv.plan->value);
    if (rc_ != SQLITE_OK) return rc_;
    if (v.isNull()) return SQLITE_OK;  // = NULL is never true
    int32_t r = 0;
    if (v.type == Value::Int) {
        r = v.i;
        if (!v.s.empty() && v.s != std::to_string(r)) diverged_ = true;  // spelt otherwise
    } else if (v.type == Value::Text) {
        std::optional<int32_t> parsed = canonicalInt32(v.s);
        if (parsed) r = *parsed;
        else diverged_ = true;
    } else {
        diverged_ = true;
    }
    if (!diverged_ && lv.witness->has(r)) lv.rowids.push_back(r);
    return SQLITE_OK;
}

uint64_t SelectRun::loopPlace(size_t tab) const {
    for (const Level& lv : levels_) {
        if (lv.tab != tab) continue;
        if (prog_->reordered->place[tab] == LoopPlace::Visit) return lv.visits - 1;
        return uint64_t(int64_t(rows_[tab].rowid) - int64_t(INT32_MIN));
    }
    return 0;
}

void SelectRun::restart(const Value* literals) {
    releasePages();
    if (reordered_) setUpLevels(nullptr);
    for (Level& lv : levels_) {
        lv.useList = false;
        lv.rowids.clear();
        lv.listError = SQLITE_OK;
        lv.pos = 0;
        lv.scanStarted = false;
        lv.primed = false;
        lv.hasHigh = false;
        lv.high = Value();
    }
    for (TableRow& row : rows_) {
        row.rowid = 0;
        row.fields.clear();
    }
    context_.literals = literals;
    rc_ = 0;
    message_.clear();
    started_ = false;
    finished_ = false;
    noFromDone_ = false;
    out_.clear();
    sortedReady_ = false;
    sortedRows_.clear();
    sortedPos_ = 0;
    seen_.clear();
    skipped_ = 0;
    emitted_ = 0;
    sets_.clear();
    scalars_.clear();
}

void SelectRun::releasePages() {
    for (Level& lv : levels_) {
        if (lv.table) lv.table->reset();
    }
}

// --- rows of one level -----------------------------------------------------------------

int SelectRun::resetLevel(size_t i) {
    Level& lv = levels_[i];
    const LevelPlan& plan = *lv.plan;
    lv.rowids.clear();
    lv.listError = SQLITE_OK;
    lv.pos = 0;
    lv.scanStarted = false;
    lv.primed = false;
    lv.hasHigh = false;
    lv.useList = true;
    lv.visits = 0;
    if (lv.empty) return SQLITE_OK;
    if (lv.checkedRowid) return checkedRowid(i);
    switch (plan.access) {
    case Access::FullScan: lv.useList = false; break;
    case Access::RowidRange: {
        // The range's terms are not tested again: the start is where the lower bound's key
        // leads, and the walk ends at the first row the upper bound's comparison rejects. With
        // the library's conversions that is not always the range the terms describe
        // (rowidRangeStart explains). A NULL upper bound leaves the range open at its end.
        if (plan.high) {
            lv.high = evaluate(plan.high);
            if (rc_ != SQLITE_OK) return rc_;
            lv.hasHigh = !lv.high.isNull();
            lv.highInt = lv.high.type == Value::Int;
        }
        if (plan.low) {
            Value low = evaluate(plan.low);
            if (rc_ != SQLITE_OK) return rc_;
            // A function's value is a text to the library: abs(-3) starts where '3' does.
            if (plan.low->op == EOp::Function && !low.isNull()) low = Value::text(valueText(low));
            LowerBound kind = lowerBoundKind(low);
            if (kind == LowerBound::NoRows) return SQLITE_OK;
            if (kind == LowerBound::Unknown) {
                refuse("a rowid range from " + valueText(low) + " is not supported");
                return rc_;
            }
            std::string key = rowidRangeStart(low, plan.lowStrict);
            lv.useList = false;
            bool exact = false, eof = false;
            int rc = lv.table->seek(key.data(), key.size(), &exact, &eof);
            if (rc != SQLITE_OK) return rc;
            if (eof) {
                lv.useList = true;  // every row is below the start
            } else {
                lv.scanStarted = true;
                lv.primed = true;
            }
        } else {
            lv.useList = false;
        }
        break;
    }
    case Access::RowidEq: {
        int32_t r = 0;
        if (valueToRowid(evaluate(plan.value), &r)) lv.rowids.push_back(r);
        break;
    }
    case Access::RowidIn: {
        const ValueSet* set = membersOf(*plan.value, context_);
        if (set) {
            for (const std::string& s : set->ordered()) {
                int32_t r = 0;
                if (valueToRowid(Value::text(s), &r)) lv.rowids.push_back(r);
            }
        }
        break;
    }
    case Access::IndexEq:
    case Access::IndexRange: return collectIndexRows(i);
    case Access::MemIndex: {
        Value v = evaluate(plan.value);
        if (rc_ != SQLITE_OK) return rc_;  // the value's own error (a failing subquery)
        // A negative literal beyond 32 bits is an integer spelt otherwise ("-2147483649" is
        // 2147483647): equal to texts of either value, which one key cannot find. Scan.
        if (v.type == Value::Int && !v.s.empty() && textToDouble(v.s.c_str()) != double(v.i)) {
            lv.useList = false;
            return SQLITE_OK;
        }
        int rc = caches_->memIndex.lookup(pager_, *plan.table, plan.memColumn, plan.memNumeric, v, &lv.rowids,
                                          &lv.listError);
        if (rc == SQLITE_NOTFOUND) {
            lv.useList = false;  // too large to keep in memory: scan
            return SQLITE_OK;
        }
        return rc;
    }
    }
    return rc_;
}

int SelectRun::appendKey(const CompiledExpr* valueExpr, bool numericColumn, std::string* key) {
    appendKeyField(*key, evaluate(valueExpr), numericColumn);
    return rc_;  // an error of a subquery inside the value
}

int SelectRun::collectIndexRows(size_t i) {
    Level& lv = levels_[i];
    const LevelPlan& plan = *lv.plan;
    IndexScan scan(pager_, plan.index->root);
    if (plan.inLookup) return collectInSetRows(plan, scan, &lv.rowids);
    std::string prefix, lower, upper;
    int rc = indexKeys(plan, &prefix, &lower, &upper);
    if (rc != SQLITE_OK) return rc;
    bool eof = false;
    if (lower.empty()) {
        rc = scan.seek(prefix, &eof);
    } else {
        rc = scan.seek(lower, &eof);
        if (rc == SQLITE_OK && plan.lowStrict) rc = scan.skip(lower, &eof);
    }
    if (rc == SQLITE_OK)
        rc = scan.collect(prefix, eof, plan.high ? &upper : nullptr, plan.highStrict, &lv.rowids);
    if (rc != SQLITE_OK) return rc;
    if (plan.reverse) std::reverse(lv.rowids.begin(), lv.rowids.end());
    return SQLITE_OK;
}

// The keys of an index lookup or range scan: prefix, the values fixed by =; lower and upper, the
// prefix and a bound on the next column (empty when there is none).
int SelectRun::indexKeys(const LevelPlan& plan, std::string* prefix, std::string* lower, std::string* upper) {
    for (size_t k = 0; k < plan.eqValues.size(); k++) {
        int rc = appendKey(plan.eqValues[k], numericKeyColumn(plan, k), prefix);
        if (rc != SQLITE_OK) return rc;
    }
    size_t boundColumn = plan.eqValues.size();
    if (plan.access != Access::IndexRange || boundColumn >= plan.index->columns.size()) return SQLITE_OK;
    bool numeric = numericKeyColumn(plan, boundColumn);
    if (plan.low) {
        *lower = *prefix;
        int rc = appendKey(plan.low, numeric, lower);
        if (rc != SQLITE_OK) return rc;
    }
    if (plan.high) {
        *upper = *prefix;
        int rc = appendKey(plan.high, numeric, upper);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

// An IN lookup on the first column of an index: the entries equal to each member of the set, in
// the set's order.
int SelectRun::collectInSetRows(const LevelPlan& plan, IndexScan& scan, std::vector<int32_t>* rowids) {
    const ValueSet* set = membersOf(*plan.value, context_);
    if (rc_ != SQLITE_OK) return rc_;
    if (!set) return SQLITE_OK;
    bool numeric = numericKeyColumn(plan, 0);
    std::string prefix;
    for (const std::string& member : set->ordered()) {
        prefix.clear();
        appendKeyField(prefix, Value::text(member), numeric);
        bool eof = false;
        int rc = scan.seek(prefix, &eof);
        if (rc == SQLITE_OK) rc = scan.collect(prefix, eof, nullptr, false, rowids);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

int SelectRun::loadRow(size_t i) {
    int rc = levels_[i].table->data(&levels_[i].data);
    if (rc != SQLITE_OK) return rc;
    return decodeData(i);
}

int SelectRun::decodeData(size_t i) {
    Level& lv = levels_[i];
    int nCol = static_cast<int>(lv.plan->table->def.columns.size());
    if (!decodeRecord(reinterpret_cast<const uint8_t*>(lv.data.data()), static_cast<uint32_t>(lv.data.size()),
                      nCol, &rows_[lv.tab].fields)) {
        return SQLITE_CORRUPT;
    }
    return SQLITE_OK;
}

int SelectRun::nextInLevel(size_t i, bool* found) {
    Level& lv = levels_[i];
    *found = false;
    if (lv.empty) return SQLITE_OK;
    for (;;) {
        int rc;
        if (lv.useList) {
            if (lv.pos >= lv.rowids.size()) return lv.listError;
            int32_t r = lv.rowids[lv.pos++];
            TableRow& row = rows_[lv.tab];
            row.rowid = r;
            // Only a statement on one table shares its rows with the next statement: the rows of
            // a join's levels are rarely read again, and keeping each would cost a copy.
            const bool shared = levels_.size() == 1;
            const TableInfo& table = *lv.plan->table;
            if (shared && caches_->record.find(*pager_, table, r, &lv.data, &row.fields)) {
                rc = SQLITE_OK;
            } else {
                bool exists = false;
                rc = lv.table->seekRowid(r, &exists);
                if (rc != SQLITE_OK) return rc;
                if (!exists) {
                    // The scan witness delivers this row: a seek that misses it is a damaged
                    // tree the reordered plan cannot vouch for.
                    if (lv.checkedRowid) {
                        diverged_ = true;
                        return SQLITE_OK;
                    }
                    continue;
                }
                rc = loadRow(i);
                if (rc == SQLITE_OK && shared) caches_->record.keep(*pager_, table, r, lv.data, row.fields);
            }
        } else {
            bool eof = false;
            if (lv.primed) {
                lv.primed = false;
            } else if (!lv.scanStarted) {
                lv.scanStarted = true;
                rc = lv.table->first(&eof);
                if (rc != SQLITE_OK) return rc;
            } else {
                rc = lv.table->next(&eof);
                if (rc != SQLITE_OK) return rc;
            }
            if (eof) return SQLITE_OK;
            rc = lv.table->rowid(&rows_[lv.tab].rowid);
            if (rc != SQLITE_OK) return rc;
            // The upper bound is compared as any two values are: integers by the sign of their
            // 32-bit difference, so on a table with negative rowids "rowid < 5" ends at once.
            if (lv.hasHigh && beyond(rows_[lv.tab].rowid, lv.high, lv.highInt, lv.plan->highStrict)) {
                // Past the end of a rowid range: the rest of the table is too.
                lv.useList = true;
                lv.rowids.clear();
                lv.pos = 0;
                return SQLITE_OK;
            }
            rc = loadRow(i);
        }
        if (rc != SQLITE_OK) return rc;
        lv.visits++;
        bool pass = passes(lv.plan->filters);
        if (rc_ != SQLITE_OK) return rc_;
        if (pass) {
            *found = true;
            return SQLITE_OK;
        }
    }
}

bool SelectRun::passes(const std::vector<const CompiledExpr*>& filters) {
    for (const CompiledExpr* f : filters) {
        if (!valueIsTrue(evaluate(f))) return false;
        if (rc_ != SQLITE_OK) return false;
    }
    return true;
}

int SelectRun::nextJoinRow(bool* found) {
    *found = false;
    if (finished_) return SQLITE_OK;
    size_t n = levels_.size();
    if (n == 0) {
        if (noFromDone_) return SQLITE_OK;
        noFromDone_ = true;
        finished_ = true;
        *found = passes(prog_->constantFilters);
        return rc_;
    }
    size_t i;
    if (!started_) {
        started_ = true;
        if (!passes(prog_->constantFilters)) {
            finished_ = true;
            return rc_;
        }
        int rc = resetLevel(0);
        if (rc != SQLITE_OK) return rc;
        i = 0;
    } else {
        i = n - 1;
    }
    for (;;) {
        bool has = false;
        int rc = nextInLevel(i, &has);
        if (rc != SQLITE_OK) return rc;
        if (!has) {
            if (i == 0) {
                finished_ = true;
                return SQLITE_OK;
            }
            i--;
            continue;
        }
        if (i + 1 == n) {
            *found = true;
            return SQLITE_OK;
        }
        i++;
        rc = resetLevel(i);
        if (rc != SQLITE_OK) return rc;
    }
}

int SelectRun::produce(bool* haveRow) {
    *haveRow = false;
    size_t nOut = prog_->outputs.size();
    size_t nSort = prog_->sort.size();
    for (;;) {
        bool found = false;
        int rc = nextJoinRow(&found);
        if (rc != SQLITE_OK) return rc;
        if (!found) return SQLITE_OK;
        out_.resize(nOut + nSort);
        for (size_t k = 0; k < nOut; k++) evaluateInto(prog_->outputs[k], &out_[k]);
        for (size_t k = 0; k < nSort; k++) evaluateInto(prog_->sort[k].expr, &out_[nOut + k]);
        if (rc_ != SQLITE_OK) return rc_;
        if (prog_->distinct && !limitBeforeDistinct() && !firstOfItsKey()) continue;
        *haveRow = true;
        return SQLITE_OK;
    }
}

// Over a join, the library counts LIMIT and OFFSET in the joined rows and drops duplicates only
// among the rows they let through: with rows 1, 1, 2, 2, "LIMIT 2" gives 1 alone and "OFFSET 3"
// gives 2. The compiler refuses the shapes beyond the known one (two tables, no ORDER BY).
bool SelectRun::limitBeforeDistinct() const {
    return prog_->distinct && prog_->levels.size() > 1 && (prog_->limit >= 0 || prog_->offset > 0);
}

// DISTINCT: whether the result row in out_ is the first of its key, which it enters.
bool SelectRun::firstOfItsKey() {
    std::string key;
    for (size_t k = 0; k < prog_->outputs.size(); k++) {
        // The library finds duplicates by the values' index keys, and making the key of a number
        // in a numeric column turns the value itself into a double: the row kept shows 1.5e9 as
        // 1500000000, 12.50 as 12.5, 007 as 7, 1e400 as inf. An integer literal that keeps its
        // spelling shows its integer instead: -0 as 0, -039 as -39, -2147483649 as 2147483647.
        Value& v = out_[k];
        if (prog_->outputs[k]->numeric && v.type == Value::Text && looksLikeNumber(v.s.c_str()))
            v = Value::real(textToDouble(v.s.c_str()));
        if (v.type == Value::Int) v.s.clear();
        appendKeyField(key, v, prog_->outputs[k]->numeric);
    }
    return seen_.insert(key).second;
}

int SelectRun::gatherSorted() {
    bool used = false;
    int rc = gatherReordered(&used);
    if (used || rc != SQLITE_OK) return rc;
    return gatherInLibraryOrder();
}

int SelectRun::gatherInLibraryOrder() {
    size_t nOut = prog_->outputs.size();
    bool has = false;
    for (;;) {
        int rc = produce(&has);
        if (rc != SQLITE_OK) return rc;
        if (!has) break;
        sortedRows_.push_back(out_);
    }
    // Equal keys leave the library's sorter in the reverse of the order they went in.
    std::reverse(sortedRows_.begin(), sortedRows_.end());
    const std::vector<SortTerm>& terms = prog_->sort;
    std::stable_sort(sortedRows_.begin(), sortedRows_.end(),
                     [&](const std::vector<Value>& a, const std::vector<Value>& b) {
                         return compareSortRows(terms, a, b, nOut) < 0;
                     });
    return SQLITE_OK;
}

int SelectRun::step(bool* haveRow) {
    *haveRow = false;
    size_t nOut = prog_->outputs.size();
    for (;;) {
        if (prog_->limit >= 0 && emitted_ >= prog_->limit) return SQLITE_OK;
        if (!prog_->sort.empty()) {
            if (!sortedReady_) {
                int rc = gatherSorted();
                if (rc != SQLITE_OK) return rc;
                sortedReady_ = true;
            }
            if (sortedPos_ >= sortedRows_.size()) return SQLITE_OK;
            out_ = std::move(sortedRows_[sortedPos_++]);
        } else {
            bool has = false;
            int rc = produce(&has);
            if (rc != SQLITE_OK) return rc;
            if (!has) return SQLITE_OK;
        }
        if (skipped_ < prog_->offset) {
            skipped_++;
            continue;
        }
        out_.resize(nOut);
        emitted_++;
        if (limitBeforeDistinct() && !firstOfItsKey()) continue;
        *haveRow = true;
        return SQLITE_OK;
    }
}

// --- subqueries -----------------------------------------------------------------------

void SelectRun::refuse(const std::string& message) {
    if (rc_ != SQLITE_OK) return;
    rc_ = SQLITE_ERROR;
    message_ = message;
}

const ValueSet* SelectRun::subquerySet(const CompiledExpr& e) {
    auto it = sets_.find(&e);
    if (it != sets_.end()) return it->second.get();
    auto members = std::make_unique<ValueSet>(ValueSet::Kind::Sorted);
    SelectRun sub(e.sub, pager_, caches_);
    bool has = false;
    for (;;) {
        int rc = sub.step(&has);
        if (rc != SQLITE_OK) {
            rc_ = rc;
            message_ = sub.message_;
            break;
        }
        if (!has) break;
        const Value& v = sub.row()[0];
        if (!v.isNull()) members->insert(valueText(v));
    }
    const ValueSet* result = members.get();
    sets_[&e] = std::move(members);
    return result;
}

Value SelectRun::subqueryValue(const CompiledExpr& e) {
    auto it = scalars_.find(&e);
    if (it != scalars_.end()) return it->second;
    Value result;
    SelectRun sub(e.sub, pager_, caches_);
    bool has = false;
    int rc = sub.step(&has);
    if (rc != SQLITE_OK) {
        rc_ = rc;
        message_ = sub.message_;
    } else if (has) {
        result = sub.row()[0];
        // The library's sorter hands a NULL back as an empty text: a sorted subquery whose
        // first value is NULL gives ''.
        if (result.isNull() && !e.sub->sort.empty()) result = Value::text(std::string());
    }
    scalars_[&e] = result;
    return result;
}

}  // namespace sqlite2
