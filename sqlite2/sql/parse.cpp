/*
** A recursive-descent parser for the SELECT statements of SQLite 2.8, with the library's operator
** precedence (from loosest to tightest):
**
**     OR
**     AND
**     NOT (prefix)
**     =  ==  <>  !=  ISNULL  NOTNULL  IS [NOT] NULL  [NOT] LIKE|GLOB|BETWEEN|IN
**     <  <=  >  >=
**     &  |  <<  >>
**     +  -
**     *  /  %
**     ||
**     unary -  +  ~
**
** The library's own parser is table driven and reports the first token that fits no rule; this
** one reports the same token for the statements it knows, because every rule here decides on the
** current token alone. Words the library accepts as names although they are keywords (KEY, DESC,
** END, ...) are names here too wherever a keyword would not fit.
*/
#include "parse.h"

#include <cstdlib>

#include "result_codes.h"
#include "value.h"

namespace sqlite2 {

namespace {

// Deeper nesting than this fails like the library's parser stack does.
constexpr int kMaxDepth = 100;
// Long operator chains ("1+1+1...") need no parser stack but make deep trees, which compiling and
// evaluating walk recursively; beyond this height a statement is refused.
constexpr int kMaxHeight = 1000;

// Binding strength, higher binding tighter. expr(minPrec) keeps extending its left operand only
// while the next operator's level is at least minPrec, and it parses the right operand at level +
// 1, so operators of one level group to the left. For "1-2-3": expr(0) reads 1 and sees - (7 >=
// 0). Its right side, expr(8), reads 2 and stops at the second - (7 < 8). That gives (1-2), which
// then takes -3.
enum Prec {
    kPrecOr = 1,
    kPrecAnd = 2,
    kPrecNot = 3,
    kPrecEq = 4,
    kPrecRel = 5,
    kPrecBit = 6,
    kPrecAdd = 7,
    kPrecMul = 8,
    kPrecConcat = 9,
    kPrecUnary = 10,
};

// Thrown only by fail(), after the message is stored in Parser::error; parseStatement catches it
// and turns it into SQLITE_ERROR, so the type carries no data.
struct ParseError {};

// One parser per statement, over a token vector that parseStatement always ends with a Tk::End
// token. Rules decide on peek() with at most three tokens of lookahead, and any failure unwinds
// straight to parseStatement by exception.
class Parser : private TokenCursor {
public:
    explicit Parser(std::vector<Token> toks) : TokenCursor(std::move(toks)) {}

    // Only a SELECT is parsed, and it must use every token up to End. A leftover UNION, INTERSECT
    // or EXCEPT gets its own message, and any other leftover token gets a syntax error.
    std::unique_ptr<Select> statement() {
        const Token& t = peek();
        if (t.type == Tk::Id && t.kw == Kw::Select) {
            std::unique_ptr<Select> s = select();
            if (peek().type != Tk::End) {
                const Token& k = peek();
                if (k.type == Tk::Id && (k.kw == Kw::Union || k.kw == Kw::Intersect || k.kw == Kw::Except)) {
                    fail("compound SELECT statements (UNION, INTERSECT, EXCEPT) are not supported");
                }
                syntaxError(k);
            }
            return s;
        }
        if (t.type == Tk::Id) {
            switch (t.kw) {
            case Kw::Explain:
            case Kw::Create:
            case Kw::Drop:
            case Kw::Insert:
            case Kw::Replace:
            case Kw::Update:
            case Kw::Delete:
            case Kw::Begin:
            case Kw::Commit:
            case Kw::End:
            case Kw::Rollback:
            case Kw::Copy:
            case Kw::Vacuum:
            case Kw::Pragma:
            case Kw::Attach:
            case Kw::Detach: {
                // Uppercases the keyword's ASCII letters as written and leaves other bytes alone,
                // so "Drop" gives "DROP statements are not supported: ...".
                std::string word;
                for (uint32_t i = 0; i < t.n; i++) {
                    char c = t.z[i];
                    word.push_back((c >= 'a' && c <= 'z') ? char(c - 32) : c);
                }
                fail(word + " statements are not supported: the database is only read");
            }
            default: break;
            }
        }
        // Anything else, a bare name or punctuation included, is reported at its first token;
        // syntaxError never returns, so the nullptr is never reached.
        syntaxError(t);
        return nullptr;
    }

