/*
** Compiling a SELECT: name binding, datatypes, result column names and constant sets. Each parse
** node becomes one compiled node (compiled.h), made in the statement's node store; the planner
** then decides the access paths (plan.cpp).
*/
#include "compile.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "eval.h"
#include "plan.h"

namespace sqlite2 {

namespace {

struct Failure {
    CompileError error;
};

[[noreturn]] void fail(const std::string& message) { throw Failure{{message, false}}; }
// A table or column name the schema does not hold.
[[noreturn]] void failUnknown(const std::string& message) { throw Failure{{message, true}}; }

bool isRowidName(const std::string& name) {
    return equalsNoCase(name, "ROWID") || equalsNoCase(name, "OID") || equalsNoCase(name, "_ROWID_");
}

// Source text of a span with blanks squeezed: leading and trailing ones dropped, every run of
// blanks turned into one space, the way the library names expression columns.
std::string compressSpace(const char* z, size_t n) {
    std::string out;
    bool pending = false;
    for (size_t i = 0; i < n; i++) {
        char c = z[i];
        bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
        if (space) {
            pending = !out.empty();
            continue;
        }
        if (pending) out.push_back(' ');
        pending = false;
        out.push_back(c);
    }
    return out;
}

// Survives a round trip through %d: no leading zeros, within 32 bits.
bool textIsInt32Exact(const std::string& digits, int32_t* out) {
    int32_t v = 0;
    if (!textIsInt32(digits.c_str(), &v)) return false;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", v);
    if (digits != buf) return false;
    *out = v;
    return true;
}

// True when e or a node below it (not inside a subquery) is one of the operators ops.
bool hasNode(const CompiledExpr* e, std::initializer_list<EOp> ops) {
    if (!e) return false;
    for (EOp op : ops) {
        if (e->op == op) return true;
    }
    if (hasNode(e->left, ops) || hasNode(e->right, ops)) return true;
    for (const CompiledExpr* x : e->list) {
        if (hasNode(x, ops)) return true;
    }
    return false;
}

// True when the value of e depends on a row: a column or a result column's expression.
bool usesColumns(const CompiledExpr* e) { return hasNode(e, {EOp::Column, EOp::Alias}); }

// True when e has a subquery anywhere in it: its value is only known by reading the database.
bool hasSubquery(const CompiledExpr* e) { return hasNode(e, {EOp::Scalar, EOp::InSelect}); }

// Whether a comparison with e compares as numbers whatever the other side is, beyond what e's
// datatype says: ifnull() or coalesce() with a quoted text among its arguments does (ifnull(a,'n')
// = '5' holds for a TEXT column a holding 5.0), though it keeps the datatype of its arguments
// everywhere else (DISTINCT keeps its values as they are).
bool comparesAsNumber(const CompiledExpr* e) {
    while (e->op == EOp::Alias) e = e->target;
    if (e->op != EOp::Function || e->function != Function::Coalesce) return false;
    for (const CompiledExpr* x : e->list) {
        if (x->op == EOp::String) return true;
    }
    return false;
}

// True when e or a node below it (not inside a subquery) is an integer a plus sign made of
// digits beyond 32 bits: an integer whose spelling has no minus sign.
bool hasWidePlusInteger(const CompiledExpr* e) {
    if (!e) return false;
    if (e->op == EOp::Integer && !e->literal.s.empty() && e->literal.s[0] != '-') return true;
    if (hasWidePlusInteger(e->left) || hasWidePlusInteger(e->right)) return true;
    for (const CompiledExpr* x : e->list) {
        if (hasWidePlusInteger(x)) return true;
    }
    return false;
}

// What a name stands for.
struct Binding {
    EOp op = EOp::Null;  // Column or Alias; Null when nothing matches
    int tab = -1;
    int col = -1;
    const CompiledExpr* target = nullptr;
    bool numeric = true;
};

class Compiler {
public:
    Compiler(CompiledSelect* cs, const Select& s, const char* text, LiteralValues* literals)
        : cs_(cs), s_(s), text_(text), literals_(literals) {}

