/*
** Planning a compiled SELECT: the access path of each FROM table, an index for ORDER BY, in-memory
** indices for unindexed equality, and the level at which each WHERE term is tested.
*/
#include "plan.h"

namespace sqlite2 {

namespace {

class Planner {
public:
    explicit Planner(CompiledSelect* cs) : cs_(cs) {}

    struct Term {
        const CompiledExpr* e = nullptr;
        uint32_t mask = 0;  // tables the whole term uses
        int leftTab = -1;   // left operand is a column of this table
        int leftCol = -2;   // its column; -1 the rowid
        uint32_t leftMask = 0;
        int rightTab = -1;
        int rightCol = -2;
        uint32_t rightMask = 0;
        bool consumed = false;
    };

    static uint32_t maskOf(const CompiledExpr* e) {
        if (!e) return 0;
        if (e->op == EOp::Alias) return maskOf(e->target);
        uint32_t m = 0;
        if (e->op == EOp::Column && e->tab >= 0 && e->tab < 32) m |= 1u << e->tab;
        m |= maskOf(e->left) | maskOf(e->right);
        for (const CompiledExpr* x : e->list) m |= maskOf(x);
        return m;
    }

    static void splitAnd(const CompiledExpr* e, std::vector<Term>* out) {
        if (e->op == EOp::And) {
            splitAnd(e->left, out);
            splitAnd(e->right, out);
            return;
        }
        Term t;
        t.e = e;
        out->push_back(t);
    }

    // The column a plain column reference stands for: -1 for the rowid or its alias.
    int columnOf(const CompiledExpr* e) const {
        const TableInfo* t = cs_->tables[e->tab];
        return (e->col < 0 || t->isRowidAlias(e->col)) ? -1 : e->col;
    }

    void analyze(Term* t) {
        const CompiledExpr* e = t->e;
        t->mask = maskOf(e);
        bool comparison =
            e->op == EOp::Eq || e->op == EOp::Lt || e->op == EOp::Le || e->op == EOp::Gt || e->op == EOp::Ge;
        bool in = (e->op == EOp::InList || e->op == EOp::InSelect) && !e->negate;
        if (!comparison && !in) return;
        const CompiledExpr* l = e->left;
        if (l->op == EOp::Column) {
            t->leftTab = l->tab;
            t->leftCol = columnOf(l);
            // The other side of an IN is its list (constant) or an uncorrelated subquery.
            t->rightMask = 0;
            if (!in) t->rightMask = maskOf(e->right);
            for (const CompiledExpr* x : e->list) t->rightMask |= maskOf(x);
        }
        if (comparison) {
            const CompiledExpr* r = e->right;
            if (r->op == EOp::Column) {
                t->rightTab = r->tab;
                t->rightCol = columnOf(r);
                t->leftMask = maskOf(l);
            }
        }
    }

