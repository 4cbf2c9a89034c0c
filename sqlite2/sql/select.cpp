/*
** Compiling a SELECT: name binding, datatypes, result column names and the access path of each
** FROM table. Errors are checked in the library's order: FROM tables, then the result columns,
** then WHERE, then ORDER BY, each left to right, so the first message matches.
*/
#include "select.h"

#include <cstdio>

#include "exec.h"
#include "result_codes.h"

namespace sqlite2 {

// Checked only after no real column matched the name, so a declared column called rowid, oid or
// _rowid_ takes precedence over the rowid.
bool isRowidName(const std::string& name) {
    return equalsNoCase(name, "ROWID") || equalsNoCase(name, "OID") || equalsNoCase(name, "_ROWID_");
}

namespace {

// Carries the first error out of the whole compile, including nested subqueries; compileSelect
// catches it, so later checks never run and only the first message is reported.
struct CompileError {
    std::string message;
};

[[noreturn]] void fail(const std::string& message) { throw CompileError{message}; }

// Source text of a span with blanks squeezed: leading and trailing ones dropped, every run of
// blanks turned into one space, the way the library names expression columns.
std::string compressSpace(const char* z, size_t n) {
    // Example: "  a  +\tb " becomes "a + b".
    std::string out;
    bool pending = false;
    for (size_t i = 0; i < n; i++) {
        char c = z[i];
        bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
        if (space) {
            // Setting pending only when something was already written drops leading blanks;
            // trailing blanks are dropped because pending is emitted only before a following
            // non-blank.
            pending = !out.empty();
            continue;
        }
        if (pending) out.push_back(' ');
        pending = false;
        out.push_back(c);
    }
    return out;
}

// Fills the CompiledSelect it is given in place; run is meant to be called once per object because
// it appends to the output vectors.
class Compiler {
public:
    Compiler(CompiledSelect* cs) : cs_(cs) {}

    // The order of steps matches the library's error order, and star expansion must come first so
    // that ORDER BY column numbers can index the final outputs.
    void run() {
        Select* s = cs_->ast.get();
        const Catalog& cat = *cs_->catalog;
        // Table sets are held in uint32_t masks during planning, one bit per FROM position, so 32
        // tables is the limit.
        if (s->from.size() > 32) fail("at most 32 tables in a join");
        for (const FromItem& item : s->from) {
            const TableInfo* t = cat.find(item.name);
            if (!t) fail("no such table: " + item.name);
            cs_->tables.push_back(t);
            // The alias, when present, replaces the table name for qualified references, star
            // filters and the "T.col" names of expanded columns.
            cs_->tableNames.push_back(item.alias.empty() ? t->def.name : item.alias);
        }
        expandResultColumns(s);
        for (size_t i = 0; i < s->columns.size(); i++) {
            if (s->columns[i].expr) resolve(s->columns[i].expr.get(), false);
        }
        // Naming runs after resolution because the declared type of an expression column depends
        // on the numeric flag that resolve sets.
        nameColumns(s);
        if (s->where) resolve(s->where.get(), true);
        for (OrderTerm& term : s->orderBy) resolveOrderTerm(term);
        cs_->distinct = s->distinct;
        // -1 means no limit; a missing LIMIT or an OFFSET of zero or below gives offset 0.
        cs_->limit = s->hasLimit ? s->limit : -1;
        cs_->offset = s->hasLimit && s->offset > 0 ? s->offset : 0;
        plan(s);
    }

private:
    // --- result columns ---
    void expandResultColumns(Select* s) {
        // Each star becomes one synthetic Column expression per table column. The cs_->owned
        // vector keeps those expressions alive, because outputs holds only raw pointers.
        for (ResultColumn& rc : s->columns) {
            if (!rc.star) {
                cs_->outputs.push_back(rc.expr.get());
                continue;
            }
            bool any = false;
            for (size_t t = 0; t < cs_->tables.size(); t++) {
                // A qualified star such as t.* compares its name with the alias or table name,
                // case-insensitively.
                if (!rc.starTable.empty() && !equalsNoCase(cs_->tableNames[t], rc.starTable)) {
                    continue;
                }
                any = true;
                const TableInfo* table = cs_->tables[t];
                for (size_t c = 0; c < table->def.columns.size(); c++) {
                    auto e = std::make_unique<Expr>();
                    e->op = EOp::Column;
                    e->tab = int(t);
                    e->col = int(c);
                    e->numeric = table->isRowidAlias(int(c)) || table->def.columns[c].numeric;
                    e->text = table->def.columns[c].name;
                    // Names are qualified only in joins: with tables t1 and t2, column a of t1 is
                    // named "t1.a"; with a single table it is named "a".
                    expandedNames_[e.get()] =
                        cs_->tables.size() > 1 ? cs_->tableNames[t] + "." + e->text : e->text;
                    cs_->outputs.push_back(e.get());
                    cs_->owned.push_back(std::move(e));
                }
            }
            if (!rc.starTable.empty() && !any) fail("no such table: " + rc.starTable);
            // A plain * with no FROM tables fails here; a qualified star with no tables has
            // already failed above.
            if (rc.starTable.empty() && cs_->tables.empty()) {
                fail("no tables specified");
            }
        }
    }