    void run() {
        bindTables();
        expandResultColumns();
        compileResultColumns();
        nameColumns();
        // Only the WHERE clause's literals may become slots: a result column's literal is part of
        // its name, and those of LIMIT, OFFSET and ORDER BY decide the program itself.
        bindLiterals_ = literals_ != nullptr && text_ != nullptr;
        const CompiledExpr* where = s_.where ? compile(*s_.where, true) : nullptr;
        bindLiterals_ = false;
        std::vector<OrderByTerm> orderBy;
        for (const OrderTerm& term : s_.orderBy)
            orderBy.push_back({compileOrderTerm(term), term.collate, term.desc});
        cs_->distinct = s_.distinct;
        // DISTINCT shows a negative literal by its 32-bit value (-039 as -39); what it shows of a
        // plus literal beyond 32 bits no recorded answer tells.
        for (const CompiledExpr* out : cs_->outputs) {
            if (s_.distinct && hasWidePlusInteger(out))
                fail("DISTINCT over a plus sign before an integer beyond 32 bits is not supported");
        }
        cs_->limit = s_.hasLimit ? s_.limit : -1;
        cs_->offset = s_.hasLimit && s_.offset > 0 ? s_.offset : 0;
        refuseUnknownShapes(where, orderBy);
        planSelect(cs_, where, orderBy);
        refuseRowidBounds();
    }

private:
    CompiledExpr& node(EOp op) {
        CompiledExpr& n = cs_->nodes.make();
        n.op = op;
        return n;
    }

    // --- shapes whose answer the library's recorded results do not settle ---
    // Each is refused with an error of the engine's own rather than answered otherwise than the
    // library would; sqlite2/README.md lists them.
    void refuseUnknownShapes(const CompiledExpr* where, const std::vector<OrderByTerm>& orderBy) {
        for (const CompiledExpr* e : cs_->outputs) refuseInValues(e, false);
        refuseInValues(where, true);
        for (const OrderByTerm& o : orderBy) refuseInValues(o.expr, false);
        // Over a join, LIMIT and OFFSET count the joined rows before DISTINCT drops duplicates
        // (the executor keeps that rule); it is known for two tables without ORDER BY only.
        bool window = cs_->limit >= 0 || cs_->offset > 0;
        if (cs_->distinct && window && cs_->tables.size() > 1 && (cs_->tables.size() > 2 || !orderBy.empty()))
            fail("DISTINCT with LIMIT or OFFSET over this join is not supported");
    }

    // An IN test is answered as a WHERE term (the root of the clause or an operand of its ANDs),
    // which only decides whether a row passes. Used as a value, with NULL on its left, the
    // library's row differs in other columns than the test's own, in a way its recorded answers
    // do not explain: IN used as a value is refused.
    void refuseInValues(const CompiledExpr* e, bool term) {
        if (!e) return;
        if ((e->op == EOp::InList || e->op == EOp::InSelect) && !term)
            fail("IN used as a value is not supported");
        bool operandsAreTerms = term && e->op == EOp::And;
        refuseInValues(e->left, operandsAreTerms);
        refuseInValues(e->right, operandsAreTerms);
        for (const CompiledExpr* x : e->list) refuseInValues(x, false);
    }

    // A rowid range's lower bound (see the executor) is taken by the kind of its value. A
    // function's value is taken as its text: abs(-3) starts where the text 3 does. Functions
    // whose value is an integer here but may be a text in the library (length, ifnull,
    // coalesce), and a function call inside a larger bound, would be taken by a guess.
    void refuseRowidBounds() {
        for (const LevelPlan& lv : cs_->levels) {
            if (lv.access != Access::RowidRange || !lv.low) continue;
            const CompiledExpr* low = lv.low;
            bool textFunction = low->op == EOp::Function && low->function != Function::Length &&
                                low->function != Function::Coalesce;
            if (low->op == EOp::Function ? !textFunction : hasNode(low, {EOp::Function}))
                fail("a rowid range bounded by a function's value is not supported");
        }
    }

    // --- FROM and result columns ---
    void bindTables() {
        if (s_.from.size() > 32) fail("at most 32 tables in a join");
        for (const FromItem& item : s_.from) {
            // A qualifier names "main" (the file) or "temp" (the connection's temporary database,
            // empty here); any other database would have to be attached, and none is.
            const TableInfo* t = item.database.empty() ? cs_->catalog->find(item.name)
                                                       : cs_->catalog->find(item.database, item.name);
            if (!t && item.database.empty()) failUnknown("no such table: " + item.name);
            if (!t) failUnknown("no such table: " + item.database + "." + item.name);
            cs_->tables.push_back(t);
            cs_->tableNames.push_back(item.alias.empty() ? t->def.name : item.alias);
        }
    }

