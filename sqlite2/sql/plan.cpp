/*
** Planning a compiled SELECT, in the steps planSelect takes:
**
**   1. The WHERE clause is cut into its AND terms, and each term into the sides on which it
**      compares a column with something else ("t.a < 5", "5 > t.a" and "t.a IN (...)" are all the
**      side t.a < 5 or t.a IN ...; "t.a = u.b" has two sides).
**   2. For each FROM table in turn, with the tables before it known: a rowid side decides the
**      access path outright when it is = or IN; otherwise each index is scored and the best one
**      gives an equality lookup or a range scan, a rowid range comes next, and a full scan last.
**   3. ORDER BY is served by an index of the first table when one delivers its order.
**   4. A full scan that an unindexed = side could narrow becomes an in-memory index lookup.
**   5. Every term not used up by an access path is tested at the first level where all its tables
**      are known.
**   6. A join may get a second plan that reads its tables in another order (join_order.h).
*/
#include "plan.h"

#include "join_order.h"

namespace sqlite2 {

uint32_t tableBit(size_t i) { return i < 32 ? 1u << i : 0; }

uint32_t maskOf(const CompiledExpr* e) {
    if (!e) return 0;
    if (e->op == EOp::Alias) return maskOf(e->target);
    uint32_t m = 0;
    if (e->op == EOp::Column && e->tab >= 0) m |= tableBit(size_t(e->tab));
    m |= maskOf(e->left) | maskOf(e->right);
    for (const CompiledExpr* x : e->list) m |= maskOf(x);
    return m;
}

namespace {

bool isComparison(EOp op) {
    return op == EOp::Eq || op == EOp::Lt || op == EOp::Le || op == EOp::Gt || op == EOp::Ge;
}
bool isIn(EOp op) { return op == EOp::InList || op == EOp::InSelect; }
bool isUpperBound(EOp op) { return op == EOp::Lt || op == EOp::Le; }
bool isLowerBound(EOp op) { return op == EOp::Gt || op == EOp::Ge; }

// The comparison seen from its other operand: a < b is b > a.
EOp mirrored(EOp op) {
    switch (op) {
    case EOp::Lt: return EOp::Gt;
    case EOp::Le: return EOp::Ge;
    case EOp::Gt: return EOp::Lt;
    case EOp::Ge: return EOp::Le;
    default: return op;
    }
}

// One side of a WHERE term on which a column of a FROM table is compared: "col op other", with op
// as seen from the column.
struct ColumnSide {
    size_t term = 0;   // the term it belongs to
    int tab = -1;      // the column's table
    int col = -1;      // the column; -1 for the rowid or its INTEGER PRIMARY KEY alias
    EOp op = EOp::Eq;  // Eq, Lt, Le, Gt, Ge, or InList / InSelect (with no other)
    const CompiledExpr* other = nullptr;
    uint32_t otherMask = 0;  // the tables other reads

    // Usable where the tables in known have their rows.
    bool readyAt(uint32_t known) const { return (otherMask & ~known) == 0; }
};

// One AND term of the WHERE clause.
struct Term {
    const CompiledExpr* e = nullptr;
    uint32_t mask = 0;      // tables the whole term reads
    bool consumed = false;  // the access path makes it true; no filter tests it
    ColumnSide sides[2];    // its column sides, the left operand's first
    int nSides = 0;
};

// How well an index serves the sides of its table, in the library's terms: 8 per leading column
// fixed by =, plus 1 for an upper (< or <=) and 2 for a lower (> or >=) bound on the column after
// them; an IN on the first column counts 4, and only when nothing else does. The higher value
// wins; 0 is of no use.
struct IndexScore {
    int eqColumns = 0;
    bool upperBound = false;
    bool lowerBound = false;
    bool inFirst = false;

    int value() const {
        int v = eqColumns * 8 + (upperBound ? 1 : 0) + (lowerBound ? 2 : 0);
        return v == 0 && inFirst ? 4 : v;
    }
    // Only the IN on the first column counts.
    bool inOnly() const { return value() == 4; }
    bool hasBound() const { return upperBound || lowerBound; }
};

// The rowid sides that apply to a table: the last = or IN, upper and lower bound among them.
struct RowidSides {
    const ColumnSide* eq = nullptr;
    const ColumnSide* upper = nullptr;
    const ColumnSide* lower = nullptr;

    bool any() const { return eq || upper || lower; }
};

// What the access path of a table was chosen from, as the ORDER BY step needs it.
struct LevelChoice {
    IndexScore score;    // of the best index (none: value 0)
    bool rowid = false;  // a rowid side applied
};

class Planner {
public:
    explicit Planner(CompiledSelect* cs) : cs_(cs) {}