    // Walks outputs in step with s->columns: a star consumes the run of consecutive outputs
    // recorded in expandedNames_, and any other column consumes exactly one output.
    void nameColumns(Select* s) {
        size_t out = 0;
        for (ResultColumn& rc : s->columns) {
            if (rc.star) {
                while (out < cs_->outputs.size() && expandedNames_.count(cs_->outputs[out])) {
                    addName(cs_->outputs[out], expandedNames_[cs_->outputs[out]]);
                    out++;
                }
                continue;
            }
            const Expr* e = rc.expr.get();
            std::string name = rc.hasAlias ? rc.alias : compressSpace(e->spanZ, e->spanN);
            // Uses the 1-based output position, so an unnamed third output is called "column3".
            if (name.empty()) name = "column" + std::to_string(out + 1);
            addName(e, name);
            out++;
        }
    }

    // Keeps names, types and typeIsNull parallel, one entry per output. A rowid reference (col -1)
    // is typed INTEGER, an undeclared column type is recorded as null, and expressions are typed
    // by their class.
    void addName(const Expr* e, const std::string& name) {
        cs_->names.push_back(name);
        if (e->op == EOp::Column) {
            if (e->col < 0) {
                cs_->types.push_back("INTEGER");
                cs_->typeIsNull.push_back(false);
            } else {
                const std::string& type = cs_->tables[e->tab]->def.columns[e->col].type;
                cs_->types.push_back(type);
                cs_->typeIsNull.push_back(type.empty());
            }
        } else {
            cs_->types.push_back(e->numeric ? "NUMERIC" : "TEXT");
            cs_->typeIsNull.push_back(false);
        }
    }

    // --- names ---
    // Binds a column name; false when nothing matches (the caller decides what that means).
    bool lookup(Expr* e, const std::string* table, const std::string& column, bool allowAlias) {
        // Every FROM table that matches counts. The last match is the one left in tab and col, but
        // more than one match is reported as ambiguous, including when the same table appears
        // twice without an alias.
        int count = 0;
        for (size_t t = 0; t < cs_->tables.size(); t++) {
            if (table && !equalsNoCase(cs_->tableNames[t], *table)) continue;
            int c = findColumn(cs_->tables[t]->def, column);
            if (c < 0) continue;
            count++;
            e->tab = int(t);
            e->col = c;
        }
        // Aliases of result columns are tried only for unqualified names that match no table
        // column, and only when the caller allows it (WHERE and ORDER BY). The expression keeps
        // its op and points at the aliased expression.
        if (count == 0 && !table && allowAlias) {
            for (const ResultColumn& rc : cs_->ast->columns) {
                if (rc.hasAlias && rc.expr && equalsNoCase(rc.alias, column)) {
                    e->alias = rc.expr.get();
                    e->numeric = rc.expr->numeric;
                    return true;
                }
            }
        }
        // An unqualified rowid in a join is forced to a count of 2, so "SELECT rowid FROM a, b"
        // fails with "ambiguous column name: rowid".
        if (count == 0 && isRowidName(column)) {
            if (table) {
                for (size_t t = 0; t < cs_->tables.size(); t++) {
                    if (!equalsNoCase(cs_->tableNames[t], *table)) continue;
                    count++;
                    e->tab = int(t);
                }
            } else if (!cs_->tables.empty()) {
                count = cs_->tables.size() > 1 ? 2 : 1;
                e->tab = 0;
            }
            e->col = -1;
        }
        std::string full = table ? *table + "." + column : column;
        if (count > 1) fail("ambiguous column name: " + full);
        if (count == 0) return false;
        e->op = EOp::Column;
        const TableInfo* t = cs_->tables[e->tab];
        // The rowid and an INTEGER PRIMARY KEY alias are always numeric; other columns take the
        // class declared in their schema.
        e->numeric = e->col < 0 || t->isRowidAlias(e->col) || t->def.columns[e->col].numeric;
        return true;
    }