    void plan(const CompiledExpr* where, const std::vector<OrderByTerm>& orderBy) {
        std::vector<Term> terms;
        if (where) splitAnd(where, &terms);
        for (Term& t : terms) analyze(&t);

        size_t nTab = cs_->tables.size();
        cs_->levels.resize(nTab);
        std::vector<int> scores(nTab, 0);
        std::vector<bool> direct(nTab, false);
        uint32_t loopMask = 0;
        for (size_t i = 0; i < nTab; i++) {
            LevelPlan& lv = cs_->levels[i];
            lv.table = cs_->tables[i];
            int tab = int(i);
            auto rightOk = [&](const Term& t) { return (t.rightMask & ~loopMask) == 0; };
            auto leftOk = [&](const Term& t) { return (t.leftMask & ~loopMask) == 0; };
            int directEq = -1, directLt = -1, directGt = -1;
            for (size_t j = 0; j < terms.size(); j++) {
                const Term& t = terms[j];
                EOp op = t.e->op;
                if (t.leftTab == tab && t.leftCol == -1 && rightOk(t)) {
                    if (op == EOp::Eq || op == EOp::InList || op == EOp::InSelect) directEq = int(j);
                    else if (op == EOp::Lt || op == EOp::Le) directLt = int(j);
                    else if (op == EOp::Gt || op == EOp::Ge) directGt = int(j);
                }
                if (t.rightTab == tab && t.rightCol == -1 && leftOk(t)) {
                    if (op == EOp::Eq) directEq = int(j);
                    else if (op == EOp::Lt || op == EOp::Le) directGt = int(j);
                    else if (op == EOp::Gt || op == EOp::Ge) directLt = int(j);
                }
            }
            const IndexInfo* best = nullptr;
            int bestScore = 0;
            if (directEq < 0) {
                for (const IndexInfo& idx : lv.table->indices) {
                    uint32_t eqMask = 0, ltMask = 0, gtMask = 0;
                    bool inFirst = false;
                    for (const Term& t : terms) {
                        EOp op = t.e->op;
                        if (t.leftTab == tab && rightOk(t)) {
                            for (size_t k = 0; k < idx.columns.size() && k < 32; k++) {
                                if (idx.columns[k] != t.leftCol) continue;
                                if (op == EOp::InList || op == EOp::InSelect) {
                                    if (k == 0) inFirst = true;
                                } else if (op == EOp::Eq) eqMask |= 1u << k;
                                else if (op == EOp::Lt || op == EOp::Le) ltMask |= 1u << k;
                                else gtMask |= 1u << k;
                                break;
                            }
                        }
                        if (t.rightTab == tab && leftOk(t)) {
                            for (size_t k = 0; k < idx.columns.size() && k < 32; k++) {
                                if (idx.columns[k] != t.rightCol) continue;
                                if (op == EOp::Eq) eqMask |= 1u << k;
                                else if (op == EOp::Lt || op == EOp::Le) gtMask |= 1u << k;
                                else ltMask |= 1u << k;
                                break;
                            }
                        }
                    }
                    int nEq = 0;
                    while (nEq < int(idx.columns.size()) && nEq < 31 && (eqMask >> nEq) & 1u) nEq++;
                    int score = nEq * 8;
                    uint32_t m = nEq < 32 ? 1u << nEq : 0;
                    if (m & ltMask) score += 1;
                    if (m & gtMask) score += 2;
                    if (score == 0 && inFirst) score = 4;
                    if (score > bestScore) {
                        best = &idx;
                        bestScore = score;
                    }
                }
            }
            scores[i] = bestScore;
            lv.index = best;
            direct[i] = directEq >= 0 || directLt >= 0 || directGt >= 0;

            if (directEq >= 0) {
                Term& t = terms[directEq];
                t.consumed = true;
                if (t.e->op == EOp::Eq) {
                    lv.access = Access::RowidEq;
                    lv.value = t.leftTab == tab && t.leftCol == -1 ? t.e->right : t.e->left;
                } else {
                    lv.access = Access::RowidIn;
                    lv.value = t.e;
                }
            } else if (best && bestScore % 4 == 0) {
                lv.access = Access::IndexEq;
                int nColumn = (bestScore + 4) / 8;
                for (int j = 0; j < nColumn; j++) {
                    for (const Term& t : terms) {
                        EOp op = t.e->op;
                        if (t.leftTab == tab && t.leftCol == best->columns[j] && rightOk(t)) {
                            if (op == EOp::Eq) {
                                lv.eqValues.push_back(t.e->right);
                                break;
                            }
                            if ((op == EOp::InList || op == EOp::InSelect) && nColumn == 1) {
                                lv.inLookup = true;
                                lv.value = t.e;
                                break;
                            }
                        }
                        if (t.rightTab == tab && op == EOp::Eq && t.rightCol == best->columns[j] &&
                            leftOk(t)) {
                            lv.eqValues.push_back(t.e->left);
                            break;
                        }
                    }
                }
            } else if (directLt >= 0 || directGt >= 0) {
                lv.access = Access::RowidRange;
                if (directGt >= 0) {
                    const Term& t = terms[directGt];
                    bool left = t.leftTab == tab && t.leftCol == -1;
                    lv.low = left ? t.e->right : t.e->left;
                    lv.lowStrict = t.e->op == EOp::Gt || t.e->op == EOp::Lt;
                }
                if (directLt >= 0) {
                    const Term& t = terms[directLt];
                    bool left = t.leftTab == tab && t.leftCol == -1;
                    lv.high = left ? t.e->right : t.e->left;
                    lv.highStrict = t.e->op == EOp::Gt || t.e->op == EOp::Lt;
                }
            } else if (best) {
                planIndexRange(lv, terms, tab, bestScore / 8, loopMask);
            } else {
                lv.access = Access::FullScan;
            }
            loopMask |= (i < 32) ? 1u << i : 0;
        }

        // ORDER BY through an index of the first table.
        bool sorted = false;
        if (!orderBy.empty() && nTab > 0) {
            LevelPlan& lv0 = cs_->levels[0];
            const IndexInfo* sortIdx = nullptr;
            bool rev = false;
            if (!(lv0.index && scores[0] == 4) && !direct[0]) {
                int nEqCol = (scores[0] + 4) / 8;
                sortIdx = findSortingIndex(orderBy, lv0.index, nEqCol, &rev);
            }
            if (sortIdx && (lv0.index == nullptr || lv0.index == sortIdx)) {
                if (lv0.index == nullptr) {
                    lv0.index = sortIdx;
                    lv0.eqValues.clear();
                    lv0.access = Access::IndexRange;
                    lv0.low = lv0.high = nullptr;
                }
                lv0.reverse = rev;
                sorted = true;
            }
        }
        if (!orderBy.empty() && !sorted) {
            for (const OrderByTerm& o : orderBy) {
                SortTerm st;
                st.expr = o.expr;
                st.numeric = o.collate >= 0 ? o.collate == 0 : o.expr->numeric;
                if (cs_->catalog->allNumeric()) st.numeric = true;
                st.desc = o.desc;
                cs_->sort.push_back(st);
            }
        }

        // Unindexed equality: an in-memory index can stand in for the full scan.
        loopMask = 0;
        for (size_t i = 0; i < nTab; i++) {
            LevelPlan& lv = cs_->levels[i];
            int tab = int(i);
            if (lv.access == Access::FullScan && lv.table->root != 0) {
                for (const Term& t : terms) {
                    if (t.e->op != EOp::Eq || t.consumed) continue;
                    if (t.leftTab == tab && t.leftCol >= 0 && (t.rightMask & ~loopMask) == 0) {
                        lv.access = Access::MemIndex;
                        lv.memColumn = t.leftCol;
                        lv.value = t.e->right;
                    } else if (t.rightTab == tab && t.rightCol >= 0 && (t.leftMask & ~loopMask) == 0) {
                        lv.access = Access::MemIndex;
                        lv.memColumn = t.rightCol;
                        lv.value = t.e->left;
                    } else {
                        continue;
                    }
                    lv.memNumeric = t.e->left->numeric || t.e->right->numeric;
                    break;
                }
            }
            loopMask |= (i < 32) ? 1u << i : 0;
        }

        // Each remaining term is tested at the first level where all its tables are known.
        loopMask = 0;
        for (size_t i = 0; i < nTab; i++) {
            loopMask |= (i < 32) ? 1u << i : 0;
            for (Term& t : terms) {
                if (t.consumed) continue;
                if ((t.mask & ~loopMask) != 0 && i + 1 < nTab) continue;
                cs_->levels[i].filters.push_back(t.e);
                t.consumed = true;
            }
        }
        for (Term& t : terms) {
            if (!t.consumed) cs_->constantFilters.push_back(t.e);
        }
    }