    // Set by fail() just before it throws; parseStatement copies it into the result after
    // catching.
    std::string error;

private:
    // --- tokens ---
    using TokenCursor::accept;
    using TokenCursor::acceptKw;
    using TokenCursor::isKw;
    using TokenCursor::peek;
    using TokenCursor::take;
    // Consumes one token of the given type, or reports the current token; expectKw does the same
    // for a keyword.
    void expect(Tk type) {
        if (!accept(type)) syntaxError(peek());
    }
    void expectKw(Kw kw) {
        if (!acceptKw(kw)) syntaxError(peek());
    }

    [[noreturn]] void fail(const std::string& message) {
        error = message;
        throw ParseError();
    }
    // An Illegal token is quoted as unrecognized; every other token, the End token included, gets
    // "near ...". End carries the text of the last token read, blanks included, so an error at the
    // very end quotes that.
    [[noreturn]] void syntaxError(const Token& t) {
        if (t.type == Tk::Illegal) fail("unrecognized token: \"" + t.text() + "\"");
        fail("near \"" + t.text() + "\": syntax error");
    }

    // Names: bare words that are not reserved, quoted strings, [brackets], join words.
    static bool isName(const Token& t) {
        // Join words count as names, but isIds below excludes them, so after a table or column
        // they start a join rather than act as an alias without AS.
        if (t.type == Tk::String) return true;
        if (t.type != Tk::Id) return false;
        return t.kw == Kw::None || keywordIsFallbackName(t.kw) || keywordIsJoinWord(t.kw);
    }
    // Words usable as an alias without AS: bare non-reserved words and strings ("ids").
    static bool isIds(const Token& t) {
        if (t.type == Tk::String) return true;
        return t.type == Tk::Id && (t.kw == Kw::None || keywordIsFallbackName(t.kw));
    }
    // Returns the dequoted text of a name token and consumes it, or reports the token when it
    // cannot be a name.
    std::string name() {
        const Token& t = peek();
        if (!isName(t)) syntaxError(t);
        take();
        return dequote(t);
    }

    // Counts how deeply select() and expr() are nested. The destructor undoes the count, also
    // while a ParseError unwinds. The 101st level fails with the library's stack-overflow message.
    struct DepthGuard {
        explicit DepthGuard(Parser* p) : p_(p) {
            if (++p_->depth_ > kMaxDepth) p_->fail("parser stack overflow");
        }
        ~DepthGuard() { p_->depth_--; }
        Parser* p_;
    };

    // --- SELECT ---
    std::unique_ptr<Select> select() {
        DepthGuard guard(this);
        auto s = std::make_unique<Select>();
        expectKw(Kw::Select);
        if (acceptKw(Kw::Distinct)) s->distinct = true;
        else acceptKw(Kw::All);
        resultColumns(s.get());
        // ON terms are gathered in FROM order and ANDed onto WHERE only after WHERE is parsed.
        // With WHERE w and ON terms o1 and o2, the result is ((w AND o1) AND o2). With no WHERE,
        // the first ON term becomes the WHERE. Each combining node takes its span start from the
        // WHERE it wraps.
        std::vector<std::unique_ptr<Expr>> onTerms;
        if (acceptKw(Kw::From)) fromList(s.get(), &onTerms);
        if (acceptKw(Kw::Where)) s->where = expr(0);
        for (auto& on : onTerms) {
            if (!s->where) {
                s->where = std::move(on);
                continue;
            }
            auto both = std::make_unique<Expr>();
            both->op = EOp::And;
            both->spanZ = s->where->spanZ;
            both->left = std::move(s->where);
            both->right = std::move(on);
            s->where = std::move(both);
        }
        // GROUP BY and HAVING are only looked for here, after WHERE; elsewhere those words end up
        // as syntax errors.
        if (isKw(Kw::Group)) fail("GROUP BY is not supported");
        if (isKw(Kw::Having)) fail("HAVING is not supported");
        if (acceptKw(Kw::Order)) {
            expectKw(Kw::By);
            for (;;) {
                OrderTerm term;
                term.expr = expr(0);
                // The collation name must be a bare non-reserved word. It is text (1) when any
                // four-byte window of it matches BLOB, CHAR, CLOB or TEXT, ignoring case, and
                // numeric (0) otherwise. So "VARCHAR" is text through CHAR, and "INTEGER" is
                // numeric.
                if (acceptKw(Kw::Collate)) {
                    const Token& c = peek();
                    if (c.type != Tk::Id || !(c.kw == Kw::None || keywordIsFallbackName(c.kw))) {
                        syntaxError(c);
                    }
                    take();
                    std::string collation = dequote(c);
                    bool text = false;
                    for (const char* w : {"BLOB", "CHAR", "CLOB", "TEXT"}) {
                        for (size_t i = 0; i + 4 <= collation.size(); i++) {
                            if (equalsNoCase(collation.data() + i, 4, w, 4)) text = true;
                        }
                    }
                    term.collate = text ? 1 : 0;
                }
                if (acceptKw(Kw::Desc)) term.desc = true;
                else acceptKw(Kw::Asc);
                s->orderBy.push_back(std::move(term));
                if (!accept(Tk::Comma)) break;
            }
        }
        // "LIMIT n OFFSET m" puts the limit first, while the comma form puts the offset first. So
        // LIMIT 5, 10 means offset 5, limit 10, and LIMIT 5 OFFSET 10 means limit 5, offset 10.
        if (acceptKw(Kw::Limit)) {
            s->hasLimit = true;
            int32_t first = signedInteger();
            if (acceptKw(Kw::Offset)) {
                s->limit = first;
                s->offset = signedInteger();
            } else if (accept(Tk::Comma)) {
                s->offset = first;
                s->limit = signedInteger();
            } else {
                s->limit = first;
            }
        }
        return s;
    }