    // Treats unresolved identifiers and alias references as column uses too, so both the
    // constant-IN check and the constant ORDER BY check reject them.
    static bool usesColumns(const Expr* e) {
        if (!e) return false;
        if (e->op == EOp::Column || e->op == EOp::Id || e->op == EOp::Dotted || e->alias) {
            return true;
        }
        if (usesColumns(e->left.get()) || usesColumns(e->right.get())) return true;
        for (const auto& x : e->list) {
            if (usesColumns(x.get())) return true;
        }
        return false;
    }

    // Sets numeric on every node it visits and fills literal for leaf values. Children are
    // resolved before their parents derive their own class.
    void resolve(Expr* e, bool allowAlias) {
        switch (e->op) {
        case EOp::Id: {
            std::string name = e->text;
            if (!lookup(e, nullptr, name, allowAlias)) fail("no such column: " + name);
            return;
        }
        case EOp::Dotted:
            // Aliases are never allowed here: a qualified name must name a real table column.
            if (!lookup(e, &e->text, e->text2, false)) {
                fail("no such column: " + e->text + "." + e->text2);
            }
            return;
        case EOp::String:
            // A "double quoted" word names a column when one matches; otherwise it is text.
            if (e->spanZ && e->spanZ[0] == '"') {
                std::string name = e->text;
                // The lookup runs on a scratch Expr, so a failed match leaves e unchanged and it
                // becomes a text literal. An ambiguous match still raises the error.
                Expr probe;
                if (lookup(&probe, nullptr, name, allowAlias)) {
                    e->op = probe.op;
                    e->tab = probe.tab;
                    e->col = probe.col;
                    e->alias = probe.alias;
                    e->numeric = probe.numeric;
                    return;
                }
            }
            e->numeric = false;
            e->literal = Value::text(e->text);
            return;
        case EOp::Integer: {
            e->numeric = true;
            int32_t v = 0;
            // Only exact int32 spellings become integers: "42" gives 42, while "007" does not
            // print back the same and stays the text "007".
            if (textIsInt32Exact(e->text, &v)) e->literal = Value::integer(v);
            else e->literal = Value::text(e->text);
            return;
        }
        case EOp::Float:
            e->numeric = true;
            // Floats keep their source spelling as text, so "1.50" is not rewritten as 1.5.
            e->literal = Value::text(e->text);
            return;
        case EOp::Null:
        case EOp::Variable:
            e->numeric = false;
            e->literal = Value::null();
            return;
        case EOp::Neg:
            // A negative number literal is itself a literal ("-1.50" keeps its spelling).
            if (e->left->op == EOp::Integer || e->left->op == EOp::Float) {
                // Folds the sign into the literal and resolves the node again. "-5" then becomes
                // the integer -5 and "-1.50" stays the text "-1.50".
                e->op = e->left->op;
                e->text = "-" + e->left->text;
                e->left.reset();
                resolve(e, allowAlias);
                return;
            }
            resolve(e->left.get(), allowAlias);
            e->numeric = true;
            return;
        case EOp::Pos:
            resolve(e->left.get(), allowAlias);
            e->numeric = e->left->numeric;
            return;
        case EOp::Concat:
            resolve(e->left.get(), allowAlias);
            resolve(e->right.get(), allowAlias);
            e->numeric = false;
            return;
        case EOp::Eq:
        case EOp::Ne:
        case EOp::Lt:
        case EOp::Le:
        case EOp::Gt:
        case EOp::Ge:
            resolve(e->left.get(), allowAlias);
            resolve(e->right.get(), allowAlias);
            // A comparison is numeric when either side is numeric, for example textcol = 5.
            e->numeric = e->left->numeric ? true : e->right->numeric;
            return;
        case EOp::InList: {
            resolve(e->left.get(), allowAlias);
            for (auto& item : e->list) {
                resolve(item.get(), allowAlias);
                // Each item is resolved before the check, so an unknown column fails with "no such
                // column" before the constant check can report it.
                if (usesColumns(item.get())) fail("right-hand side of IN operator must be constant");
            }
            auto set = std::make_shared<ValueSet>(ValueSet::Kind::HashOrder);
            // Literal items are keyed by their source text, and a folded negative such as -5
            // becomes the key "-5". Other constant items are evaluated and turned into text, with
            // NULL stored as the empty string.
            for (auto& item : e->list) {
                if (item->op == EOp::Integer || item->op == EOp::Float || item->op == EOp::String) {
                    set->insert(item->text);
                } else {
                    Value v = evaluateConstant(item.get());
                    set->insert(v.isNull() ? std::string() : valueText(v));
                }
            }
            e->set = set;
            e->numeric = true;
            return;
        }
        case EOp::InSelect:
        case EOp::Scalar: {
            if (e->left) resolve(e->left.get(), allowAlias);
            std::string err;
            // The subquery is compiled against the same catalog. Its own first error becomes this
            // query's message, and e->select is moved out, so this node cannot be compiled again.
            e->sub = compileSelect(std::move(e->select), cs_->catalog, &err);
            if (!e->sub) fail(err);
            if (e->sub->outputs.size() != 1) {
                fail("only a single result allowed for a SELECT that is part of an expression");
            }
            // An IN subquery is numeric; a scalar subquery takes the class of its single output.
            e->numeric = e->op == EOp::Scalar ? e->sub->outputs[0]->numeric : true;
            return;
        }
        case EOp::Function: resolveFunction(e, allowAlias); return;
        default:
            if (e->left) resolve(e->left.get(), allowAlias);
            if (e->right) resolve(e->right.get(), allowAlias);
            for (auto& x : e->list) resolve(x.get(), allowAlias);
            // Any other operator resolves all of its children and is treated as numeric.
            e->numeric = true;
            return;
        }
    }

