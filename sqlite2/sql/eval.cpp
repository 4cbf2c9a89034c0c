/*
** Evaluating compiled expressions, with SQLite 2.8's value rules (value.h): NULL propagates
** through arithmetic and comparisons, integer arithmetic wraps in 32 bits, anything else is done
** in doubles, and comparisons are numeric or textual by the operands' datatypes.
*/
#include "eval.h"

#include <cmath>
#include <string>

namespace sqlite2 {

namespace {

// Truncates to the low 32 bits in two's complement, so an int64 result made from two int32
// operands wraps as 32-bit arithmetic would: 2147483647 + 1 gives -2147483648.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Truth values are the integers 1 and 0, never a separate boolean type.
Value boolean(bool b) { return Value::integer(b ? 1 : 0); }

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", two bytes, counts as
// one character.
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
    // Steps over one lead byte and then its continuation bytes per character, and stops at the end
    // of s, so asking past the last character gives s.size().
    while (i < s.size() && chars > 0) {
        i++;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) i++;
        chars--;
    }
    return i;
}

// A table index outside the current rows, a column past the decoded fields, or a field without
// text is NULL. Column -1 and the rowid alias read the rowid as an integer. Every stored field
// comes back as text.
Value column(const EvalContext& ctx, int tab, int col) {
    if (tab < 0 || size_t(tab) >= ctx.nRows) return Value::null();
    const TableRow& row = ctx.rows[tab];
    if (col < 0 || row.table->isRowidAlias(col)) return Value::integer(row.rowid);
    if (size_t(col) >= row.fields.size()) return Value::null();
    const FieldView& f = row.fields[col];
    if (!f.text) return Value::null();
    return Value::text(f.text, f.size);
}

Value function(const CompiledExpr& e, const EvalContext& ctx) {
    // Every argument is evaluated, left to right, before any is inspected.
    std::vector<Value> args;
    for (const CompiledExpr* a : e.list) args.push_back(evaluate(*a, ctx));
    if (e.function == Function::Coalesce) {
        for (Value& v : args) {
            if (!v.isNull()) return v;
        }
        return Value::null();
    }
    // Except for coalesce, one NULL argument makes the result NULL.
    for (const Value& v : args) {
        if (v.isNull()) return Value::null();
    }
    // The functions below all work on the first argument's text form.
    std::string text = valueText(args[0]);
    if (e.function == Function::Length) return Value::integer(int32_t(utf8Length(text)));
    if (e.function == Function::Lower || e.function == Function::Upper) {
        bool up = e.function == Function::Upper;
        // Only ASCII letters change case; every other byte is kept.
        for (char& c : text) {
            if (up && c >= 'a' && c <= 'z') c = char(c - 32);
            if (!up && c >= 'A' && c <= 'Z') c = char(c + 32);
        }
        return Value::text(text);
    }
    if (e.function == Function::Abs) {
        if (args[0].type == Value::Int) {
            // The absolute value of -2147483648 does not fit in 32 bits, so it becomes the real
            // 2147483648.0.
            return args[0].i == INT32_MIN ? Value::real(2147483648.0)
                                          : Value::integer(args[0].i < 0 ? -args[0].i : args[0].i);
        }
        if (args[0].type == Value::Real) return Value::real(std::fabs(args[0].r));
        // The library drops the minus sign of a stored number and keeps its spelling.
        if (text.size() > 1 && text[0] == '-' && text[1] >= '0' && text[1] <= '9') {
            text.erase(0, 1);
        }
        // A text not starting with a minus sign and a digit comes back unchanged, for example
        // "-x".
        return Value::text(text);
    }
    if (e.function == Function::Substr) {
        // Positions count characters. p1 is 1-based, and a negative p1 counts from the end.
        // Example: substr('hello', -3, 2) has len 5, so p1 = 2 and p2 = 2, giving "ll". In
        // substr('hello', -7, 3), p1 = -2, so p2 shrinks to 1 and p1 becomes 0, giving "h".
        int64_t len = int64_t(utf8Length(text));
        int64_t p1 = substrArgument(args[1]);
        int64_t p2 = substrArgument(args[2]);
        if (p1 < 0) {
            p1 += len;
            if (p1 < 0) {
                p2 += p1;
                p1 = 0;
            }
        } else if (p1 > 0) {
            p1--;
        }
        // The clamps keep p1 and p1 + p2 within 0..len, so both offsets below stay inside text.
        if (p1 > len) p1 = len;
        if (p2 < 0) p2 = 0;
        if (p1 + p2 > len) p2 = len - p1;
        size_t from = utf8Offset(text, size_t(p1));
        size_t to = utf8Offset(text, size_t(p1 + p2));
        return Value::text(text.substr(from, to - from));
    }
    // Any other function value gives NULL.
    return Value::null();
}

}  // namespace

const ValueSet* membersOf(const CompiledExpr& in, const EvalContext& ctx) {
    // An IN list carries its set built at compile time. An IN (SELECT ...) asks the run for its
    // set. Without subquery results, as for a constant, the answer is null.
    if (in.op == EOp::InList) return in.set.get();
    return ctx.subqueries ? ctx.subqueries->subquerySet(in) : nullptr;
}

