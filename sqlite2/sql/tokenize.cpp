/*
** The SQL tokenizer. Token boundaries follow the SQLite 2.8 library exactly, because its error
** messages quote token text: a number stops at the first byte that cannot continue it ("12abc"
** is 12 then abc), "/" followed by "*" opens a comment only when more text follows, a "--"
** comment stops before the LF, and every byte from 0x80 up counts as a letter so UTF-8 names are
** single words.
**
** Keywords are recognised by a binary search over a sorted table; the text is never copied.
*/
#include "tokenize.h"

#include <cstring>

namespace sqlite2 {

namespace {

// Pairs the upper-case spelling of a keyword with its Kw value; keywordOf() compares a folded copy
// of a word against name.
struct KeywordEntry {
    const char* name;  // upper case
    Kw kw;
};

// Sorted by name (strcmp order) for the binary search in keywordOf().
const KeywordEntry kKeywords[] = {
    {"ABORT", Kw::Abort},
    {"AFTER", Kw::After},
    {"ALL", Kw::All},
    {"AND", Kw::And},
    {"AS", Kw::As},
    {"ASC", Kw::Asc},
    {"ATTACH", Kw::Attach},
    {"BEFORE", Kw::Before},
    {"BEGIN", Kw::Begin},
    {"BETWEEN", Kw::Between},
    {"BY", Kw::By},
    {"CASCADE", Kw::Cascade},
    {"CASE", Kw::Case},
    {"CHECK", Kw::Check},
    {"CLUSTER", Kw::Cluster},
    {"COLLATE", Kw::Collate},
    {"COMMIT", Kw::Commit},
    {"CONFLICT", Kw::Conflict},
    {"CONSTRAINT", Kw::Constraint},
    {"COPY", Kw::Copy},
    {"CREATE", Kw::Create},
    {"CROSS", Kw::Cross},
    {"DATABASE", Kw::Database},
    {"DEFAULT", Kw::Default},
    {"DEFERRABLE", Kw::Deferrable},
    {"DEFERRED", Kw::Deferred},
    {"DELETE", Kw::Delete},
    {"DELIMITERS", Kw::Delimiters},
    {"DESC", Kw::Desc},
    {"DETACH", Kw::Detach},
    {"DISTINCT", Kw::Distinct},
    {"DROP", Kw::Drop},
    {"EACH", Kw::Each},
    {"ELSE", Kw::Else},
    {"END", Kw::End},
    {"EXCEPT", Kw::Except},
    {"EXPLAIN", Kw::Explain},
    {"FAIL", Kw::Fail},
    {"FOR", Kw::For},
    {"FOREIGN", Kw::Foreign},
    {"FROM", Kw::From},
    {"FULL", Kw::Full},
    {"GLOB", Kw::Glob},
    {"GROUP", Kw::Group},
    {"HAVING", Kw::Having},
    {"IGNORE", Kw::Ignore},
    {"IMMEDIATE", Kw::Immediate},
    {"IN", Kw::In},
    {"INDEX", Kw::Index},
    {"INITIALLY", Kw::Initially},
    {"INNER", Kw::Inner},
    {"INSERT", Kw::Insert},
    {"INSTEAD", Kw::Instead},
    {"INTERSECT", Kw::Intersect},
    {"INTO", Kw::Into},
    {"IS", Kw::Is},
    {"ISNULL", Kw::Isnull},
    {"JOIN", Kw::Join},
    {"KEY", Kw::Key},
    {"LEFT", Kw::Left},
    {"LIKE", Kw::Like},
    {"LIMIT", Kw::Limit},
    {"MATCH", Kw::Match},
    {"NATURAL", Kw::Natural},
    {"NOT", Kw::Not},
    {"NOTNULL", Kw::Notnull},
    {"NULL", Kw::Null},
    {"OF", Kw::Of},
    {"OFFSET", Kw::Offset},
    {"ON", Kw::On},
    {"OR", Kw::Or},
    {"ORDER", Kw::Order},
    {"OUTER", Kw::Outer},
    {"PRAGMA", Kw::Pragma},
    {"PRIMARY", Kw::Primary},
    {"RAISE", Kw::Raise},
    {"REFERENCES", Kw::References},
    {"REPLACE", Kw::Replace},
    {"RESTRICT", Kw::Restrict},
    {"RIGHT", Kw::Right},
    {"ROLLBACK", Kw::Rollback},
    {"ROW", Kw::Row},
    {"SELECT", Kw::Select},
    {"SET", Kw::Set},
    {"STATEMENT", Kw::Statement},
    {"TABLE", Kw::Table},
    {"TEMP", Kw::Temp},
    {"TEMPORARY", Kw::Temporary},
    {"THEN", Kw::Then},
    {"TRANSACTION", Kw::Transaction},
    {"TRIGGER", Kw::Trigger},
    {"UNION", Kw::Union},
    {"UNIQUE", Kw::Unique},
    {"UPDATE", Kw::Update},
    {"USING", Kw::Using},
    {"VACUUM", Kw::Vacuum},
    {"VALUES", Kw::Values},
    {"VIEW", Kw::View},
    {"WHEN", Kw::When},
    {"WHERE", Kw::Where},
};

// Folds only ASCII a-z. Bytes from 0x80 up are left as they are, so keywords and equalsNoCase
// ignore case for ASCII letters alone.
inline char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
// The classes of a byte, one table lookup each: every statement's text is scanned byte by byte,
// most of it in names and blanks.
constexpr uint8_t kDigitClass = 1, kSpaceClass = 2, kIdClass = 4;

// Filled at compile time by the constexpr constructor. Digits carry the name class as well, so
// they can continue a name such as t1. scanToken tests for a digit before it tests for a name, so
// a leading digit still starts a number.
struct ByteClasses {
    uint8_t of[256];
    constexpr ByteClasses() : of() {
        for (int c = 0; c < 256; c++) {
            uint8_t k = 0;
            if (c >= '0' && c <= '9') k |= kDigitClass | kIdClass;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') k |= kSpaceClass;
            // Letters, digits, '_' and every byte of a multi-byte UTF-8 sequence.
            if (c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') k |= kIdClass;
            of[c] = k;
        }
    }
};
constexpr ByteClasses kByteClasses;

// The cast through unsigned char makes bytes from 0x80 up index entries 128..255 rather than a
// negative position.
inline uint8_t classOf(char c) { return kByteClasses.of[static_cast<unsigned char>(c)]; }
inline bool isDigit(char c) { return classOf(c) & kDigitClass; }
inline bool isSpace(char c) { return classOf(c) & kSpaceClass; }
inline bool isIdChar(char c) { return classOf(c) & kIdClass; }

// The token points into the caller's text and copies nothing; the length is narrowed to 32 bits.
Token make(Tk type, const char* z, size_t n) {
    Token t;
    t.type = type;
    t.z = z;
    t.n = static_cast<uint32_t>(n);
    return t;
}

}  // namespace

// A word longer than 11 bytes cannot match, since TRANSACTION, the longest entry, has 11. The same
// limit keeps the upper-cased copy and its NUL inside buf. The copy is then binary-searched by
// strcmp, the order the table is sorted in: "select" becomes "SELECT" and returns Kw::Select,
// while "selects" narrows the range to nothing and gives Kw::None.
Kw keywordOf(const char* z, size_t n) {
    if (n == 0 || n > 11) return Kw::None;
    char buf[12];
    for (size_t i = 0; i < n; i++) buf[i] = upper(z[i]);
    buf[n] = 0;
    size_t lo = 0, hi = sizeof(kKeywords) / sizeof(kKeywords[0]);
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int c = std::strcmp(buf, kKeywords[mid].name);
        if (c == 0) return kKeywords[mid].kw;
        if (c < 0) hi = mid;
        else lo = mid + 1;
    }
    return Kw::None;
}

bool keywordIsFallbackName(Kw kw) {
    switch (kw) {
    case Kw::Abort:
    case Kw::After:
    case Kw::Asc:
    case Kw::Attach:
    case Kw::Before:
    case Kw::Begin:
    case Kw::Cascade:
    case Kw::Cluster:
    case Kw::Conflict:
    case Kw::Copy:
    case Kw::Database:
    case Kw::Deferred:
    case Kw::Delimiters:
    case Kw::Desc:
    case Kw::Detach:
    case Kw::Each:
    case Kw::End:
    case Kw::Explain:
    case Kw::Fail:
    case Kw::For:
    case Kw::Glob:
    case Kw::Ignore:
    case Kw::Immediate:
    case Kw::Initially:
    case Kw::Instead:
    case Kw::Like:
    case Kw::Match:
    case Kw::Key:
    case Kw::Of:
    case Kw::Offset:
    case Kw::Pragma:
    case Kw::Raise:
    case Kw::Replace:
    case Kw::Restrict:
    case Kw::Row:
    case Kw::Statement:
    case Kw::Temp:
    case Kw::Trigger:
    case Kw::Vacuum:
    case Kw::View: return true;
    default: return false;
    }
}

bool keywordIsJoinWord(Kw kw) {
    switch (kw) {
    case Kw::Natural:
    case Kw::Left:
    case Kw::Right:
    case Kw::Full:
    case Kw::Outer:
    case Kw::Inner:
    case Kw::Cross: return true;
    default: return false;
    }
}

Token nextToken(const char* z, size_t n) {
    Token t = scanToken(z, n);
    // Only bare words are looked up. A [bracketed] word keeps Kw::None, so [select] reads as a
    // name while select reads as the keyword.
    if (t.type == Tk::Id && t.z[0] != '[') t.kw = keywordOf(t.z, t.n);
    return t;
}

Token scanToken(const char* z, size_t n) {
    // Bytes beyond n read as NUL, the way the library sees the end of its C string.
    auto at = [&](size_t i) -> char { return i < n ? z[i] : '\0'; };
    char c = z[0];
    // A run of blanks becomes one Space token, and the loop stops at n.
    if (isSpace(c)) {
        size_t i = 1;
        while (i < n && isSpace(z[i])) i++;
        return make(Tk::Space, z, i);
    }
    switch (c) {
    case '-':
        if (at(1) == '-') {
            // The comment runs up to the LF or a NUL, neither included, so in "-- x\nSELECT" the
            // LF starts the next Space token.
            size_t i = 2;
            while (i < n && z[i] != '\n' && z[i] != '\0') i++;
            return make(Tk::Comment, z, i);
        }
        return make(Tk::Minus, z, 1);
    case '(': return make(Tk::LParen, z, 1);
    case ')': return make(Tk::RParen, z, 1);
    case ';': return make(Tk::Semi, z, 1);
    case '+': return make(Tk::Plus, z, 1);
    case '*': return make(Tk::Star, z, 1);
    case '/': {
        if (at(1) != '*' || at(2) == '\0') return make(Tk::Slash, z, 1);
        size_t i = 3;
        while (i < n && z[i] != '\0' && !(z[i] == '/' && z[i - 1] == '*')) i++;
        if (i < n && z[i] == '/') i++;
        return make(Tk::Comment, z, i);
    }
    case '%': return make(Tk::Rem, z, 1);
    case '=': return make(Tk::Eq, z, at(1) == '=' ? 2 : 1);
    case '<':
        if (at(1) == '=') return make(Tk::Le, z, 2);
        if (at(1) == '>') return make(Tk::Ne, z, 2);
        if (at(1) == '<') return make(Tk::LShift, z, 2);
        return make(Tk::Lt, z, 1);
    case '>':
        if (at(1) == '=') return make(Tk::Ge, z, 2);
        if (at(1) == '>') return make(Tk::RShift, z, 2);
        return make(Tk::Gt, z, 1);
    case '!':
        if (at(1) == '=') return make(Tk::Ne, z, 2);
        return make(Tk::Illegal, z, 1);
    case '|':
        if (at(1) == '|') return make(Tk::Concat, z, 2);
        return make(Tk::BitOr, z, 1);
    case ',': return make(Tk::Comma, z, 1);
    case '&': return make(Tk::BitAnd, z, 1);
    case '~': return make(Tk::BitNot, z, 1);
    case '?': return make(Tk::Variable, z, 1);
    case '.': return make(Tk::Dot, z, 1);
    case '\'':
    case '"': {
        // A doubled quote of the same kind is skipped as part of the text, so 'it''s' is one
        // String of seven bytes. The other quote kind has no meaning inside.
        size_t i = 1;
        while (i < n && z[i] != '\0') {
            if (z[i] == c) {
                if (at(i + 1) == c) {
                    i += 2;
                    continue;
                }
                return make(Tk::String, z, i + 1);
            }
            i++;
        }
        // Without a closing quote the token is Illegal and covers everything up to n or the first
        // NUL.
        return make(Tk::Illegal, z, i);
    }
    // Brackets have no escape. The first ']' closes the name, and when there is none the rest of
    // the text is one Illegal token.
    case '[': {
        size_t i = 1;
        while (i < n && z[i] != '\0' && z[i] != ']') i++;
        if (i < n && z[i] == ']') return make(Tk::Id, z, i + 1);
        return make(Tk::Illegal, z, i);
    }
    default: break;
    }
    // The number loops read through at(), so they stop at n. A '.' makes a Float only when a digit
    // follows it, so "1." is Integer 1 then Dot. An exponent needs a digit, with an optional sign
    // before it: "2e" is Integer 2 then the word e, while "1.5e+3" is one six-byte Float.
    if (isDigit(c)) {
        Tk type = Tk::Integer;
        size_t i = 1;
        while (isDigit(at(i))) i++;
        if (at(i) == '.' && isDigit(at(i + 1))) {
            i += 2;
            while (isDigit(at(i))) i++;
            type = Tk::Float;
        }
        if ((at(i) == 'e' || at(i) == 'E') &&
            (isDigit(at(i + 1)) || ((at(i + 1) == '+' || at(i + 1) == '-') && isDigit(at(i + 2))))) {
            i += 2;
            while (isDigit(at(i))) i++;
            type = Tk::Float;
        }
        return make(type, z, i);
    }
    if (isIdChar(c)) {
        size_t i = 1;
        while (i < n && isIdChar(z[i])) i++;
        return make(Tk::Id, z, i);
    }
    // Any other byte, such as '#', '$', ':' or a NUL, becomes a one-byte Illegal token, so every
    // call makes progress.
    return make(Tk::Illegal, z, 1);
}

// Steps over whole names and over each blank or listed punctuation byte. It stops at the first
// byte that starts anything else, a leading digit included. For "a = b, 1" the result is 7, the
// offset of the 1.
size_t plainTokensLength(const char* z, size_t n) {
    size_t i = 0;
    while (i < n) {
        const uint8_t k = classOf(z[i]);
        if ((k & kIdClass) && !(k & kDigitClass)) {  // a name: digits within it belong to it
            i++;
            while (i < n && isIdChar(z[i])) i++;
            continue;
        }
        const char c = z[i];
        if ((k & kSpaceClass) || c == '=' || c == ',' || c == '(' || c == ')' || c == '*' || c == ';' ||
            c == '+') {
            i++;  // "==" is one token, but ends where its two characters do
            continue;
        }
        break;
    }
    return i;
}

// Only text that opens and closes with a matching pair loses its outer quotes. Text shorter than
// two bytes or with no matching closer comes back whole, so "'abc" keeps its quote.
std::string dequote(const char* z, size_t n) {
    if (n < 2) return std::string(z, n);
    char open = z[0];
    char close;
    if (open == '\'' || open == '"') close = open;
    else if (open == '[') close = ']';
    else return std::string(z, n);
    if (z[n - 1] != close) return std::string(z, n);
    std::string out;
    out.reserve(n - 2);
    // For 'it''s' the quote at index 3 has another at index 4, so one is kept and the second
    // skipped, giving it's. The i + 2 < n test stops the closing quote from being read as the
    // second of a pair.
    for (size_t i = 1; i + 1 < n; i++) {
        out.push_back(z[i]);
        // A doubled quote inside stands for one; brackets have no escape.
        if (open != '[' && z[i] == close && i + 2 < n && z[i + 1] == close) i++;
    }
    return out;
}

// Unequal lengths fail at once. Otherwise "Rowid" equals "ROWID", while non-ASCII bytes must match
// exactly.
bool equalsNoCase(const char* a, size_t na, const char* b, size_t nb) {
    if (na != nb) return false;
    for (size_t i = 0; i < na; i++) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    return equalsNoCase(a.data(), a.size(), b.data(), b.size());
}

}  // namespace sqlite2