    void resolveFunction(Expr* e, bool allowAlias) {
        struct Fn {
            const char* name;
            int minArgs, maxArgs;  // maxArgs -1: any number
            int type;              // 1 numeric, 0 text, -1 from the arguments
        };
        static const Fn kFunctions[] = {
            {"length", 1, 1, 1},  {"abs", 1, 1, 1},        {"lower", 1, 1, 0},  {"upper", 1, 1, 0},
            {"ifnull", 2, 2, -1}, {"coalesce", 2, -1, -1}, {"substr", 3, 3, 0},
        };
        // Aggregates are rejected before the known-function lookup, so count(x) fails as
        // unsupported rather than as an unknown function.
        static const char* const kAggregates[] = {"count", "min", "max", "sum", "avg"};
        for (const char* a : kAggregates) {
            if (equalsNoCase(e->text, a)) {
                fail("aggregate functions are not supported: " + e->text + "()");
            }
        }
        const Fn* fn = nullptr;
        for (const Fn& f : kFunctions) {
            if (equalsNoCase(e->text, f.name)) fn = &f;
        }
        if (!fn) fail("no such function: " + e->text);
        int n = static_cast<int>(e->list.size());
        // A star argument such as length(*) is always the wrong number of arguments. Argument
        // counts are checked before the arguments themselves are resolved, so a count error is
        // reported ahead of a bad column inside the call.
        if (e->star || n < fn->minArgs || (fn->maxArgs >= 0 && n > fn->maxArgs)) {
            fail("wrong number of arguments to function " + e->text + "()");
        }
        bool anyNumeric = false;
        for (auto& x : e->list) {
            resolve(x.get(), allowAlias);
            anyNumeric = anyNumeric || x->numeric;
        }
        // With type -1 the class comes from the arguments: ifnull(textcol, 5) is numeric, while
        // ifnull(textcol, 'x') is text when textcol is a text column.
        e->numeric = fn->type < 0 ? anyNumeric : fn->type == 1;
    }

    static bool textIsInt32Exact(const std::string& digits, int32_t* out) {
        // Survives a round trip through %d: no leading zeros, within 32 bits.
        int32_t v = 0;
        if (!textIsInt32(digits.c_str(), &v)) return false;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d", v);
        if (digits != buf) return false;
        *out = v;
        return true;
    }

