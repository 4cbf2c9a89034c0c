/*
** Running a compiled SELECT. A level is one table of the FROM list: it either walks its table
** b-tree (full scans and rowid ranges) or visits a list of rowids that its access path computed
** when the level was (re)started for the current rows of the outer levels: the rowid looked up,
** the members of an IN set in set order, the entries of an index scan, or the hits of an
** in-memory index. Every candidate row is then tested against the level's WHERE terms.
*/
#include "exec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "format.h"
#include "result_codes.h"

namespace sqlite2 {

struct SelectRun::Level {
    const LevelPlan* plan = nullptr;
    std::unique_ptr<BtCursor> table;
    bool empty = false;    // nothing to read (no b-tree)
    bool useList = false;  // candidates are rowids[pos..]
    std::vector<int32_t> rowids;
    size_t pos = 0;
    bool scanStarted = false;  // table walk begun
    bool primed = false;       // the cursor stands on an entry not yet visited
    bool hasHigh = false;      // rowid range: stop after this rowid
    int32_t high = 0;
    int32_t rowid = 0;  // the current row
    std::string data;
    std::vector<FieldView> fields;
};

namespace {

int32_t toInt32(const Value& v) {
    if (v.type == Value::Int) return v.i;
    double d = valueToDouble(v);
    if (!(d > -2147483649.0)) return INT32_MIN;
    if (!(d < 2147483648.0)) return INT32_MAX;
    return static_cast<int32_t>(d);
}

int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

Value boolean(bool b) { return Value::integer(b ? 1 : 0); }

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

bool startsWith(const std::string& s, size_t n, const std::string& prefix) {
    return n >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

size_t utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80) n++;
    }
    return n;
}

// Byte offset of the character number chars (0-based) in s.
size_t utf8Offset(const std::string& s, size_t chars) {
    size_t i = 0;
    while (i < s.size() && chars > 0) {
        i++;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) i++;
        chars--;
    }
    return i;
}

}  // namespace

Value evaluateConstant(const Expr* e) {
    SelectRun run(nullptr, nullptr, nullptr);
    return run.evaluate(e);
}

SelectRun::SelectRun(std::shared_ptr<const CompiledSelect> program, Pager* pager, MemIndexCache* memIndex)
    : prog_(std::move(program)), pager_(pager), memIndex_(memIndex) {
    if (!prog_) return;
    for (const LevelPlan& plan : prog_->levels) {
        auto lv = std::make_unique<Level>();
        lv->plan = &plan;
        lv->empty = plan.table->root == 0 || !pager_;
        if (!lv->empty) lv->table = std::make_unique<BtCursor>(pager_, plan.table->root);
        levels_.push_back(std::move(lv));
    }
}

SelectRun::~SelectRun() = default;

// --- rows of one level -----------------------------------------------------------------

int SelectRun::resetLevel(size_t i) {
    Level& lv = *levels_[i];
    const LevelPlan& plan = *lv.plan;
    lv.rowids.clear();
    lv.pos = 0;
    lv.scanStarted = false;
    lv.primed = false;
    lv.hasHigh = false;
    lv.useList = true;
    if (lv.empty) return SQLITE_OK;
    switch (plan.access) {
    case Access::FullScan: lv.useList = false; break;
    case Access::RowidRange: {
        lv.useList = false;
        int32_t r = 0;
        if (plan.high && valueToRowid(evaluate(plan.high), &r)) {
            lv.hasHigh = true;
            lv.high = r;
        }
        if (plan.low && valueToRowid(evaluate(plan.low), &r)) {
            uint8_t key[4];
            encodeRowidKey(r, key);
            bool exact = false, eof = false;
            int rc = lv.table->seek(key, 4, &exact, &eof);
            if (rc != SQLITE_OK) return rc;
            if (eof) {
                lv.useList = true;  // every row is below the start
            } else {
                lv.scanStarted = true;
                lv.primed = true;
            }
        }
        break;
    }
    case Access::RowidEq: {
        int32_t r = 0;
        if (valueToRowid(evaluate(plan.value), &r)) lv.rowids.push_back(r);
        break;
    }
    case Access::RowidIn: {
        const ValueSet* set = plan.value->op == EOp::InList ? plan.value->set.get() : subquerySet(plan.value);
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
        int rc = memIndex_->lookup(pager_, *plan.table, plan.memColumn, plan.memNumeric, v, &lv.rowids);
        if (rc == SQLITE_NOTFOUND) {
            lv.useList = false;  // too large to keep in memory: scan
            return SQLITE_OK;
        }
        return rc;
    }
    }
    return rc_;
}