    void plan(const CompiledExpr* where, const std::vector<OrderByTerm>& orderBy) {
        if (where) splitAnd(where);
        for (size_t i = 0; i < terms_.size(); i++) findSides(i);
        size_t nTab = cs_->tables.size();
        cs_->levels.resize(nTab);
        LevelChoice first;  // the ORDER BY step needs the first table's
        for (size_t i = 0; i < nTab; i++) {
            LevelChoice choice = chooseAccess(i);
            if (i == 0) first = choice;
        }
        if (!orderBy.empty() && !orderByIndex(orderBy, first)) sortRows(orderBy);
        useMemIndices();
        placeFilters();
    }

private:
    // --- 1. terms and sides ---
    void splitAnd(const CompiledExpr* e) {
        if (e->op == EOp::And) {
            splitAnd(e->left);
            splitAnd(e->right);
            return;
        }
        Term t;
        t.e = e;
        t.mask = maskOf(e);
        terms_.push_back(t);
    }

    // The column a plain column reference stands for: -1 for the rowid or its alias.
    int columnOf(const CompiledExpr* e) const {
        const TableInfo* t = cs_->tables[e->tab];
        return (e->col < 0 || t->isRowidAlias(e->col)) ? -1 : e->col;
    }

    // The sides of a comparison or a (non-negated) IN whose left operand, or right operand of a
    // comparison, is a column; the left one first.
    void findSides(size_t term) {
        Term& t = terms_[term];
        const CompiledExpr* e = t.e;
        bool in = isIn(e->op) && !e->negate;
        if (!isComparison(e->op) && !in) return;
        if (e->left->op == EOp::Column) {
            ColumnSide s;
            s.term = term;
            s.tab = e->left->tab;
            s.col = columnOf(e->left);
            s.op = e->op;
            // The other side of an IN is its list (constant) or an uncorrelated subquery.
            if (!in) {
                s.other = e->right;
                s.otherMask = maskOf(e->right);
            }
            for (const CompiledExpr* x : e->list) s.otherMask |= maskOf(x);
            t.sides[t.nSides++] = s;
        }
        if (!in && e->right->op == EOp::Column) {
            ColumnSide s;
            s.term = term;
            s.tab = e->right->tab;
            s.col = columnOf(e->right);
            s.op = mirrored(e->op);
            s.other = e->left;
            s.otherMask = maskOf(e->left);
            t.sides[t.nSides++] = s;
        }
    }

    // The first side of table tab, usable with the tables in known, that satisfies want.
    template <typename Want>
    const ColumnSide* firstSide(int tab, uint32_t known, Want want) const {
        for (const Term& t : terms_) {
            for (int k = 0; k < t.nSides; k++) {
                const ColumnSide& s = t.sides[k];
                if (s.tab == tab && s.readyAt(known) && want(s)) return &s;
            }
        }
        return nullptr;
    }

    // --- 2. access paths ---
    LevelChoice chooseAccess(size_t i) {
        LevelPlan& lv = cs_->levels[i];
        lv.table = cs_->tables[i];
        int tab = int(i);
        uint32_t known = 0;
        for (size_t k = 0; k < i; k++) known |= tableBit(k);

        LevelChoice choice;
        RowidSides rowid = findRowidSides(tab, known);
        if (!rowid.eq) lv.index = bestIndex(lv.table, tab, known, &choice.score);
        choice.rowid = rowid.any();
        if (rowid.eq) {
            planRowidLookup(lv, *rowid.eq);
        } else if (lv.index && !choice.score.hasBound()) {
            planIndexLookup(lv, tab, known, choice.score.inOnly() ? 1 : choice.score.eqColumns);
        } else if (rowid.upper || rowid.lower) {
            planRowidRange(lv, rowid);
        } else if (lv.index) {
            planIndexRange(lv, tab, known, choice.score.eqColumns);
        } else {
            lv.access = Access::FullScan;
        }
        return choice;
    }

    RowidSides findRowidSides(int tab, uint32_t known) const {
        RowidSides found;
        for (const Term& t : terms_) {
            for (int k = 0; k < t.nSides; k++) {
                const ColumnSide& s = t.sides[k];
                if (s.tab != tab || s.col != -1 || !s.readyAt(known)) continue;
                if (s.op == EOp::Eq || isIn(s.op)) found.eq = &s;
                else if (isUpperBound(s.op)) found.upper = &s;
                else found.lower = &s;
            }
        }
        return found;
    }