    // A LIMIT or OFFSET number, read as the library reads it: a signed 64-bit number that
    // saturates, cut to 32 bits (4294967297 is 1; 2147483648 and 9223372036854775808 are
    // negative, so no limit). Where no recorded answer shows the library, it is refused.
    int32_t signedInteger() {
        bool negative = false, plus = false;
        // The minus sign feeds the saturating conversion. The plus sign changes no value; it only
        // makes large numbers refused below.
        if (accept(Tk::Minus)) negative = true;
        else plus = accept(Tk::Plus);
        const Token& t = peek();
        if (t.type != Tk::Integer) syntaxError(t);
        take();
        std::string digits = t.text();
        uint64_t magnitude = 0;
        int32_t v = low32OfSaturated(digits.data(), digits.size(), negative, &magnitude);
        // Exactly 2^63 is still allowed (the 9223372036854775808 of the comment above); anything
        // larger is refused.
        if (magnitude > (uint64_t(1) << 63)) fail("a LIMIT or OFFSET beyond 64 bits is not supported");
        if (plus && magnitude > uint64_t(INT32_MAX)) {
            fail("a LIMIT or OFFSET with a plus sign beyond 32 bits is not supported");
        }
        return v;
    }

    // A column is "*", "name.*" (found by looking two tokens ahead), or an expression with an
    // optional alias. Without AS, only an ids word can be the alias, so a reserved word such as
    // FROM ends the column.
    void resultColumns(Select* s) {
        for (;;) {
            ResultColumn rc;
            const Token& t = peek();
            if (t.type == Tk::Star) {
                take();
                rc.star = true;
            } else if (isName(t) && peek(1).type == Tk::Dot && peek(2).type == Tk::Star) {
                rc.star = true;
                rc.starTable = dequote(take());
                take();
                take();
            } else {
                rc.expr = expr(0);
                if (acceptKw(Kw::As)) {
                    rc.hasAlias = true;
                    rc.alias = name();
                } else if (isIds(peek())) {
                    rc.hasAlias = true;
                    rc.alias = dequote(take());
                }
            }
            s->columns.push_back(std::move(rc));
            if (!accept(Tk::Comma)) return;
        }
    }