int SelectRun::buildKey(const Expr* valueExpr, bool numericColumn, std::string* key) {
    appendKeyField(*key, evaluate(valueExpr), numericColumn);
    return rc_;
}

int SelectRun::collectIndexRows(size_t i) {
    Level& lv = *levels_[i];
    const LevelPlan& plan = *lv.plan;
    const IndexInfo& idx = *plan.index;
    const TableDef& def = plan.table->def;
    auto numericAt = [&](size_t k) {
        int c = idx.columns[k];
        return plan.table->isRowidAlias(c) || def.columns[c].numeric;
    };
    BtCursor cur(pager_, idx.root);
    std::string key;
    int rc = SQLITE_OK;

    // Appends the rowids of the entries from the cursor's position on while their key (without
    // the rowid) starts with prefix and lies within the upper bound.
    auto scan = [&](const std::string& prefix, bool eof, const std::string* upper, bool upperStrict) -> int {
        while (!eof) {
            int rc2 = cur.key(&key);
            if (rc2 != SQLITE_OK) return rc2;
            if (key.size() < 4) return SQLITE_CORRUPT;
            size_t n = key.size() - 4;
            if (!startsWith(key, n, prefix)) break;
            if (upper) {
                size_t m = std::min(n, upper->size());
                int c = std::memcmp(key.data(), upper->data(), m);
                if (c > 0 || (upperStrict && c == 0 && n >= upper->size())) break;
            }
            lv.rowids.push_back(decodeRowidKey(reinterpret_cast<const uint8_t*>(key.data()) + n));
            rc2 = cur.next(&eof);
            if (rc2 != SQLITE_OK) return rc2;
        }
        return SQLITE_OK;
    };
    auto seekTo = [&](const std::string& k, bool* eof) -> int {
        bool exact = false;
        if (k.empty()) return cur.first(eof);
        return cur.seek(k.data(), k.size(), &exact, eof);
    };

    std::string prefix;
    if (plan.access == Access::IndexEq && plan.inLookup) {
        const ValueSet* set = plan.value->op == EOp::InList ? plan.value->set.get() : subquerySet(plan.value);
        if (rc_ != SQLITE_OK) return rc_;
        if (!set) return SQLITE_OK;
        for (const std::string& s : set->ordered()) {
            prefix.clear();
            appendKeyField(prefix, Value::text(s), numericAt(0));
            bool eof = false;
            rc = seekTo(prefix, &eof);
            if (rc == SQLITE_OK) rc = scan(prefix, eof, nullptr, false);
            if (rc != SQLITE_OK) return rc;
        }
        return SQLITE_OK;
    }
    for (size_t k = 0; k < plan.eqValues.size(); k++) {
        rc = buildKey(plan.eqValues[k], numericAt(k), &prefix);
        if (rc != SQLITE_OK) return rc;
    }
    std::string lower, upper;
    size_t boundColumn = plan.eqValues.size();
    if (plan.access == Access::IndexRange && boundColumn < idx.columns.size()) {
        if (plan.low) {
            lower = prefix;
            rc = buildKey(plan.low, numericAt(boundColumn), &lower);
            if (rc != SQLITE_OK) return rc;
        }
        if (plan.high) {
            upper = prefix;
            rc = buildKey(plan.high, numericAt(boundColumn), &upper);
            if (rc != SQLITE_OK) return rc;
        }
    }
    bool eof = false;
    if (!lower.empty()) {
        rc = seekTo(lower, &eof);
        // A strict lower bound skips the entries equal to it.
        while (rc == SQLITE_OK && !eof && plan.lowStrict) {
            rc = cur.key(&key);
            if (rc != SQLITE_OK) break;
            if (key.size() < 4) return SQLITE_CORRUPT;
            if (!startsWith(key, key.size() - 4, lower)) break;
            rc = cur.next(&eof);
        }
    } else {
        rc = seekTo(prefix, &eof);
    }
    if (rc == SQLITE_OK) rc = scan(prefix, eof, plan.high ? &upper : nullptr, plan.highStrict);
    if (rc != SQLITE_OK) return rc;
    if (plan.reverse) std::reverse(lv.rowids.begin(), lv.rowids.end());
    return SQLITE_OK;
}