    // Lays out the outputs: the columns of * and table.* now, with their names; a slot for each
    // expression column, filled by compileResultColumns and nameColumns.
    void expandResultColumns() {
        slots_.reserve(s_.columns.size());
        cs_->outputs.reserve(s_.columns.size());
        cs_->names.reserve(s_.columns.size());
        for (const ResultColumn& rc : s_.columns) {
            slots_.push_back(cs_->outputs.size());
            if (!rc.star) {
                cs_->outputs.push_back(nullptr);
                cs_->names.emplace_back();
                continue;
            }
            bool any = false;
            for (size_t t = 0; t < cs_->tables.size(); t++) {
                if (!rc.starTable.empty() && !equalsNoCase(cs_->tableNames[t], rc.starTable)) continue;
                any = true;
                const TableInfo* table = cs_->tables[t];
                for (size_t c = 0; c < table->def.columns.size(); c++) {
                    CompiledExpr& e = node(EOp::Column);
                    e.tab = int(t);
                    e.col = int(c);
                    e.numeric = table->isRowidAlias(int(c)) || table->def.columns[c].numeric;
                    const std::string& name = table->def.columns[c].name;
                    // Over a join each column is named by its table, so two FROM items of one
                    // name make a column both have ambiguous, as written out.
                    if (cs_->tables.size() > 1) lookup(&cs_->tableNames[t], name, false);
                    cs_->outputs.push_back(&e);
                    cs_->names.push_back(cs_->tables.size() > 1 ? cs_->tableNames[t] + "." + name : name);
                }
            }
            if (!rc.starTable.empty() && !any) failUnknown("no such table: " + rc.starTable);
            if (rc.starTable.empty() && cs_->tables.empty()) fail("no tables specified");
        }
    }

    void compileResultColumns() {
        for (size_t i = 0; i < s_.columns.size(); i++) {
            if (!s_.columns[i].star) cs_->outputs[slots_[i]] = compile(*s_.columns[i].expr, false);
        }
    }

    // Names the expression columns (those of * are named already) and records every column's
    // declared type.
    void nameColumns() {
        for (size_t i = 0; i < s_.columns.size(); i++) {
            const ResultColumn& rc = s_.columns[i];
            if (rc.star) continue;
            std::string name = rc.hasAlias ? rc.alias : compressSpace(rc.expr->spanZ, rc.expr->spanN);
            if (name.empty()) name = "column" + std::to_string(slots_[i] + 1);
            cs_->names[slots_[i]] = name;
        }
        cs_->types.reserve(cs_->outputs.size());
        cs_->typeIsNull.reserve(cs_->outputs.size());
        for (const CompiledExpr* e : cs_->outputs) addType(e);
    }