    // Items are parsed as [database.]name [AS alias | ids] [ON expr]. A comma, JOIN, or
    // CROSS/INNER JOIN moves on to the next item. Any other token returns to select(), which
    // decides whether it may follow.
    void fromList(Select* s, std::vector<std::unique_ptr<Expr>>* onTerms) {
        for (;;) {
            // Checked before name(), so "(SELECT ...)" in FROM gets this message rather than a
            // syntax error.
            if (peek().type == Tk::LParen) fail("subqueries in FROM are not supported");
            FromItem item;
            item.name = name();
            if (accept(Tk::Dot)) {
                item.database = std::move(item.name);
                item.name = name();
            }
            if (acceptKw(Kw::As)) item.alias = name();
            else if (isIds(peek())) item.alias = dequote(take());
            s->from.push_back(item);
            if (acceptKw(Kw::On)) onTerms->push_back(expr(0));
            if (isKw(Kw::Using)) fail("USING is not supported");
            // Join operators: "," or [CROSS|INNER] JOIN. Outer joins are refused.
            if (accept(Tk::Comma)) continue;
            if (acceptKw(Kw::Join)) continue;
            const Token& j = peek();
            if (j.type == Tk::Id && keywordIsJoinWord(j.kw)) {
                if ((j.kw == Kw::Cross || j.kw == Kw::Inner) && isKw(Kw::Join, 1)) {
                    take();
                    take();
                    continue;
                }
                // A join word with JOIN up to three tokens later marks an outer or natural join,
                // such as "LEFT OUTER JOIN" (JOIN at 2) or "NATURAL LEFT OUTER JOIN" (JOIN at 3).
                // A join word without JOIN falls through and ends the FROM list.
                if (isKw(Kw::Join, 1) || isKw(Kw::Join, 2) || isKw(Kw::Join, 3)) {
                    fail("only inner joins are supported");
                }
            }
            return;
        }
    }

    // --- expressions ---
    std::unique_ptr<Expr> node(EOp op, const char* spanZ) {
        auto e = std::make_unique<Expr>();
        e->op = op;
        e->spanZ = spanZ;
        return e;
    }
    // Must run after every child is attached. The span runs to the end of the last token taken,
    // and the height is one more than the tallest child. For "1+1+1", the leaves are height 1,
    // (1+1) is 2, and the whole is 3.
    void finish(Expr* e) {
        e->spanN = static_cast<uint32_t>(lastEnd() - e->spanZ);
        int h = 0;
        if (e->left) h = e->left->height;
        if (e->right && e->right->height > h) h = e->right->height;
        for (const auto& x : e->list) {
            if (x->height > h) h = x->height;
        }
        e->height = h + 1;
        if (e->height > kMaxHeight) fail("expression tree is too large (maximum depth 1000)");
    }

    std::unique_ptr<Expr> binary(EOp op, std::unique_ptr<Expr> left, std::unique_ptr<Expr> right) {
        // A binary node's span starts where its left operand's does.
        auto e = node(op, left->spanZ);
        e->left = std::move(left);
        e->right = std::move(right);
        finish(e.get());
        return e;
    }