    void resolveOrderTerm(OrderTerm& term) {
        Expr* e = term.expr.get();
        size_t nOut = cs_->outputs.size();
        // An integer, or a negated integer, in the range 1..nOut names an output column by
        // position. With three outputs, ORDER BY 2 refers to outputs[1], through alias.
        if (e->op == EOp::Integer || (e->op == EOp::Neg && e->left->op == EOp::Integer)) {
            int32_t v = 0;
            std::string digits = e->op == EOp::Integer ? e->text : "-" + e->left->text;
            if (textIsInt32(digits.c_str(), &v) && v > 0 && size_t(v) <= nOut) {
                e->op = EOp::Column;  // placeholder, replaced by the alias below
                e->alias = cs_->outputs[v - 1];
                e->numeric = e->alias->numeric;
                e->left.reset();
                return;
            }
        }
        // Anything else resolves with aliases allowed. A term that uses no columns and is not a
        // subquery is a constant, and constants are rejected.
        resolve(e, true);
        if (!usesColumns(e) && e->op != EOp::InSelect && e->op != EOp::Scalar) {
            int32_t v = 0;
            bool integer = (e->op == EOp::Integer) && textIsInt32(e->text.c_str(), &v);
            // ORDER BY 5 with three outputs gives "...number 5 out of range - should be between 1
            // and 3". ORDER BY -1 also lands here after Neg folding. ORDER BY 'x' gives the
            // non-integer message.
            if (!integer) fail("ORDER BY terms must not be non-integer constants");
            fail("ORDER BY column number " + std::to_string(v) + " out of range - should be between 1 and " +
                 std::to_string(nOut));
        }
    }

    // --- access paths ---
    struct Term {
        // Describes one AND-ed WHERE term. A side that is not a plain column keeps the column
        // value -2.
        Expr* e = nullptr;
        uint32_t mask = 0;  // tables the whole term uses
        int leftTab = -1;   // left operand is a column of this table
        int leftCol = -2;   // its column; -1 the rowid
        // The tables used by the left operand, filled only when the right operand is a column;
        // rightMask is the mirror of this.
        uint32_t leftMask = 0;
        int rightTab = -1;
        int rightCol = -2;
        uint32_t rightMask = 0;
        bool consumed = false;
    };

    static uint32_t maskOf(const Expr* e) {
        if (!e) return 0;
        // An alias counts the tables of the expression it names.
        if (e->alias) return maskOf(e->alias);
        uint32_t m = 0;
        if (e->op == EOp::Column && e->tab >= 0 && e->tab < 32) m |= 1u << e->tab;
        m |= maskOf(e->left.get()) | maskOf(e->right.get());
        for (const auto& x : e->list) m |= maskOf(x.get());
        return m;
    }

    // Flattens nested ANDs into terms in left-to-right order. Later passes depend on this order,
    // because each pass picks the first or last matching term.
    static void splitAnd(Expr* e, std::vector<Term>* out) {
        if (e->op == EOp::And) {
            splitAnd(e->left.get(), out);
            splitAnd(e->right.get(), out);
            return;
        }
        Term t;
        t.e = e;
        out->push_back(t);
    }

    // The column a plain column reference stands for: -1 for the rowid or its alias.
    int columnOf(const Expr* e) const {
        const TableInfo* t = cs_->tables[e->tab];
        // Maps an INTEGER PRIMARY KEY alias to -1, so rowid and alias references plan the same way
        // and never match an index column.
        return (e->col < 0 || t->isRowidAlias(e->col)) ? -1 : e->col;
    }

    void analyze(Term* t) {
        Expr* e = t->e;
        t->mask = maskOf(e);
        bool comparison =
            e->op == EOp::Eq || e->op == EOp::Lt || e->op == EOp::Le || e->op == EOp::Gt || e->op == EOp::Ge;
        bool in = (e->op == EOp::InList || e->op == EOp::InSelect) && !e->negate;
        // Only non-negated comparisons (not <>) and IN get operand details. Other terms keep just
        // their mask and end up as plain filters.
        if (!comparison && !in) return;
        const Expr* l = e->left.get();
        if (l->op == EOp::Column && !l->alias) {
            t->leftTab = l->tab;
            t->leftCol = columnOf(l);
            // The other side of an IN is its list (constant) or an uncorrelated subquery.
            t->rightMask = 0;
            // For IN, the other side is the list, which has no columns, or an uncorrelated
            // subquery, so rightMask ends up 0.
            if (!in) t->rightMask = maskOf(e->right.get());
            for (const auto& x : e->list) t->rightMask |= maskOf(x.get());
        }
        if (comparison) {
            const Expr* r = e->right.get();
            if (r->op == EOp::Column && !r->alias) {
                t->rightTab = r->tab;
                t->rightCol = columnOf(r);
                t->leftMask = maskOf(l);
            }
        }
    }