    // The first index of the table's list with the highest score; null when none scores.
    const IndexInfo* bestIndex(const TableInfo* table, int tab, uint32_t known, IndexScore* best) const {
        const IndexInfo* chosen = nullptr;
        for (const IndexInfo& idx : table->indices) {
            IndexScore score = scoreIndex(idx, tab, known);
            if (score.value() > best->value()) {
                chosen = &idx;
                *best = score;
            }
        }
        return chosen;
    }

    IndexScore scoreIndex(const IndexInfo& idx, int tab, uint32_t known) const {
        // Bit k: the index's column k has such a side.
        uint32_t eq = 0, upper = 0, lower = 0;
        IndexScore score;
        for (const Term& t : terms_) {
            for (int side = 0; side < t.nSides; side++) {
                const ColumnSide& s = t.sides[side];
                if (s.tab != tab || !s.readyAt(known)) continue;
                for (size_t k = 0; k < idx.columns.size() && k < 32; k++) {
                    if (idx.columns[k] != s.col) continue;
                    if (isIn(s.op)) {
                        if (k == 0) score.inFirst = true;
                    } else if (s.op == EOp::Eq) {
                        eq |= 1u << k;
                    } else if (isUpperBound(s.op)) {
                        upper |= 1u << k;
                    } else {
                        lower |= 1u << k;
                    }
                    break;
                }
            }
        }
        int n = 0;
        while (n < int(idx.columns.size()) && n < 31 && (eq >> n) & 1u) n++;
        score.eqColumns = n;
        uint32_t next = 1u << n;
        score.upperBound = (upper & next) != 0;
        score.lowerBound = (lower & next) != 0;
        return score;
    }

    void planRowidLookup(LevelPlan& lv, const ColumnSide& s) {
        Term& t = terms_[s.term];
        t.consumed = true;
        if (s.op == EOp::Eq) {
            lv.access = Access::RowidEq;
            lv.value = s.other;
        } else {
            lv.access = Access::RowidIn;
            lv.value = t.e;
        }
    }

    // Equality on the first n columns of lv.index, or an IN on its first column alone.
    void planIndexLookup(LevelPlan& lv, int tab, uint32_t known, int n) {
        lv.access = Access::IndexEq;
        for (int j = 0; j < n; j++) {
            int col = lv.index->columns[j];
            const ColumnSide* s = firstSide(tab, known, [&](const ColumnSide& c) {
                return c.col == col && (c.op == EOp::Eq || (isIn(c.op) && n == 1));
            });
            if (!s) continue;
            if (s->op == EOp::Eq) {
                lv.eqValues.push_back(s->other);
            } else {
                lv.inLookup = true;
                lv.value = terms_[s->term].e;
            }
        }
    }

    void planRowidRange(LevelPlan& lv, const RowidSides& rowid) {
        lv.access = Access::RowidRange;
        // The bounds drive the walk and are not tested again (see the executor).
        if (rowid.lower) terms_[rowid.lower->term].consumed = true;
        if (rowid.upper) terms_[rowid.upper->term].consumed = true;
        if (rowid.lower) {
            lv.low = rowid.lower->other;
            lv.lowStrict = rowid.lower->op == EOp::Gt;
        }
        if (rowid.upper) {
            lv.high = rowid.upper->other;
            lv.highStrict = rowid.upper->op == EOp::Lt;
        }
    }

    // Equality on the first nEq columns of lv.index, then bounds on the next one.
    void planIndexRange(LevelPlan& lv, int tab, uint32_t known, int nEq) {
        lv.access = Access::IndexRange;
        const IndexInfo* idx = lv.index;
        for (int j = 0; j < nEq; j++) {
            int col = idx->columns[j];
            const ColumnSide* s =
                firstSide(tab, known, [&](const ColumnSide& c) { return c.col == col && c.op == EOp::Eq; });
            if (s) lv.eqValues.push_back(s->other);
        }
        if (size_t(nEq) >= idx->columns.size()) return;
        int col = idx->columns[nEq];
        const ColumnSide* upper =
            firstSide(tab, known, [&](const ColumnSide& c) { return c.col == col && isUpperBound(c.op); });
        if (upper) {
            lv.high = upper->other;
            lv.highStrict = upper->op == EOp::Lt;
        }
        const ColumnSide* lower =
            firstSide(tab, known, [&](const ColumnSide& c) { return c.col == col && isLowerBound(c.op); });
        if (lower) {
            lv.low = lower->other;
            lv.lowStrict = lower->op == EOp::Gt;
        }
    }