    // Precedence climbing over the operators listed at the top. The keyword forms of the "=" level
    // go to equalityGroup instead of the generic right-operand call, and a token that is no
    // operator ends the expression for the caller to judge.
    std::unique_ptr<Expr> expr(int minPrec) {
        DepthGuard guard(this);
        std::unique_ptr<Expr> left = prefix();
        for (;;) {
            const Token& t = peek();
            EOp op;
            int prec;
            switch (t.type) {
            case Tk::Eq:
                op = EOp::Eq;
                prec = kPrecEq;
                break;
            case Tk::Ne:
                op = EOp::Ne;
                prec = kPrecEq;
                break;
            case Tk::Lt:
                op = EOp::Lt;
                prec = kPrecRel;
                break;
            case Tk::Le:
                op = EOp::Le;
                prec = kPrecRel;
                break;
            case Tk::Gt:
                op = EOp::Gt;
                prec = kPrecRel;
                break;
            case Tk::Ge:
                op = EOp::Ge;
                prec = kPrecRel;
                break;
            case Tk::BitAnd:
                op = EOp::BitAnd;
                prec = kPrecBit;
                break;
            case Tk::BitOr:
                op = EOp::BitOr;
                prec = kPrecBit;
                break;
            case Tk::LShift:
                op = EOp::Shl;
                prec = kPrecBit;
                break;
            case Tk::RShift:
                op = EOp::Shr;
                prec = kPrecBit;
                break;
            case Tk::Plus:
                op = EOp::Add;
                prec = kPrecAdd;
                break;
            case Tk::Minus:
                op = EOp::Sub;
                prec = kPrecAdd;
                break;
            case Tk::Star:
                op = EOp::Mul;
                prec = kPrecMul;
                break;
            case Tk::Slash:
                op = EOp::Div;
                prec = kPrecMul;
                break;
            case Tk::Rem:
                op = EOp::Rem;
                prec = kPrecMul;
                break;
            case Tk::Concat:
                op = EOp::Concat;
                prec = kPrecConcat;
                break;
            case Tk::Id:
                if (t.kw == Kw::Or) {
                    op = EOp::Or;
                    prec = kPrecOr;
                    break;
                }
                if (t.kw == Kw::And) {
                    op = EOp::And;
                    prec = kPrecAnd;
                    break;
                }
                if (t.kw == Kw::Isnull || t.kw == Kw::Notnull || t.kw == Kw::Is || t.kw == Kw::Like ||
                    t.kw == Kw::Glob || t.kw == Kw::Between || t.kw == Kw::In || t.kw == Kw::Not) {
                    // Inside a tighter context these keywords end the operand. In "a + b LIKE c",
                    // the right side of + is parsed at level 8 and stops at LIKE, so LIKE applies
                    // to (a + b).
                    if (kPrecEq < minPrec) return left;
                    // A NOT that begins none of NULL, LIKE, GLOB, BETWEEN or IN is left in place,
                    // so "a NOT b" ends here and the leftover NOT is reported by whoever called.
                    if (t.kw == Kw::Not && !(isKw(Kw::Null, 1) || isKw(Kw::Like, 1) || isKw(Kw::Glob, 1) ||
                                             isKw(Kw::Between, 1) || isKw(Kw::In, 1))) {
                        return left;
                    }
                    left = equalityGroup(std::move(left));
                    continue;
                }
                return left;
            default: return left;
            }
            if (prec < minPrec) return left;
            take();
            // The right operand binds one level tighter, which makes "a-b-c" group as (a-b)-c and
            // lets "a+b*c" take b*c first.
            std::unique_ptr<Expr> right = expr(prec + 1);
            left = binary(op, std::move(left), std::move(right));
        }
    }

    // The postfix and ternary operators of the "=" level: ISNULL, NOTNULL, IS [NOT] NULL,
    // NOT NULL, [NOT] LIKE/GLOB/BETWEEN/IN.
    std::unique_ptr<Expr> equalityGroup(std::unique_ptr<Expr> left) {
        // Every node built here spans from the start of its left operand.
        const char* spanZ = left->spanZ;
        if (acceptKw(Kw::Isnull)) {
            auto e = node(EOp::IsNull, spanZ);
            e->left = std::move(left);
            finish(e.get());
            return e;
        }
        if (acceptKw(Kw::Notnull)) {
            auto e = node(EOp::NotNull, spanZ);
            e->left = std::move(left);
            finish(e.get());
            return e;
        }
        if (acceptKw(Kw::Is)) {
            bool isNot = acceptKw(Kw::Not);
            expectKw(Kw::Null);
            auto e = node(isNot ? EOp::NotNull : EOp::IsNull, spanZ);
            e->left = std::move(left);
            finish(e.get());
            return e;
        }
        bool negate = acceptKw(Kw::Not);
        // "x NOT NULL" is the postfix form, the same as NOTNULL; a NOT read here is otherwise kept
        // for LIKE, GLOB, BETWEEN or IN.
        if (acceptKw(Kw::Null)) {
            auto e = node(EOp::NotNull, spanZ);
            e->left = std::move(left);
            finish(e.get());
            return e;
        }
        if (isKw(Kw::Like) || isKw(Kw::Glob)) {
            EOp op = isKw(Kw::Like) ? EOp::Like : EOp::Glob;
            take();
            auto e = node(op, spanZ);
            e->negate = negate;
            e->left = std::move(left);
            // The pattern is parsed one level above "=", so "a LIKE b = c" gives (a LIKE b) = c.
            e->right = expr(kPrecEq + 1);
            finish(e.get());
            return e;
        }
        if (acceptKw(Kw::Between)) {
            auto e = node(EOp::Between, spanZ);
            e->negate = negate;
            e->left = std::move(left);
            // Both bounds are parsed above the AND level, so in "x BETWEEN 1 AND 2 AND y" the
            // first AND belongs to BETWEEN and the second is logical.
            e->list.push_back(expr(kPrecEq + 1));
            expectKw(Kw::And);
            e->list.push_back(expr(kPrecEq + 1));
            finish(e.get());
            return e;
        }
        // Only IN is left to match here; any other word after NOT fails as a syntax error at that
        // word.
        expectKw(Kw::In);
        expect(Tk::LParen);
        std::unique_ptr<Expr> e;
        // "x IN (SELECT ...)" holds the subquery; its closing parenthesis is required after the
        // list branch too.
        if (isKw(Kw::Select)) {
            e = node(EOp::InSelect, spanZ);
            e->select = select();
        } else {
            // The list may be empty: "x IN ()" is false and "x NOT IN ()" true.
            e = node(EOp::InList, spanZ);
            while (peek().type != Tk::RParen) {
                e->list.push_back(expr(0));
                if (!accept(Tk::Comma)) break;
            }
        }
        expect(Tk::RParen);
        e->negate = negate;
        e->left = std::move(left);
        finish(e.get());
        return e;
    }