    // Levels follow FROM order with no reordering. loopMask holds the tables of the outer levels
    // already planned, and rightOk and leftOk accept only terms whose other side uses those
    // tables.
    void plan(Select* s) {
        std::vector<Term> terms;
        if (s->where) splitAnd(s->where.get(), &terms);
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
                // For rowid on the left, = and IN are equality, < and <= set the upper bound, and
                // > and >= set the lower bound. When several terms fit, the last one wins.
                if (t.leftTab == tab && t.leftCol == -1 && rightOk(t)) {
                    if (op == EOp::Eq || op == EOp::InList || op == EOp::InSelect) directEq = int(j);
                    else if (op == EOp::Lt || op == EOp::Le) directLt = int(j);
                    else if (op == EOp::Gt || op == EOp::Ge) directGt = int(j);
                }
                // Mirrored, because "5 < rowid" is a lower bound on the rowid, so Lt and Le go to
                // directGt.
                if (t.rightTab == tab && t.rightCol == -1 && leftOk(t)) {
                    if (op == EOp::Eq) directEq = int(j);
                    else if (op == EOp::Lt || op == EOp::Le) directGt = int(j);
                    else if (op == EOp::Gt || op == EOp::Ge) directLt = int(j);
                }
            }
            const IndexInfo* best = nullptr;
            int bestScore = 0;
            // Indexes are scored only when there is no rowid equality. Each term marks the first
            // index column it constrains.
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
                    // Equality on the leading nEq columns is worth 8 each; an upper bound on the
                    // next column adds 1 and a lower bound adds 2. For index (a,b) with a=1 AND
                    // b>2, eqMask is 1, gtMask is 2, and the score is 10. IN on the first column
                    // scores 4 only when nothing else does.
                    int score = nEq * 8;
                    uint32_t m = nEq < 32 ? 1u << nEq : 0;
                    if (m & ltMask) score += 1;
                    if (m & gtMask) score += 2;
                    if (score == 0 && inFirst) score = 4;
                    // A strictly higher score is needed to win, so of two indexes with equal
                    // scores the earlier one is kept.
                    if (score > bestScore) {
                        best = &idx;
                        bestScore = score;
                    }
                }
            }
            scores[i] = bestScore;
            lv.index = best;
            // Any rowid constraint on this level stops an index from being chosen for ORDER BY
            // below.
            direct[i] = directEq >= 0 || directLt >= 0 || directGt >= 0;

