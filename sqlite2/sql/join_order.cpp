/*
** Finding the reordered plan of a join (join_order.h) from the library's plan the planner made.
*/
#include "join_order.h"

#include <cmath>
#include <memory>

#include "plan.h"

namespace sqlite2 {

namespace {

bool hasSubquery(const CompiledExpr* e) {
    if (!e) return false;
    if (e->op == EOp::InSelect || e->op == EOp::Scalar || e->sub) return true;
    if (hasSubquery(e->left) || hasSubquery(e->right) || hasSubquery(e->target)) return true;
    for (const CompiledExpr* x : e->list)
        if (hasSubquery(x)) return true;
    return false;
}

bool anySubquery(const std::vector<const CompiledExpr*>& list) {
    for (const CompiledExpr* e : list)
        if (hasSubquery(e)) return true;
    return false;
}

bool levelHasSubquery(const LevelPlan& lv) {
    return hasSubquery(lv.value) || hasSubquery(lv.low) || hasSubquery(lv.high) || anySubquery(lv.eqValues) ||
           anySubquery(lv.filters);
}

// The tables the level's access path reads its values from.
uint32_t accessMask(const LevelPlan& lv) {
    uint32_t m = maskOf(lv.value) | maskOf(lv.low) | maskOf(lv.high);
    for (const CompiledExpr* e : lv.eqValues) m |= maskOf(e);
    return m;
}

bool isLookup(Access a) {
    return a == Access::RowidEq || a == Access::RowidIn || a == Access::IndexEq || a == Access::MemIndex;
}

// "col = value" with col a column of table tab and value reading exactly the tables in valueMask:
// the column's expression, or null; *value is the other operand.
const CompiledExpr* equalitySide(const CompiledExpr* term, int tab, uint32_t valueMask,
                                 const CompiledExpr** value) {
    if (term->op != EOp::Eq) return nullptr;
    const CompiledExpr* sides[2] = {term->left, term->right};
    for (int k = 0; k < 2; k++) {
        const CompiledExpr* c = sides[k];
        const CompiledExpr* other = sides[1 - k];
        if (c->op == EOp::Column && c->tab == tab && maskOf(other) == valueMask) {
            *value = other;
            return c;
        }
    }
    return nullptr;
}

}  // namespace

void planJoinOrder(CompiledSelect* cs) {
    if (cs->tables.size() != 2 || cs->levels.size() != 2 || cs->sort.empty() || cs->distinct) return;
    for (const TableInfo* t : cs->tables)
        if (t->root == 0) return;
    if (anySubquery(cs->outputs) || anySubquery(cs->constantFilters)) return;
    for (const SortTerm& s : cs->sort)
        if (hasSubquery(s.expr)) return;
    for (const LevelPlan& lv : cs->levels)
        if (levelHasSubquery(lv)) return;

    const LevelPlan& outer = cs->levels[0];  // table A, which the library reads first
    const LevelPlan& inner = cs->levels[1];  // table B
    const uint32_t bitA = tableBit(0), bitB = tableBit(1);
    // The library reads A by a scan (an in-memory index on a constant stands for one).
    if (outer.access != Access::FullScan && outer.access != Access::MemIndex) return;

    auto order = std::make_shared<JoinOrder>();
    order->from = {1, 0};
    order->place.assign(2, LoopPlace::Rowid);
    order->checkedRowid = {false, false};
    order->levels.resize(2);
    LevelPlan& first = order->levels[0];
    LevelPlan& second = order->levels[1];

    // B first: by the library's own access path when that uses nothing of A, otherwise by a scan,
    // narrowed by an in-memory index where a term compares one of B's columns with a constant.
    const bool innerScans = inner.access == Access::FullScan ||
                            (inner.access == Access::MemIndex && (accessMask(inner) & bitA) != 0);
    if (!innerScans) {
        if ((accessMask(inner) & bitA) != 0) return;
        first = inner;
        first.filters.clear();
        order->place[1] = LoopPlace::Visit;
    } else {
        first.table = inner.table;
        first.access = Access::FullScan;
        for (const CompiledExpr* f : inner.filters) {
            const CompiledExpr* value = nullptr;
            const CompiledExpr* c = equalitySide(f, 1, 0, &value);
            if (!c || c->col < 0 || inner.table->isRowidAlias(c->col)) continue;
            first.access = Access::MemIndex;
            first.memColumn = c->col;
            first.value = value;
            first.memNumeric = f->left->numeric || f->right->numeric;
            break;
        }
    }

    // Then A, by a term that names its rowid, or one of its columns, with a value of B's row.
    second.table = outer.table;
    const CompiledExpr* byColumn = nullptr;
    const CompiledExpr* byColumnTerm = nullptr;
    const CompiledExpr* columnValue = nullptr;
    bool found = false;
    for (const CompiledExpr* f : inner.filters) {
        const CompiledExpr* value = nullptr;
        const CompiledExpr* c = equalitySide(f, 0, bitB, &value);
        if (!c) continue;
        if (c->col < 0 || outer.table->isRowidAlias(c->col)) {
            second.access = Access::RowidEq;
            second.value = value;
            order->checkedRowid[1] = true;
            found = true;
            break;
        }
        if (!byColumn) {
            byColumn = c;
            byColumnTerm = f;
            columnValue = value;
        }
    }
    if (!found && byColumn) {
        second.access = Access::MemIndex;
        second.memColumn = byColumn->col;
        second.value = columnValue;
        second.memNumeric = byColumnTerm->left->numeric || byColumnTerm->right->numeric;
        found = true;
    }
    if (!found) return;

    // Every term the library tests is tested here too, at the first level that knows its tables.
    for (const LevelPlan* lv : {&outer, &inner}) {
        for (const CompiledExpr* f : lv->filters) {
            if ((maskOf(f) & ~bitB) == 0) first.filters.push_back(f);
            else second.filters.push_back(f);
        }
    }
    order->referenceLookup = {isLookup(outer.access), isLookup(inner.access)};
    order->reorderedLookup = {true, isLookup(first.access)};
    cs->reordered = std::move(order);
}

bool preferReordered(const JoinOrder& order, const std::vector<size_t>& rows) {
    // A lookup costs a descent and is taken to find a few rows; a walk costs and finds the table.
    auto cost = [](bool lookup, size_t n) { return lookup ? std::log2(double(n) + 2) : double(n); };
    auto found = [](bool lookup, size_t n) { return lookup ? 4.0 : double(n); };
    const size_t nA = rows[0], nB = rows[1];
    double reference = cost(order.referenceLookup[0], nA) +
                       found(order.referenceLookup[0], nA) * cost(order.referenceLookup[1], nB);
    double reordered = cost(order.reorderedLookup[1], nB) +
                       found(order.reorderedLookup[1], nB) * cost(order.reorderedLookup[0], nA);
    return reordered < reference;
}

}  // namespace sqlite2