void evaluateInto(const CompiledExpr& e, const EvalContext& ctx, Value* out) {
    // Aliases are followed to the expression they name, so the column fast path also serves a
    // result column used by name.
    const CompiledExpr* c = &e;
    while (c->op == EOp::Alias) c = c->target;
    if (c->op == EOp::Column && c->tab >= 0 && size_t(c->tab) < ctx.nRows) {
        const TableRow& row = ctx.rows[c->tab];
        // These are the same tests column() makes for a stored text. Only that case is written in
        // place, with assign reusing out's buffer. Every other case goes through evaluate.
        if (c->col >= 0 && !row.table->isRowidAlias(c->col) && size_t(c->col) < row.fields.size() &&
            row.fields[c->col].text) {
            const FieldView& f = row.fields[c->col];
            // i and r are zeroed so out holds no trace of its previous value.
            out->type = Value::Text;
            out->i = 0;
            out->r = 0;
            out->s.assign(f.text, f.size);
            return;
        }
    }
    *out = evaluate(e, ctx);
}

Value evaluate(const CompiledExpr& e, const EvalContext& ctx) {
    switch (e.op) {
    case EOp::Column: return column(ctx, e.tab, e.col);
    case EOp::Alias: return evaluate(*e.target, ctx);
    case EOp::Integer:
        // A value the run supplies for the slot takes the place of the compiled literal. Without
        // supplied values, the statement's own value is used.
        if (e.slot >= 0 && ctx.literals) return ctx.literals[e.slot];
        return e.literal;
    case EOp::Null:
    case EOp::Float:
    case EOp::String:
    case EOp::Variable: return e.literal;
    case EOp::Id:
    case EOp::Dotted: return Value::null();  // names are bound by the compiler
    case EOp::Pos: return evaluate(*e.left, ctx);
    case EOp::Neg: {
        Value v = evaluate(*e.left, ctx);
        if (v.isNull()) return v;
        // Negation is done in 64 bits and then wrapped, so -(-2147483648) comes back as
        // -2147483648.
        if (v.type == Value::Int) return Value::integer(wrap(-int64_t(v.i)));
        return Value::real(-valueToDouble(v));
    }
    case EOp::BitNot: {
        Value v = evaluate(*e.left, ctx);
        if (v.isNull()) return v;
        return Value::integer(~valueToInt32(v));
    }
    case EOp::Not: {
        Value v = evaluate(*e.left, ctx);
        if (v.isNull()) return v;
        return boolean(!valueIsTrue(v));
    }
    case EOp::Add:
    case EOp::Sub:
    case EOp::Mul:
    case EOp::Div:
    case EOp::Rem: {
        Value a = evaluate(*e.left, ctx);
        Value b = evaluate(*e.right, ctx);
        if (a.isNull() || b.isNull()) return Value::null();
        // Two integers use exact int64 arithmetic, then wrap: 2147483647 * 2 = 4294967294 wraps to
        // -2. Division or remainder by zero is NULL. -2147483648 / -1 wraps to -2147483648.
        if (a.type == Value::Int && b.type == Value::Int) {
            int64_t x = a.i, y = b.i;
            switch (e.op) {
            case EOp::Add: return Value::integer(wrap(x + y));
            case EOp::Sub: return Value::integer(wrap(x - y));
            case EOp::Mul: return Value::integer(wrap(x * y));
            case EOp::Div: return y == 0 ? Value::null() : Value::integer(wrap(x / y));
            default: return y == 0 ? Value::null() : Value::integer(wrap(x % y));
            }
        }
        // Any other pair is computed in doubles, where division by zero is also NULL.
        double x = valueToDouble(a), y = valueToDouble(b);
        switch (e.op) {
        case EOp::Add: return Value::real(x + y);
        case EOp::Sub: return Value::real(x - y);
        case EOp::Mul: return Value::real(x * y);
        case EOp::Div: return y == 0 ? Value::null() : Value::real(x / y);
        default: {
            // No recorded answer shows the library's reading of a text beyond 32 bits here: the
            // operands keep the clamped reading.
            int64_t ix = valueToInt32Clamped(a), iy = valueToInt32Clamped(b);
            if (iy == 0) return Value::null();
            // The remainder is taken on the two integer readings but returned as a real.
            return Value::real(double(ix % iy));
        }
        }
    }
    case EOp::BitAnd:
    case EOp::BitOr:
    case EOp::Shl:
    case EOp::Shr: {
        Value a = evaluate(*e.left, ctx);
        Value b = evaluate(*e.right, ctx);
        if (a.isNull() || b.isNull()) return Value::null();
        int32_t x = valueToInt32(a), y = valueToInt32(b);
        // A shift count is taken modulo 32 (1<<32 is 1, 1<<-1 is 1<<31); >> keeps the sign.
        int n = int(uint32_t(y) & 31u);
        switch (e.op) {
        case EOp::BitAnd: return Value::integer(x & y);
        case EOp::BitOr: return Value::integer(x | y);
        // The shift is done on unsigned bits to avoid signed overflow: 1 << 31 gives -2147483648.
        case EOp::Shl: return Value::integer(int32_t(uint32_t(x) << n));
        // A negative x shifts as ~(~x >> n), which keeps the sign without relying on >> of a
        // negative int: -8 >> 1 is ~(7 >> 1) = ~3 = -4.
        default: return Value::integer(x < 0 ? ~(~x >> n) : x >> n);
        }
    }
    case EOp::Concat: {
        Value a = evaluate(*e.left, ctx);
        Value b = evaluate(*e.right, ctx);
        if (a.isNull() || b.isNull()) return Value::null();
        return Value::text(valueText(a) + valueText(b));
    }
    case EOp::Eq:
    case EOp::Ne:
    case EOp::Lt:
    case EOp::Le:
    case EOp::Gt:
    case EOp::Ge: {
        Value a = evaluate(*e.left, ctx);
        Value b = evaluate(*e.right, ctx);
        if (a.isNull() || b.isNull()) return Value::null();
        // Whether to compare as numbers or as texts was decided by the compiler from the operands'
        // datatypes.
        int c = compareValues(a, b, e.compareNumeric);
        switch (e.op) {
        case EOp::Eq: return boolean(c == 0);
        case EOp::Ne: return boolean(c != 0);
        case EOp::Lt: return boolean(c < 0);
        case EOp::Le: return boolean(c <= 0);
        case EOp::Gt: return boolean(c > 0);
        default: return boolean(c >= 0);
        }
    }
    // This is three-valued AND. A false operand decides, even beside NULL: NULL AND 0 is 0, while
    // NULL AND 1 is NULL. The right side is skipped when the left is false.
    case EOp::And: {
        Value a = evaluate(*e.left, ctx);
        if (!a.isNull() && !valueIsTrue(a)) return boolean(false);
        Value b = evaluate(*e.right, ctx);
        if (!b.isNull() && !valueIsTrue(b)) return boolean(false);
        if (a.isNull() || b.isNull()) return Value::null();
        return boolean(true);
    }
    // This is three-valued OR: NULL OR 1 is 1, and NULL OR 0 is NULL. The right side is skipped
    // when the left is true.
    case EOp::Or: {
        Value a = evaluate(*e.left, ctx);
        if (!a.isNull() && valueIsTrue(a)) return boolean(true);
        Value b = evaluate(*e.right, ctx);
        if (!b.isNull() && valueIsTrue(b)) return boolean(true);
        if (a.isNull() || b.isNull()) return Value::null();
        return boolean(false);
    }
    // IS NULL and NOT NULL never give NULL.
    case EOp::IsNull: return boolean(evaluate(*e.left, ctx).isNull());
    case EOp::NotNull: return boolean(!evaluate(*e.left, ctx).isNull());
    case EOp::Like:
    case EOp::Glob: {
        Value a = evaluate(*e.left, ctx);
        Value b = evaluate(*e.right, ctx);
        if (a.isNull() || b.isNull()) return Value::null();
        std::string text = valueText(a), pattern = valueText(b);
        // The right operand is the pattern and the left the text matched. NOT is applied by
        // comparing the match with negate.
        bool m = e.op == EOp::Like ? likeMatch(pattern.c_str(), text.c_str())
                                   : globMatch(pattern.c_str(), text.c_str());
        return boolean(m != e.negate);
    }
    // This acts as x >= lo AND x <= hi. One false comparison makes the result false even if the
    // other is NULL: 5 BETWEEN NULL AND 3 is 0. Otherwise any NULL gives NULL, which NOT leaves as
    // NULL.
    case EOp::Between: {
        Value x = evaluate(*e.left, ctx);
        Value lo = evaluate(*e.list[0], ctx);
        Value hi = evaluate(*e.list[1], ctx);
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
        return e.negate ? boolean(!valueIsTrue(r)) : r;
    }
    case EOp::InList:
    case EOp::InSelect: {
        Value x = evaluate(*e.left, ctx);
        if (x.isNull()) {
            // NULL IN () passes no row whether it is NULL or false; NULL NOT IN () would pass one
            // if the library took it for true, and no recorded answer tells.
            if (e.negate && e.op == EOp::InList && e.list.empty() && ctx.subqueries)
                ctx.subqueries->refuse("NULL NOT IN () is not supported");
            return Value::null();
        }
        const ValueSet* set = membersOf(e, ctx);
        // Membership compares the value's text with the set's members. A missing set counts as no
        // members, so x NOT IN it is 1.
        bool in = set && set->contains(valueText(x));
        return boolean(in != e.negate);
    }
    // A constant context has no subquery results, so a scalar subquery there is NULL.
    case EOp::Scalar: return ctx.subqueries ? ctx.subqueries->subqueryValue(e) : Value::null();
    case EOp::Function: return function(e, ctx);
    }
    // An operator not handled above gives NULL.
    return Value::null();
}

}  // namespace sqlite2