int SelectRun::loadRow(Level& lv, bool* ok) {
    *ok = false;
    int rc = lv.table->data(&lv.data);
    if (rc != SQLITE_OK) return rc;
    int nCol = static_cast<int>(lv.plan->table->def.columns.size());
    if (!decodeRecord(reinterpret_cast<const uint8_t*>(lv.data.data()), static_cast<uint32_t>(lv.data.size()),
                      nCol, &lv.fields)) {
        return SQLITE_CORRUPT;
    }
    *ok = true;
    return SQLITE_OK;
}

int SelectRun::nextInLevel(size_t i, bool* found) {
    Level& lv = *levels_[i];
    *found = false;
    if (lv.empty) return SQLITE_OK;
    for (;;) {
        int rc;
        if (lv.useList) {
            if (lv.pos >= lv.rowids.size()) return SQLITE_OK;
            int32_t r = lv.rowids[lv.pos++];
            bool exists = false;
            rc = lv.table->seekRowid(r, &exists);
            if (rc != SQLITE_OK) return rc;
            if (!exists) continue;
            lv.rowid = r;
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
            rc = lv.table->rowid(&lv.rowid);
            if (rc != SQLITE_OK) return rc;
            if (lv.hasHigh && lv.rowid > lv.high) {
                // Past the end of a rowid range: the rest of the table is too.
                lv.useList = true;
                lv.rowids.clear();
                lv.pos = 0;
                return SQLITE_OK;
            }
        }
        bool ok = false;
        rc = loadRow(lv, &ok);
        if (rc != SQLITE_OK) return rc;
        bool pass = passes(lv.plan->filters);
        if (rc_ != SQLITE_OK) return rc_;
        if (pass) {
            *found = true;
            return SQLITE_OK;
        }
    }
}

bool SelectRun::passes(const std::vector<const Expr*>& filters) {
    for (const Expr* f : filters) {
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
        for (size_t k = 0; k < nOut; k++) out_[k] = evaluate(prog_->outputs[k]);
        for (size_t k = 0; k < nSort; k++) out_[nOut + k] = evaluate(prog_->sort[k].expr);
        if (rc_ != SQLITE_OK) return rc_;
        if (prog_->distinct) {
            std::string key;
            for (size_t k = 0; k < nOut; k++) {
                appendKeyField(key, out_[k], prog_->outputs[k]->numeric);
            }
            if (!seen_.insert(key).second) continue;
        }
        *haveRow = true;
        return SQLITE_OK;
    }
}