    void planIndexRange(LevelPlan& lv, const std::vector<Term>& terms, int tab, int nEq, uint32_t loopMask) {
        lv.access = Access::IndexRange;
        const IndexInfo* idx = lv.index;
        auto rightOk = [&](const Term& t) { return (t.rightMask & ~loopMask) == 0; };
        auto leftOk = [&](const Term& t) { return (t.leftMask & ~loopMask) == 0; };
        for (int j = 0; j < nEq; j++) {
            for (const Term& t : terms) {
                if (t.e->op != EOp::Eq) continue;
                if (t.leftTab == tab && t.leftCol == idx->columns[j] && rightOk(t)) {
                    lv.eqValues.push_back(t.e->right);
                    break;
                }
                if (t.rightTab == tab && t.rightCol == idx->columns[j] && leftOk(t)) {
                    lv.eqValues.push_back(t.e->left);
                    break;
                }
            }
        }
        if (size_t(nEq) >= idx->columns.size()) return;
        int col = idx->columns[nEq];
        for (const Term& t : terms) {
            EOp op = t.e->op;
            if (t.leftTab == tab && t.leftCol == col && rightOk(t) && (op == EOp::Lt || op == EOp::Le)) {
                lv.high = t.e->right;
                lv.highStrict = op == EOp::Lt;
                break;
            }
            if (t.rightTab == tab && t.rightCol == col && leftOk(t) && (op == EOp::Gt || op == EOp::Ge)) {
                lv.high = t.e->left;
                lv.highStrict = op == EOp::Gt;
                break;
            }
        }
        for (const Term& t : terms) {
            EOp op = t.e->op;
            if (t.leftTab == tab && t.leftCol == col && rightOk(t) && (op == EOp::Gt || op == EOp::Ge)) {
                lv.low = t.e->right;
                lv.lowStrict = op == EOp::Gt;
                break;
            }
            if (t.rightTab == tab && t.rightCol == col && leftOk(t) && (op == EOp::Lt || op == EOp::Le)) {
                lv.low = t.e->left;
                lv.lowStrict = op == EOp::Lt;
                break;
            }
        }
    }

    const IndexInfo* findSortingIndex(const std::vector<OrderByTerm>& orderBy, const IndexInfo* preferred,
                                      int nEqCol, bool* rev) {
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
        if (match) *rev = desc;
        return match;
    }

    CompiledSelect* cs_;
};

}  // namespace

void planSelect(CompiledSelect* cs, const CompiledExpr* where, const std::vector<OrderByTerm>& orderBy) {
    Planner(cs).plan(where, orderBy);
}

}  // namespace sqlite2
