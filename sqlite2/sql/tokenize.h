/*
** The SQL tokenizer of the engine: splits statement text into the tokens the SQLite 2.8 library
** reads, with the same boundaries, so that error messages can quote the same token text
** ("near \"X\": syntax error", "unrecognized token: \"#\"").
**
** It never reads past the length it is given and never fails: a byte it cannot place becomes an
** Illegal token. The parser (parse.cpp), the schema reader (schema.cpp) and the builder share it.
*/
#ifndef QUORVANE_SQLITE2_SQL_TOKENIZE_H
#define QUORVANE_SQLITE2_SQL_TOKENIZE_H

#ifndef QUORVANE_LAYER_SQLITE2_SQL
#error "tokenize.h is inside the engine: only code that links sqlite2_sql may include it"
#endif

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sqlite2 {

// Token kinds. A 'single' or "double" quoted text is a String (the library treats a double quoted
// word as a name only where a name is expected); a [bracketed] word is an Id.
enum class Tk : uint8_t {
    Space,     // blanks: space, tab, CR, LF, FF, VT
    Comment,   // -- to end of line, or /* ... */ (unterminated: to the end of the text)
    Id,        // bare word or [bracketed] name; keywords too (see Token::kw)
    String,    // 'text' or "text", quotes still on; a doubled quote stands for one
    Integer,   // digits
    Float,     // digits with a fraction and/or an exponent
    Variable,  // ?
    Semi,
    LParen,
    RParen,
    Comma,
    Dot,
    Plus,
    Minus,
    Star,
    Slash,
    Rem,
    Concat,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    BitAnd,
    BitOr,
    BitNot,
    LShift,
    RShift,
    Illegal,  // a byte no token starts with, or an unterminated quote or bracket
    End,      // end of the text (produced by callers, never by nextToken)
};

// Keywords the library reserves or recognises. Kw::None for any other word.
enum class Kw : uint8_t {
    None,
    Abort,
    After,
    All,
    And,
    As,
    Asc,
    Attach,
    Before,
    Begin,
    Between,
    By,
    Cascade,
    Case,
    Check,
    Cluster,
    Collate,
    Commit,
    Conflict,
    Constraint,
    Copy,
    Create,
    Cross,
    Database,
    Default,
    Deferrable,
    Deferred,
    Delete,
    Delimiters,
    Desc,
    Detach,
    Distinct,
    Drop,
    Each,
    Else,
    End,
    Except,
    Explain,
    Fail,
    For,
    Foreign,
    From,
    Full,
    Glob,
    Group,
    Having,
    Ignore,
    Immediate,
    In,
    Index,
    Initially,
    Inner,
    Insert,
    Instead,
    Intersect,
    Into,
    Is,
    Isnull,
    Join,
    Key,
    Left,
    Like,
    Limit,
    Match,
    Natural,
    Not,
    Notnull,
    Null,
    Of,
    Offset,
    On,
    Or,
    Order,
    Outer,
    Pragma,
    Primary,
    Raise,
    References,
    Replace,
    Restrict,
    Right,
    Rollback,
    Row,
    Select,
    Set,
    Statement,
    Table,
    Temp,
    Temporary,
    Then,
    Transaction,
    Trigger,
    Union,
    Unique,
    Update,
    Using,
    Vacuum,
    Values,
    View,
    When,
    Where,
};

struct Token {
    Tk type = Tk::End;
    Kw kw = Kw::None;         // for bare Id tokens: the keyword it spells, else None
    const char* z = nullptr;  // first byte, inside the caller's text
    uint32_t n = 0;           // length in bytes

    std::string text() const { return std::string(z, n); }
};

// Reads the token that starts at z (n > 0 bytes available). Always consumes at least one byte.
Token nextToken(const char* z, size_t n);
// The same token without the keyword of a word looked up (kw stays None): for callers that only
// need the token boundaries and types.
Token scanToken(const char* z, size_t n);
// The length of the text at z that holds only names, blanks and the punctuation = , ( ) * ; +,
// each read as scanToken reads it; it ends where any other token begins (a number, a quote, a
// comment, an operator of its own). None of those tokens is ever a literal, so a search for the
// literals of a statement steps over such text at once.
size_t plainTokensLength(const char* z, size_t n);

// Walks a list of tokens that ends with an End token: peek() past the end keeps returning that
// End token, so a parser can look ahead without checking bounds.
class TokenCursor {
public:
    explicit TokenCursor(std::vector<Token> toks) : toks_(std::move(toks)) {}

    const Token& peek(size_t ahead = 0) const {
        size_t i = pos_ + ahead;
        return i < toks_.size() ? toks_[i] : toks_.back();
    }
    const Token& take() {
        const Token& t = peek();
        if (pos_ + 1 < toks_.size()) pos_++;
        lastEnd_ = t.z + t.n;
        return t;
    }
    bool isKw(Kw kw, size_t ahead = 0) const {
        const Token& t = peek(ahead);
        return t.type == Tk::Id && t.kw == kw;
    }
    bool acceptKw(Kw kw) {
        if (!isKw(kw)) return false;
        take();
        return true;
    }
    bool accept(Tk type) {
        if (peek().type != type) return false;
        take();
        return true;
    }
    bool atEnd() const { return peek().type == Tk::End; }
    // Just past the last token taken; null before the first.
    const char* lastEnd() const { return lastEnd_; }

private:
    std::vector<Token> toks_;  // never empty: the last one is End
    size_t pos_ = 0;           // the token peek() returns
    const char* lastEnd_ = nullptr;
};

// The keyword a word spells (ASCII case-insensitive), Kw::None when it is not one.
Kw keywordOf(const char* z, size_t n);

// True for keywords the library also accepts as plain names (KEY, DESC, END, TEMP, REPLACE, ...).
bool keywordIsFallbackName(Kw kw);
// True for the join words (NATURAL, LEFT, RIGHT, FULL, OUTER, INNER, CROSS).
bool keywordIsJoinWord(Kw kw);

// A name or string token without its quotes: 'a''b' -> a'b, "x""y" -> x"y, [n] -> n. Other text
// comes back unchanged.
std::string dequote(const char* z, size_t n);
inline std::string dequote(const Token& t) { return dequote(t.z, t.n); }

// ASCII case-insensitive equality, as the library compares names.
bool equalsNoCase(const char* a, size_t na, const char* b, size_t nb);
bool equalsNoCase(const std::string& a, const std::string& b);

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_SQL_TOKENIZE_H