int SelectRun::step(bool* haveRow) {
    *haveRow = false;
    size_t nOut = prog_->outputs.size();
    for (;;) {
        if (prog_->limit >= 0 && emitted_ >= prog_->limit) return SQLITE_OK;
        if (!prog_->sort.empty()) {
            if (!sortedReady_) {
                bool has = false;
                for (;;) {
                    int rc = produce(&has);
                    if (rc != SQLITE_OK) return rc;
                    if (!has) break;
                    sortedRows_.push_back(out_);
                }
                // Equal keys leave the library's sorter in the reverse of the order they
                // went in.
                std::reverse(sortedRows_.begin(), sortedRows_.end());
                const std::vector<SortTerm>& terms = prog_->sort;
                std::stable_sort(sortedRows_.begin(), sortedRows_.end(),
                                 [&](const std::vector<Value>& a, const std::vector<Value>& b) {
                                     for (size_t k = 0; k < terms.size(); k++) {
                                         int c = compareSortKeys(a[nOut + k], b[nOut + k], terms[k].numeric);
                                         if (terms[k].desc) c = -c;
                                         if (c != 0) return c < 0;
                                     }
                                     return false;
                                 });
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
        *haveRow = true;
        return SQLITE_OK;
    }
}

// --- expressions -----------------------------------------------------------------------

Value SelectRun::column(int tab, int col) {
    if (tab < 0 || size_t(tab) >= levels_.size()) return Value::null();
    const Level& lv = *levels_[tab];
    if (col < 0 || lv.plan->table->isRowidAlias(col)) return Value::integer(lv.rowid);
    if (size_t(col) >= lv.fields.size()) return Value::null();
    const FieldView& f = lv.fields[col];
    if (!f.text) return Value::null();
    return Value::text(f.text, f.size);
}

const ValueSet* SelectRun::subquerySet(const Expr* e) {
    auto it = sets_.find(e);
    if (it != sets_.end()) return it->second.get();
    auto set = std::make_unique<ValueSet>(ValueSet::Kind::Sorted);
    if (pager_ && e->sub) {
        SelectRun sub(e->sub, pager_, memIndex_);
        bool has = false;
        for (;;) {
            int rc = sub.step(&has);
            if (rc != SQLITE_OK) {
                rc_ = rc;
                break;
            }
            if (!has) break;
            const Value& v = sub.row()[0];
            if (!v.isNull()) set->insert(valueText(v));
        }
    }
    const ValueSet* result = set.get();
    sets_[e] = std::move(set);
    return result;
}

Value SelectRun::scalar(const Expr* e) {
    auto it = scalars_.find(e);
    if (it != scalars_.end()) return it->second;
    Value result;
    if (pager_ && e->sub) {
        SelectRun sub(e->sub, pager_, memIndex_);
        bool has = false;
        int rc = sub.step(&has);
        if (rc != SQLITE_OK) rc_ = rc;
        else if (has) result = sub.row()[0];
    }
    scalars_[e] = result;
    return result;
}

Value SelectRun::function(const Expr* e) {
    const std::string& name = e->text;
    std::vector<Value> args;
    for (const auto& a : e->list) args.push_back(evaluate(a.get()));
    if (equalsNoCase(name, "ifnull") || equalsNoCase(name, "coalesce")) {
        for (Value& v : args) {
            if (!v.isNull()) return v;
        }
        return Value::null();
    }
    for (const Value& v : args) {
        if (v.isNull()) return Value::null();
    }
    std::string text = valueText(args[0]);
    if (equalsNoCase(name, "length")) return Value::integer(int32_t(utf8Length(text)));
    if (equalsNoCase(name, "lower") || equalsNoCase(name, "upper")) {
        bool up = equalsNoCase(name, "upper");
        for (char& c : text) {
            if (up && c >= 'a' && c <= 'z') c = char(c - 32);
            if (!up && c >= 'A' && c <= 'Z') c = char(c + 32);
        }
        return Value::text(text);
    }
    if (equalsNoCase(name, "abs")) {
        if (args[0].type == Value::Int) {
            return args[0].i == INT32_MIN ? Value::real(2147483648.0)
                                          : Value::integer(args[0].i < 0 ? -args[0].i : args[0].i);
        }
        if (args[0].type == Value::Real) return Value::real(std::fabs(args[0].r));
        // The library drops the minus sign of a stored number and keeps its spelling.
        if (text.size() > 1 && text[0] == '-' && text[1] >= '0' && text[1] <= '9') {
            text.erase(0, 1);
        }
        return Value::text(text);
    }
    if (equalsNoCase(name, "substr")) {
        int64_t len = int64_t(utf8Length(text));
        int64_t p1 = toInt32(args[1]);
        int64_t p2 = toInt32(args[2]);
        if (p1 < 0) {
            p1 += len;
            if (p1 < 0) {
                p2 += p1;
                p1 = 0;
            }
        } else if (p1 > 0) {
            p1--;
        }
        if (p1 > len) p1 = len;
        if (p2 < 0) p2 = 0;
        if (p1 + p2 > len) p2 = len - p1;
        size_t from = utf8Offset(text, size_t(p1));
        size_t to = utf8Offset(text, size_t(p1 + p2));
        return Value::text(text.substr(from, to - from));
    }
    return Value::null();
}

Value SelectRun::evaluate(const Expr* e) {
    if (e->alias) return evaluate(e->alias);
    switch (e->op) {
    case EOp::Column: return column(e->tab, e->col);
    case EOp::Null:
    case EOp::Integer:
    case EOp::Float:
    case EOp::String:
    case EOp::Variable: return e->literal;
    case EOp::Id:
    case EOp::Dotted: return Value::null();  // never left after compilation
    case EOp::Pos: return evaluate(e->left.get());
    case EOp::Neg: {
        Value v = evaluate(e->left.get());
        if (v.isNull()) return v;
        if (v.type == Value::Int) return Value::integer(wrap(-int64_t(v.i)));
        return Value::real(-valueToDouble(v));
    }
    case EOp::BitNot: {
        Value v = evaluate(e->left.get());
        if (v.isNull()) return v;
        return Value::integer(~toInt32(v));
    }
    case EOp::Not: {
        Value v = evaluate(e->left.get());
        if (v.isNull()) return v;
        return boolean(!valueIsTrue(v));
    }
    case EOp::Add:
    case EOp::Sub:
    case EOp::Mul:
    case EOp::Div:
    case EOp::Rem: {
        Value a = evaluate(e->left.get());
        Value b = evaluate(e->right.get());
        if (a.isNull() || b.isNull()) return Value::null();
        if (a.type == Value::Int && b.type == Value::Int) {
            int64_t x = a.i, y = b.i;
            switch (e->op) {
            case EOp::Add: return Value::integer(wrap(x + y));
            case EOp::Sub: return Value::integer(wrap(x - y));
            case EOp::Mul: return Value::integer(wrap(x * y));
            case EOp::Div: return y == 0 ? Value::null() : Value::integer(wrap(x / y));
            default: return y == 0 ? Value::null() : Value::integer(wrap(x % y));
            }
        }
        double x = valueToDouble(a), y = valueToDouble(b);
        switch (e->op) {
        case EOp::Add: return Value::real(x + y);
        case EOp::Sub: return Value::real(x - y);
        case EOp::Mul: return Value::real(x * y);
        case EOp::Div: return y == 0 ? Value::null() : Value::real(x / y);
        default: {
            int64_t ix = toInt32(a), iy = toInt32(b);
            if (iy == 0) return Value::null();
            return Value::real(double(ix % iy));
        }
        }
    }
    case EOp::BitAnd:
    case EOp::BitOr:
    case EOp::Shl:
    case EOp::Shr: {
        Value a = evaluate(e->left.get());
        Value b = evaluate(e->right.get());
        if (a.isNull() || b.isNull()) return Value::null();
        int32_t x = toInt32(a), y = toInt32(b);
        switch (e->op) {
        case EOp::BitAnd: return Value::integer(x & y);
        case EOp::BitOr: return Value::integer(x | y);
        case EOp::Shl: return Value::integer(y < 0 || y >= 32 ? 0 : wrap(int64_t(uint32_t(x) << y)));
        default:
            if (y < 0) return Value::integer(0);
            if (y >= 32) return Value::integer(x < 0 ? -1 : 0);
            return Value::integer(x >> y);
        }
    }
    case EOp::Concat: {
        Value a = evaluate(e->left.get());
        Value b = evaluate(e->right.get());
        if (a.isNull() || b.isNull()) return Value::null();
        return Value::text(valueText(a) + valueText(b));
    }
    case EOp::Eq:
    case EOp::Ne:
    case EOp::Lt:
    case EOp::Le:
    case EOp::Gt:
    case EOp::Ge: {
        Value a = evaluate(e->left.get());
        Value b = evaluate(e->right.get());
        if (a.isNull() || b.isNull()) return Value::null();
        int c = compareValues(a, b, e->left->numeric || e->right->numeric);
        switch (e->op) {
        case EOp::Eq: return boolean(c == 0);
        case EOp::Ne: return boolean(c != 0);
        case EOp::Lt: return boolean(c < 0);
        case EOp::Le: return boolean(c <= 0);
        case EOp::Gt: return boolean(c > 0);
        default: return boolean(c >= 0);
        }
    }
    case EOp::And: {
        Value a = evaluate(e->left.get());
        if (!a.isNull() && !valueIsTrue(a)) return boolean(false);
        Value b = evaluate(e->right.get());
        if (!b.isNull() && !valueIsTrue(b)) return boolean(false);
        if (a.isNull() || b.isNull()) return Value::null();
        return boolean(true);
    }
    case EOp::Or: {
        Value a = evaluate(e->left.get());
        if (!a.isNull() && valueIsTrue(a)) return boolean(true);
        Value b = evaluate(e->right.get());
        if (!b.isNull() && valueIsTrue(b)) return boolean(true);
        if (a.isNull() || b.isNull()) return Value::null();
        return boolean(false);
    }
    case EOp::IsNull: return boolean(evaluate(e->left.get()).isNull());
    case EOp::NotNull: return boolean(!evaluate(e->left.get()).isNull());
    case EOp::Like:
    case EOp::Glob: {
        Value a = evaluate(e->left.get());
        Value b = evaluate(e->right.get());
        if (a.isNull() || b.isNull()) return Value::null();
        std::string text = valueText(a), pattern = valueText(b);
        bool m = e->op == EOp::Like ? likeMatch(pattern.c_str(), text.c_str())
                                    : globMatch(pattern.c_str(), text.c_str());
        return boolean(m != e->negate);
    }
    case EOp::Between: {
        Value x = evaluate(e->left.get());
        Value lo = evaluate(e->list[0].get());
        Value hi = evaluate(e->list[1].get());
        // Both bounds compare with the numeric rule, whatever the datatypes.
        Value geLow = (x.isNull() || lo.isNull()) ? Value::null() : boolean(compareValues(x, lo, true) >= 0);
        Value leHigh = (x.isNull() || hi.isNull()) ? Value::null() : boolean(compareValues(x, hi, true) <= 0);
        Value r;
        if ((!geLow.isNull() && !valueIsTrue(geLow)) || (!leHigh.isNull() && !valueIsTrue(leHigh))) {
            r = boolean(false);
        } else if (geLow.isNull() || leHigh.isNull()) {
            return Value::null();
        } else {
            r = boolean(true);
        }
        return e->negate ? boolean(!valueIsTrue(r)) : r;
    }
    case EOp::InList:
    case EOp::InSelect: {
        Value x = evaluate(e->left.get());
        if (x.isNull()) return Value::null();
        const ValueSet* set = e->op == EOp::InList ? e->set.get() : subquerySet(e);
        bool in = set && set->contains(valueText(x));
        return boolean(in != e->negate);
    }
    case EOp::Scalar: return scalar(e);
    case EOp::Function: return function(e);
    }
    return Value::null();
}

}  // namespace sqlite2