    // --- 3. ORDER BY ---
    // Has an index of the first table deliver the rows in ORDER BY order when one can; false
    // when the rows must be sorted.
    bool orderByIndex(const std::vector<OrderByTerm>& orderBy, const LevelChoice& first) {
        if (cs_->levels.empty()) return false;
        LevelPlan& lv0 = cs_->levels[0];
        if ((lv0.index && first.score.inOnly()) || first.rowid) return false;
        bool reverse = false;
        const IndexInfo* idx = findSortingIndex(orderBy, lv0.index, first.score.eqColumns, &reverse);
        if (!idx || (lv0.index && lv0.index != idx)) return false;
        if (!lv0.index) {
            // A full scan becomes a scan of the whole index.
            lv0.index = idx;
            lv0.eqValues.clear();
            lv0.access = Access::IndexRange;
            lv0.low = lv0.high = nullptr;
        }
        lv0.reverse = reverse;
        return true;
    }

    // An index of the first table whose columns, after the nEqCol fixed by preferred's = prefix,
    // are the ORDER BY columns in order; preferred itself when it qualifies.
    const IndexInfo* findSortingIndex(const std::vector<OrderByTerm>& orderBy, const IndexInfo* preferred,
                                      int nEqCol, bool* reverse) const {
        bool desc = orderBy[0].desc;
        for (const OrderByTerm& o : orderBy) {
            if (o.desc != desc || o.collate >= 0) return nullptr;
            const CompiledExpr* e = o.expr;
            if (e->op != EOp::Column || e->tab != 0) return nullptr;
        }
        const IndexInfo* match = nullptr;
        size_t nExpr = orderBy.size();
        for (const IndexInfo& idx : cs_->levels[0].table->indices) {
            if (idx.columns.size() < size_t(nEqCol) || idx.columns.size() < nExpr) continue;
            size_t i = 0, j = 0;
            for (; i < size_t(nEqCol); i++) {
                if (!preferred || preferred->columns[i] != idx.columns[i]) break;
                if (j < nExpr && columnOf(orderBy[j].expr) == idx.columns[i]) j++;
            }
            if (i < size_t(nEqCol)) continue;
            for (i = 0; i + j < nExpr; i++) {
                if (i + nEqCol >= idx.columns.size()) break;
                if (columnOf(orderBy[i + j].expr) != idx.columns[i + nEqCol]) break;
            }
            if (i + j >= nExpr) {
                match = &idx;
                if (&idx == preferred) break;
            }
        }
        if (match) *reverse = desc;
        return match;
    }

    void sortRows(const std::vector<OrderByTerm>& orderBy) {
        for (const OrderByTerm& o : orderBy) {
            SortTerm st;
            st.expr = o.expr;
            // An explicit COLLATE decides, also in a format 3 file, where everything else sorts
            // as a number.
            if (o.collate >= 0) st.numeric = o.collate == 0;
            else st.numeric = o.expr->numeric || cs_->catalog->allNumeric();
            st.desc = o.desc;
            cs_->sort.push_back(st);
        }
    }

    // --- 4. in-memory indices ---
    // An unindexed = side can stand in for a full scan through an in-memory index.
    void useMemIndices() {
        uint32_t known = 0;
        for (size_t i = 0; i < cs_->levels.size(); i++) {
            LevelPlan& lv = cs_->levels[i];
            if (lv.access == Access::FullScan && lv.table->root != 0) {
                const ColumnSide* s = firstSide(int(i), known, [&](const ColumnSide& c) {
                    return c.op == EOp::Eq && !terms_[c.term].consumed && c.col >= 0;
                });
                if (s) {
                    const CompiledExpr* e = terms_[s->term].e;
                    lv.access = Access::MemIndex;
                    lv.memColumn = s->col;
                    lv.value = s->other;
                    lv.memNumeric = e->compareNumeric;
                }
            }
            known |= tableBit(i);
        }
    }

    // --- 5. filters ---
    // Each remaining term is tested at the first level where all its tables are known; with no
    // table at all, once for the statement.
    void placeFilters() {
        size_t nTab = cs_->levels.size();
        uint32_t known = 0;
        for (size_t i = 0; i < nTab; i++) {
            known |= tableBit(i);
            for (Term& t : terms_) {
                if (t.consumed) continue;
                if ((t.mask & ~known) != 0 && i + 1 < nTab) continue;
                cs_->levels[i].filters.push_back(t.e);
                t.consumed = true;
            }
        }
        for (Term& t : terms_) {
            if (!t.consumed) cs_->constantFilters.push_back(t.e);
        }
    }

    CompiledSelect* cs_;
    std::vector<Term> terms_;
};

}  // namespace

void planSelect(CompiledSelect* cs, const CompiledExpr* where, const std::vector<OrderByTerm>& orderBy) {
    Planner(cs).plan(where, orderBy);
    planJoinOrder(cs);
}

}  // namespace sqlite2