            if (directEq >= 0) {
                Term& t = terms[directEq];
                t.consumed = true;
                if (t.e->op == EOp::Eq) {
                    lv.access = Access::RowidEq;
                    // The value is the side that is not the rowid. Only this term is marked
                    // consumed; every other term is still checked as a filter later.
                    lv.value = t.leftTab == tab && t.leftCol == -1 ? t.e->right.get() : t.e->left.get();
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
                                lv.eqValues.push_back(t.e->right.get());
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
                            lv.eqValues.push_back(t.e->left.get());
                            break;
                        }
                    }
                }
            } else if (directLt >= 0 || directGt >= 0) {
                lv.access = Access::RowidRange;
                // A strict bound comes from > or <, whichever side the rowid is on, because the
                // mirrored case has already swapped low and high.
                if (directGt >= 0) {
                    const Term& t = terms[directGt];
                    bool left = t.leftTab == tab && t.leftCol == -1;
                    lv.low = left ? t.e->right.get() : t.e->left.get();
                    lv.lowStrict = t.e->op == EOp::Gt || t.e->op == EOp::Lt;
                }
                if (directLt >= 0) {
                    const Term& t = terms[directLt];
                    bool left = t.leftTab == tab && t.leftCol == -1;
                    lv.high = left ? t.e->right.get() : t.e->left.get();
                    lv.highStrict = t.e->op == EOp::Gt || t.e->op == EOp::Lt;
                }
            } else if (best) {
                // A score that includes a range bonus gives score/8 equality columns, so 10 gives
                // 1, with the range on the next index column.
                planIndexRange(lv, terms, tab, bestScore / 8, loopMask);
            } else {
                lv.access = Access::FullScan;
            }
            loopMask |= (i < 32) ? 1u << i : 0;
        }

        // ORDER BY through an index of the first table.
        bool sorted = false;
        // Only the first table can supply the order. An IN lookup on an index (score 4) or any
        // rowid access stops this.
        if (!s->orderBy.empty() && nTab > 0) {
            LevelPlan& lv0 = cs_->levels[0];
            const IndexInfo* sortIdx = nullptr;
            bool rev = false;
            if (!(lv0.index && scores[0] == 4) && !direct[0]) {
                // The equality prefix length uses the same formula as above: a score of 10 gives 1
                // column, and a score of 0 gives 0.
                int nEqCol = (scores[0] + 4) / 8;
                sortIdx = findSortingIndex(s, lv0.index, nEqCol, &rev);
            }
            // A sorting index is used only when level 0 had no index or already uses that same
            // one. A level without one switches to walking the whole index with no bounds.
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
        if (!s->orderBy.empty() && !sorted) {
            for (const OrderTerm& o : s->orderBy) {
                SortTerm st;
                st.expr = o.expr.get();
                // A COLLATE value of 0 means numeric and any other value means text; without one
                // the class of the expression decides. A catalog whose allNumeric is set forces
                // numeric.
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
            // Runs after the ORDER BY step, so a first table switched to an index walk is left
            // alone here. Full scans of tables whose root is 0 are also left as full scans.
            if (lv.access == Access::FullScan && lv.table->root != 0) {
                for (const Term& t : terms) {
                    if (t.e->op != EOp::Eq || t.consumed) continue;
                    if (t.leftTab == tab && t.leftCol >= 0 && (t.rightMask & ~loopMask) == 0) {
                        lv.access = Access::MemIndex;
                        lv.memColumn = t.leftCol;
                        lv.value = t.e->right.get();
                    } else if (t.rightTab == tab && t.rightCol >= 0 && (t.leftMask & ~loopMask) == 0) {
                        lv.access = Access::MemIndex;
                        lv.memColumn = t.rightCol;
                        lv.value = t.e->left.get();
                    } else {
                        continue;
                    }
                    // The first suitable unconsumed equality against a non-rowid column is chosen.
                    // It is not marked consumed, so it is still checked as a filter.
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
                // Each term goes to the first level where all of its tables are bound, and
                // constant terms go to level 0. The last level takes whatever remains: with 3
                // tables, t1.a = t3.b (mask 0b101) is tested at level 2.
                if ((t.mask & ~loopMask) != 0 && i + 1 < nTab) continue;
                cs_->levels[i].filters.push_back(t.e);
                t.consumed = true;
            }
        }
        // Terms can only reach this point when there are no FROM tables.
        for (Term& t : terms) {
            if (!t.consumed) cs_->constantFilters.push_back(t.e);
        }
    }

    void planIndexRange(LevelPlan& lv, const std::vector<Term>& terms, int tab, int nEq, uint32_t loopMask) {
        lv.access = Access::IndexRange;
        const IndexInfo* idx = lv.index;
        auto rightOk = [&](const Term& t) { return (t.rightMask & ~loopMask) == 0; };
        auto leftOk = [&](const Term& t) { return (t.leftMask & ~loopMask) == 0; };
        // The first equality term in WHERE order is taken for each prefix column, unlike the rowid
        // case, where the last matching term wins.
        for (int j = 0; j < nEq; j++) {
            for (const Term& t : terms) {
                if (t.e->op != EOp::Eq) continue;
                if (t.leftTab == tab && t.leftCol == idx->columns[j] && rightOk(t)) {
                    lv.eqValues.push_back(t.e->right.get());
                    break;
                }
                if (t.rightTab == tab && t.rightCol == idx->columns[j] && leftOk(t)) {
                    lv.eqValues.push_back(t.e->left.get());
                    break;
                }
            }
        }
        // When every index column is bound by equality there is no column left to range over.
        if (size_t(nEq) >= idx->columns.size()) return;
        int col = idx->columns[nEq];
        for (const Term& t : terms) {
            EOp op = t.e->op;
            // An upper bound on the range column comes from col < x or x > col, using the first
            // such term found.
            if (t.leftTab == tab && t.leftCol == col && rightOk(t) && (op == EOp::Lt || op == EOp::Le)) {
                lv.high = t.e->right.get();
                lv.highStrict = op == EOp::Lt;
                break;
            }
            if (t.rightTab == tab && t.rightCol == col && leftOk(t) && (op == EOp::Gt || op == EOp::Ge)) {
                lv.high = t.e->left.get();
                lv.highStrict = op == EOp::Gt;
                break;
            }
        }
        for (const Term& t : terms) {
            EOp op = t.e->op;
            // A lower bound comes from col > x or x < col.
            if (t.leftTab == tab && t.leftCol == col && rightOk(t) && (op == EOp::Gt || op == EOp::Ge)) {
                lv.low = t.e->right.get();
                lv.lowStrict = op == EOp::Gt;
                break;
            }
            if (t.rightTab == tab && t.rightCol == col && leftOk(t) && (op == EOp::Lt || op == EOp::Le)) {
                lv.low = t.e->left.get();
                lv.lowStrict = op == EOp::Lt;
                break;
            }
        }
    }

    const IndexInfo* findSortingIndex(Select* s, const IndexInfo* preferred, int nEqCol, bool* rev) {
        bool desc = s->orderBy[0].desc;
        for (const OrderTerm& o : s->orderBy) {
            // All ORDER BY terms must have the same direction, no COLLATE, and be plain columns of
            // the first table. Numbered terms point at an alias and so never qualify.
            if (o.desc != desc || o.collate >= 0) return nullptr;
            const Expr* e = o.expr.get();
            if (e->op != EOp::Column || e->alias || e->tab != 0) return nullptr;
        }
        const IndexInfo* match = nullptr;
        size_t nExpr = s->orderBy.size();
        for (const IndexInfo& idx : cs_->levels[0].table->indices) {
            if (idx.columns.size() < size_t(nEqCol) || idx.columns.size() < nExpr) continue;
            size_t i = 0, j = 0;
            // The first nEqCol columns must match the equality prefix of the preferred index,
            // since equality fixes them. ORDER BY terms that name those columns in order are
            // skipped, and j counts them.
            for (; i < size_t(nEqCol); i++) {
                if (!preferred || preferred->columns[i] != idx.columns[i]) break;
                if (j < nExpr && columnOf(s->orderBy[j].expr.get()) == idx.columns[i]) j++;
            }
            if (i < size_t(nEqCol)) continue;
            // The remaining ORDER BY terms must name the index columns that follow the prefix.
            // With preferred (a,b) and a=1, both ORDER BY a,b and ORDER BY b match.
            for (i = 0; i + j < nExpr; i++) {
                if (i + nEqCol >= idx.columns.size()) break;
                if (columnOf(s->orderBy[i + j].expr.get()) != idx.columns[i + nEqCol]) break;
            }
            if (i + j >= nExpr) {
                match = &idx;
                // The preferred index is chosen immediately; otherwise the last matching index is
                // kept.
                if (&idx == preferred) break;
            }
        }
        if (match) *rev = desc;
        return match;
    }

    // Not owned; compileSelect keeps the object alive for the whole run.
    CompiledSelect* cs_;
    // Display names of the synthetic star expressions. nameColumns also uses it to tell which
    // outputs came from a star.
    std::unordered_map<const Expr*, std::string> expandedNames_;
};

}  // namespace

std::shared_ptr<CompiledSelect> compileSelect(std::unique_ptr<Select> select,
                                              std::shared_ptr<const Catalog> catalog, std::string* err) {
    // The result holds both the catalog and the AST, so the TableInfo and Expr pointers stored in
    // its plan stay valid for as long as it lives.
    auto cs = std::make_shared<CompiledSelect>();
    cs->catalog = std::move(catalog);
    cs->ast = std::move(select);
    try {
        Compiler(cs.get()).run();
    } catch (const CompileError& e) {
        // err may be null, in which case the message is dropped and only the null result signals
        // the failure.
        if (err) *err = e.message;
        return nullptr;
    }
    return cs;
}

}  // namespace sqlite2