    std::unique_ptr<Expr> prefix() {
        // A copy of the token rather than a reference, as its fields are still read after take()
        // and the recursive calls.
        const Token t = peek();
        switch (t.type) {
        case Tk::Minus:
        case Tk::Plus:
        case Tk::BitNot: {
            take();
            EOp op = t.type == Tk::Minus ? EOp::Neg : t.type == Tk::Plus ? EOp::Pos : EOp::BitNot;
            auto e = node(op, t.z);
            // Unary operands are parsed at the tightest level, so "-a * b" is (-a) * b and "-a ||
            // b" is (-a) || b.
            e->left = expr(kPrecUnary);
            finish(e.get());
            return e;
        }
        case Tk::LParen: {
            take();
            std::unique_ptr<Expr> e;
            // "(SELECT ...)" in an expression is a scalar subquery node.
            if (isKw(Kw::Select)) {
                e = node(EOp::Scalar, t.z);
                e->select = select();
                expect(Tk::RParen);
                finish(e.get());
                return e;
            }
            e = expr(0);
            expect(Tk::RParen);
            // The parentheses belong to the span (the library names "(a)" so).
            e->spanZ = t.z;
            finish(e.get());
            return e;
        }
        case Tk::Integer:
        case Tk::Float:
        case Tk::Variable: {
            take();
            auto e = node(t.type == Tk::Integer ? EOp::Integer
                          : t.type == Tk::Float ? EOp::Float
                                                : EOp::Variable,
                          t.z);
            // Literal nodes keep the token's text exactly as written.
            e->text = t.text();
            finish(e.get());
            return e;
        }
        case Tk::String:
            // A quoted word followed by a dot is a qualifier, as in "t".col, and not a string.
            if (peek(1).type == Tk::Dot) return dotted();
            take();
            {
                auto e = node(EOp::String, t.z);
                e->text = dequote(t);
                finish(e.get());
                return e;
            }
        case Tk::Id:
            if (t.kw == Kw::Null) {
                take();
                auto e = node(EOp::Null, t.z);
                finish(e.get());
                return e;
            }
            if (t.kw == Kw::Not) {
                take();
                auto e = node(EOp::Not, t.z);
                // NOT takes its operand at the "=" level, so "NOT a = b" is NOT (a = b), while
                // "NOT a AND b" is (NOT a) AND b.
                e->left = expr(kPrecEq);
                finish(e.get());
                return e;
            }
            if (t.kw == Kw::Case) fail("CASE expressions are not supported");
            if (!isName(t)) syntaxError(t);
            if (peek(1).type == Tk::Dot) return dotted();
            take();
            // Only bare and fallback words can name a function; a join word followed by "(" stays
            // an identifier, and the "(" is left for the caller.
            if (peek().type == Tk::LParen && (t.kw == Kw::None || keywordIsFallbackName(t.kw))) {
                return functionCall(t);
            }
            {
                auto e = node(EOp::Id, t.z);
                e->text = dequote(t);
                finish(e.get());
                return e;
            }
        case Tk::Illegal:
            // A lone quote left open becomes an Illegal token, and it is accepted only as the last
            // token, since tokenizing stopped there.
            if ((t.z[0] == '\'' || t.z[0] == '"') && peek(1).type == Tk::End) {
                take();
                return unterminatedString(t);
            }
            syntaxError(t);
        default: syntaxError(t);
        }
    }