    void addType(const CompiledExpr* e) {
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
    // Whether FROM item t is the one a qualified name means: its alias or table name is table,
    // and when a database is named too, the table lives there.
    bool names(size_t t, const std::string& table, const std::string* database) const {
        if (!equalsNoCase(cs_->tableNames[t], table)) return false;
        return !database || equalsNoCase(*database, Catalog::databaseOf(*cs_->tables[t]));
    }

    // Binds a column name (of table, when given, and of database, when given with it); op Null
    // when nothing matches (the caller decides what that means).
    Binding lookup(const std::string* table, const std::string& column, bool allowAlias,
                   const std::string* database = nullptr) {
        Binding b;
        int count = 0;
        for (size_t t = 0; t < cs_->tables.size(); t++) {
            if (table && !names(t, *table, database)) continue;
            int c = findColumn(cs_->tables[t]->def, column);
            if (c < 0) continue;
            count++;
            b.tab = int(t);
            b.col = c;
        }
        if (count == 0 && !table && allowAlias) {
            for (size_t i = 0; i < s_.columns.size(); i++) {
                const ResultColumn& rc = s_.columns[i];
                if (rc.hasAlias && rc.expr && equalsNoCase(rc.alias, column)) {
                    b.op = EOp::Alias;
                    b.target = cs_->outputs[slots_[i]];
                    b.numeric = b.target->numeric;
                    return b;
                }
            }
        }
        if (count == 0 && isRowidName(column)) {
            if (table) {
                for (size_t t = 0; t < cs_->tables.size(); t++) {
                    if (!names(t, *table, database)) continue;
                    count++;
                    b.tab = int(t);
                }
                // Two FROM items of the name: the library knows no such column.
                if (count > 1) return Binding();
            } else if (!cs_->tables.empty()) {
                count = cs_->tables.size() > 1 ? 2 : 1;
                b.tab = 0;
            }
            b.col = -1;
        }
        std::string full = table ? *table + "." + column : column;
        if (table && database) full = *database + "." + full;
        if (count > 1) fail("ambiguous column name: " + full);
        if (count == 0) return b;
        b.op = EOp::Column;
        const TableInfo* t = cs_->tables[b.tab];
        b.numeric = b.col < 0 || t->isRowidAlias(b.col) || t->def.columns[b.col].numeric;
        return b;
    }

    const CompiledExpr* bound(const Binding& b) {
        CompiledExpr& n = node(b.op);
        n.tab = b.tab;
        n.col = b.col;
        n.target = b.target;
        n.numeric = b.numeric;
        return &n;
    }

    // --- expressions ---
    const CompiledExpr* compile(const Expr& e, bool allowAlias) {
        switch (e.op) {
        case EOp::Id: {
            Binding b = lookup(nullptr, e.text, allowAlias);
            if (b.op == EOp::Null) failUnknown("no such column: " + e.text);
            return bound(b);
        }
        case EOp::Dotted: {
            const std::string* database = e.database.empty() ? nullptr : &e.database;
            Binding b = lookup(&e.text, e.text2, false, database);
            if (b.op == EOp::Null) {
                std::string full = e.text + "." + e.text2;
                failUnknown("no such column: " + (database ? *database + "." + full : full));
            }
            return bound(b);
        }
        case EOp::String:
            // A "double quoted" word names a column when one matches; otherwise it is text.
            if (e.spanZ && e.spanZ[0] == '"') {
                Binding b = lookup(nullptr, e.text, allowAlias);
                if (b.op != EOp::Null) return bound(b);
            }
            return literal(EOp::String, Value::text(e.text), false);
        case EOp::Integer: return integerLiteral(e, false);
        case EOp::Float: return literal(EOp::Float, Value::text(e.text), true);
        case EOp::Null:
        case EOp::Variable: return literal(e.op, Value::null(), false);
        case EOp::Neg: {
            // A negative number literal is itself a literal ("-1.50" keeps its spelling).
            if (e.left->op == EOp::Integer) return integerLiteral(*e.left, true);
            if (e.left->op == EOp::Float) return literal(EOp::Float, Value::text("-" + e.left->text), true);
            CompiledExpr& n = node(EOp::Neg);
            n.left = compile(*e.left, allowAlias);
            return &n;
        }
        case EOp::Pos: {
            // A plus sign before a number literal is dropped: "+3" is the literal 3.
            if (e.left->op == EOp::Integer) return plusInteger(*e.left);
            if (e.left->op == EOp::Float) return literal(EOp::Float, Value::text(e.left->text), true);
            // Before anything else the plus stays, and makes its operand's datatype numeric: with
            // v a text column, c < +v compares as numbers.
            CompiledExpr& n = node(EOp::Pos);
            n.left = compile(*e.left, allowAlias);
            n.numeric = true;
            return &n;
        }
        case EOp::Concat: {
            CompiledExpr& n = operands(e, allowAlias);
            n.numeric = false;
            return &n;
        }
        case EOp::Eq:
        case EOp::Ne:
        case EOp::Lt:
        case EOp::Le:
        case EOp::Gt:
        case EOp::Ge: {
            CompiledExpr& n = operands(e, allowAlias);
            n.numeric = n.left->numeric ? true : n.right->numeric;
            n.compareNumeric = n.numeric || comparesAsNumber(n.left) || comparesAsNumber(n.right);
            return &n;
        }
        case EOp::InList: return inList(e, allowAlias);
        case EOp::InSelect:
        case EOp::Scalar: return subquery(e, allowAlias);
        case EOp::Function: return function(e, allowAlias);
        default: return &operands(e, allowAlias);
        }
    }

    const CompiledExpr* literal(EOp op, Value v, bool numeric) {
        CompiledExpr& n = node(op);
        n.literal = std::move(v);
        n.numeric = numeric;
        return &n;
    }

    // An integer literal, negative when it follows a minus sign; a slot where literals are bound.
    const CompiledExpr* integerLiteral(const Expr& e, bool negative) {
        Value v = integerLiteralValue(e.text.data(), e.text.size(), negative);
        if (!bindLiterals_ || !e.spanZ || e.spanZ < text_) return literal(EOp::Integer, std::move(v), true);
        CompiledExpr& n = node(EOp::Integer);
        n.numeric = true;
        n.slot = int(cs_->slots.size());
        n.literal = v;
        cs_->slots.push_back({size_t(e.spanZ - text_), negative});
        literals_->push_back(std::move(v));
        return &n;
    }

    // "+digits". Within 32 bits it is the integer literal. Beyond them the plus makes an integer
    // of the number's low 32 bits that keeps the digits as its spelling: +2147483648 prints as
    // 2147483648 and compares as it, while +2147483648+0 is -2147483648 and +4294967297+0 is 1.
    // Such a literal is never a slot, not even within 32 bits: a statement of the same shape
    // with other digits there may need the other reading, which a run could not fill in.
    const CompiledExpr* plusInteger(const Expr& digits) {
        int32_t exact = 0;
        if (textIsInt32(digits.text.c_str(), &exact)) {
            return literal(EOp::Integer, integerLiteralValue(digits.text.data(), digits.text.size(), false),
                           true);
        }
        uint64_t magnitude = 0;
        int32_t low = low32OfSaturated(digits.text.data(), digits.text.size(), false, &magnitude);
        if (magnitude > uint64_t(INT64_MAX))
            fail("a plus sign before an integer beyond 64 bits is not supported");
        Value x = Value::integer(low);
        x.s = digits.text;
        return literal(EOp::Integer, std::move(x), true);
    }

    // A node of e's operator over its compiled operands, left, right, then the list.
    CompiledExpr& operands(const Expr& e, bool allowAlias) {
        CompiledExpr& n = node(e.op);
        n.negate = e.negate;
        if (e.left) n.left = compile(*e.left, allowAlias);
        if (e.right) n.right = compile(*e.right, allowAlias);
        for (const auto& x : e.list) n.list.push_back(compile(*x, allowAlias));
        return n;
    }

    const CompiledExpr* inList(const Expr& e, bool allowAlias) {
        // The set is made of the values known now: they stay literals.
        const bool binding = bindLiterals_;
        bindLiterals_ = false;
        CompiledExpr& n = node(EOp::InList);
        n.negate = e.negate;
        n.left = compile(*e.left, allowAlias);
        // The set is built once, when the statement is compiled, from items whose values are
        // known then. A subquery among them would have to read the database: it is refused like
        // a column rather than taken for NULL.
        for (const auto& item : e.list) {
            const CompiledExpr* c = compile(*item, allowAlias);
            // A function call is not constant to the library either, whatever its arguments.
            if (usesColumns(c) || hasSubquery(c) || hasNode(c, {EOp::Function}))
                fail("right-hand side of IN operator must be constant");
            n.list.push_back(c);
        }
        // The set holds the items' values as text, a NULL as the empty text.
        n.set = std::make_unique<ValueSet>(ValueSet::Kind::HashOrder);
        for (const CompiledExpr* item : n.list) {
            Value v = evaluateConstant(*item);
            n.set->insert(v.isNull() ? std::string() : valueText(v));
        }
        bindLiterals_ = binding;
        return &n;
    }

    const CompiledExpr* subquery(const Expr& e, bool allowAlias) {
        CompiledExpr& n = node(e.op);
        n.negate = e.negate;
        if (e.left) n.left = compile(*e.left, allowAlias);
        CompileError err;
        std::shared_ptr<CompiledSelect> sub = compileSelect(*e.select, cs_->catalog, &err);
        if (!sub) throw Failure{err};
        if (sub->outputs.size() != 1)
            fail("only a single result allowed for a SELECT that is part of an expression");
        // A sorted scalar subquery gives a NULL as the empty text (the executor); what one whose
        // order an index serves gives, and what a sorted subquery puts in the set of an IN, no
        // recorded answer shows.
        if (!e.select->orderBy.empty() && (e.op == EOp::InSelect || sub->sort.empty()))
            fail("ORDER BY in this subquery is not supported");
        n.numeric = e.op == EOp::Scalar ? sub->outputs[0]->numeric : true;
        n.sub = std::move(sub);
        return &n;
    }

    const CompiledExpr* function(const Expr& e, bool allowAlias) {
        struct Fn {
            const char* name;
            Function function;
            int minArgs, maxArgs;  // maxArgs -1: any number
            int type;              // 1 numeric, 0 text, -1 from the arguments
        };
        static const Fn kFunctions[] = {
            {"length", Function::Length, 1, 1, 1},    {"abs", Function::Abs, 1, 1, 1},
            {"lower", Function::Lower, 1, 1, 0},      {"upper", Function::Upper, 1, 1, 0},
            {"ifnull", Function::Coalesce, 2, 2, -1}, {"coalesce", Function::Coalesce, 2, -1, -1},
            {"substr", Function::Substr, 3, 3, 0},
        };
        static const char* const kAggregates[] = {"count", "min", "max", "sum", "avg"};
        for (const char* a : kAggregates) {
            if (equalsNoCase(e.text, a)) fail("aggregate functions are not supported: " + e.text + "()");
        }
        const Fn* fn = nullptr;
        for (const Fn& f : kFunctions) {
            if (equalsNoCase(e.text, f.name)) fn = &f;
        }
        if (!fn) fail("no such function: " + e.text);
        int n = static_cast<int>(e.list.size());
        if (e.star || n < fn->minArgs || (fn->maxArgs >= 0 && n > fn->maxArgs)) {
            fail("wrong number of arguments to function " + e.text + "()");
        }
        CompiledExpr& call = node(EOp::Function);
        call.function = fn->function;
        bool anyNumeric = false;
        for (const auto& x : e.list) {
            call.list.push_back(compile(*x, allowAlias));
            anyNumeric = anyNumeric || call.list.back()->numeric;
        }
        call.numeric = fn->type < 0 ? anyNumeric : fn->type == 1;
        return &call;
    }

    // An ORDER BY term: a column number stands for that result column; any other constant is an
    // error.
    //
    // A column number is read as the library reads it: a signed 64-bit number that saturates, cut
    // to 32 bits, so 4294967297 is column 1 and 2147483648 the column number -2147483648. A
    // result column that is itself a constant is taken as a term once more: an integer as a
    // column number (SELECT a, 1 ... ORDER BY 2 sorts by a; SELECT 12 ... ORDER BY 1 is out of
    // range), anything else as an error.
    const CompiledExpr* compileOrderTerm(const OrderTerm& term) {
        const Expr* plain = term.expr.get();
        bool plus = false;
        while (plain->op == EOp::Pos && (plain->left->op == EOp::Integer || plain->left->op == EOp::Float)) {
            plain = plain->left.get();  // "+1" is the number 1, a column number
            plus = true;
        }
        const Expr& e = *plain;
        int32_t v = 0;
        if (columnNumber(e, plus, &v)) return resultColumn(v, true);
        const CompiledExpr* c = compile(e, true);
        if (isConstant(c)) fail("ORDER BY terms must not be non-integer constants");
        return c;
    }

    // True when e is an integer literal, with its column number in *v.
    bool columnNumber(const Expr& e, bool plus, int32_t* v) {
        bool negative = e.op == EOp::Neg && e.left->op == EOp::Integer;
        if (e.op != EOp::Integer && !negative) return false;
        const std::string& digits = negative ? e.left->text : e.text;
        if (plus) {
            // "+1" names column 1; beyond 32 bits no recorded answer shows the library.
            if (!textIsInt32(digits.c_str(), v))
                fail("ORDER BY a column number with a plus sign beyond 32 bits is not supported");
            return true;
        }
        uint64_t magnitude = 0;
        *v = low32OfSaturated(digits.data(), digits.size(), negative, &magnitude);
        if (magnitude > (uint64_t(1) << 63)) fail("ORDER BY a column number beyond 64 bits is not supported");
        return true;
    }

    // The result column that column number v names, or the library's error when there is none.
    // first: v was written in the ORDER BY term (not found in a result column).
    const CompiledExpr* resultColumn(int32_t v, bool first) {
        size_t nOut = cs_->outputs.size();
        if (v < 1 || size_t(v) > nOut) {
            fail("ORDER BY column number " + std::to_string(v) + " out of range - should be between 1 and " +
                 std::to_string(nOut));
        }
        const CompiledExpr* target = cs_->outputs[v - 1];
        if (first && isConstant(target)) {
            // Only integers written plainly are shown ("12", "-1"); one written otherwise ("039",
            // "+2", "2147483648") is refused.
            const Expr* written = writtenResultColumn(size_t(v - 1));
            bool integer = written && isIntegerLiteral(*written);
            bool plain = integer && target->op == EOp::Integer && target->literal.type == Value::Int &&
                         target->literal.s.empty();
            if (!plain) {
                if (integer || (written && written->op == EOp::Pos))
                    fail("ORDER BY a column number naming such a constant is not supported");
                fail("ORDER BY terms must not be non-integer constants");
            }
            int32_t w = target->literal.i;
            // The library takes such a column as a term once: sorting by a column that names itself
            // is sorting by its constant; one naming another constant column is not shown.
            if (w != v) {
                if (w >= 1 && size_t(w) <= nOut && isConstant(cs_->outputs[w - 1]))
                    fail("ORDER BY a constant column naming another constant column is not supported");
                return resultColumn(w, false);
            }
        }
        // The number names the column itself: ORDER BY 1 over an indexed column is read through
        // the index as ORDER BY that column would be.
        if (target->op == EOp::Column) return target;
        CompiledExpr& n = node(EOp::Alias);
        n.target = target;
        n.numeric = target->numeric;
        return &n;
    }

    static bool isConstant(const CompiledExpr* c) {
        return !usesColumns(c) && c->op != EOp::InSelect && c->op != EOp::Scalar;
    }

    static bool isIntegerLiteral(const Expr& e) {
        return e.op == EOp::Integer || (e.op == EOp::Neg && e.left->op == EOp::Integer);
    }

    // The parse tree of output i when a result column of its own wrote it (not a * column).
    const Expr* writtenResultColumn(size_t i) const {
        for (size_t k = 0; k < s_.columns.size(); k++) {
            if (!s_.columns[k].star && slots_[k] == i) return s_.columns[k].expr.get();
        }
        return nullptr;
    }

    CompiledSelect* cs_;
    const Select& s_;
    const char* text_;           // the statement's text, when literals are bound
    LiteralValues* literals_;    // the slots' values, when literals are bound
    bool bindLiterals_ = false;  // integer literals met now become slots
    std::vector<size_t> slots_;  // per result column of s_: its (first) output
};

}  // namespace

Value integerLiteralValue(const char* digits, size_t n, bool negative) {
    // Digits without a leading zero, within 32 bits, come back from %d as they are written: the
    // common case is decided without formatting. "0" qualifies, "-0" does not.
    if (n > 0 && n <= 10 && (digits[0] != '0' || (n == 1 && !negative))) {
        int64_t v = 0;
        size_t i = 0;
        while (i < n && digits[i] >= '0' && digits[i] <= '9') v = v * 10 + (digits[i++] - '0');
        if (i == n) {
            if (negative) v = -v;
            if (v >= INT32_MIN && v <= INT32_MAX) return Value::integer(int32_t(v));
        }
    }
    std::string text;
    text.reserve(n + 1);
    if (negative) text.push_back('-');
    text.append(digits, n);
    int32_t v = 0;
    if (textIsInt32Exact(text, &v)) return Value::integer(v);
    if (!negative) return Value::text(std::move(text));
    // A minus sign before digits always makes an integer: the number is read as a signed 64-bit
    // number that saturates at -2^63, then cut to 32 bits, so "-2147483649" is 2147483647, "-039"
    // is -39 and "-9223372036854775808" is 0. The value keeps its spelling, which is what it
    // prints as and what it compares as against a number that is not an integer.
    uint64_t magnitude = 0;
    Value x = Value::integer(low32OfSaturated(digits, n, true, &magnitude));
    x.s = std::move(text);
    return x;
}

std::shared_ptr<CompiledSelect> compileSelect(const Select& select, std::shared_ptr<const Catalog> catalog,
                                              CompileError* err, const char* text, LiteralValues* literals) {
    auto cs = std::make_shared<CompiledSelect>();
    cs->catalog = std::move(catalog);
    if (literals) literals->clear();
    try {
        Compiler(cs.get(), select, text, literals).run();
    } catch (const Failure& f) {
        if (err) *err = f.error;
        return nullptr;
    }
    return cs;
}

}  // namespace sqlite2