    // A string whose closing quote is missing runs to the end of the text. The library takes it
    // for its characters followed by the last of them once more: 'abc is the text "abcc", and so
    // is "abc. What it makes of an empty one, of one holding a doubled quote or of one that ends
    // in a character beyond ASCII is not known, so those are refused.
    std::unique_ptr<Expr> unterminatedString(const Token& t) {
        // The text after the opening quote, which runs to the end of the statement. For 'abc this
        // gives "abc", and appending its last character gives "abcc".
        std::string text(t.z + 1, t.n - 1);
        if (text.empty() || text.find(t.z[0]) != std::string::npos ||
            static_cast<unsigned char>(text.back()) >= 0x80)
            fail("a string without its closing quote is not supported");
        text.push_back(text.back());
        auto e = node(EOp::String, t.z);
        e->text = std::move(text);
        finish(e.get());
        return e;
    }

    // "a.b" gives text a and text2 b; "d.t.c" moves them along so that database is d, text is t
    // and text2 is c.
    std::unique_ptr<Expr> dotted() {
        const Token& first = peek();
        auto e = node(EOp::Dotted, first.z);
        e->text = name();
        expect(Tk::Dot);
        e->text2 = name();
        if (peek().type == Tk::Dot) {
            take();
            e->database = std::move(e->text);
            e->text = std::move(e->text2);
            e->text2 = name();
        }
        finish(e.get());
        return e;
    }

    std::unique_ptr<Expr> functionCall(const Token& nameTok) {
        auto e = node(EOp::Function, nameTok.z);
        // The name is kept as written, without dequoting; "f(*)" sets star, and "f()" leaves the
        // list empty.
        e->text = nameTok.text();
        expect(Tk::LParen);
        if (accept(Tk::Star)) {
            e->star = true;
        } else if (peek().type != Tk::RParen) {
            for (;;) {
                e->list.push_back(expr(0));
                if (!accept(Tk::Comma)) break;
            }
        }
        expect(Tk::RParen);
        finish(e.get());
        return e;
    }

    // Current nesting of select() and expr(), kept by DepthGuard.
    int depth_ = 0;
};

}  // namespace

// Tokenizes the first statement only, then parses it. Blanks and comments are dropped, semicolons
// before the statement are skipped, and tokenizing stops after the semicolon that ends it or at
// the first Illegal token. When no tokens remain, the result has neither a select nor an error.
ParseResult parseStatement(const char* sql, size_t n) {
    ParseResult result;
    std::vector<Token> toks;
    toks.reserve(32);  // most statements have fewer: one allocation instead of a growing series
    size_t i = 0;
    Token last;  // the last token read, blanks included: quoted by an error at the end
    bool stopped = false;
    while (i < n && !stopped) {
        Token t = nextToken(sql + i, n - i);
        i += t.n;
        last = t;
        switch (t.type) {
        case Tk::Space:
        case Tk::Comment: break;
        case Tk::Semi:
            // For ";; SELECT 1; SELECT 2" both leading semicolons are skipped. Tokenizing stops at
            // the semicolon after "SELECT 1", so tail points at " SELECT 2".
            if (toks.empty()) break;  // empty statements before the first one are skipped
            stopped = true;
            break;
        case Tk::Illegal:
            toks.push_back(t);
            stopped = true;
            break;
        default: toks.push_back(t); break;
        }
    }
    // Counts every byte consumed, the ending semicolon included, so that the caller can continue
    // from there.
    result.tail = i;
    if (toks.empty()) return result;  // no statement
    // The End token reuses the last token read, so an error at the end quotes it.
    Token end;
    end.type = Tk::End;
    end.z = last.z;
    end.n = last.n;
    toks.push_back(end);

    Parser parser(std::move(toks));
    try {
        result.select = parser.statement();
    } catch (const ParseError&) {
        result.rc = SQLITE_ERROR;
        result.error = parser.error;
        // A failed parse reports its message with no partial tree.
        result.select.reset();
    }
    return result;
}

}  // namespace sqlite2
