/*
** Reading CREATE TABLE and CREATE INDEX texts the way the SQLite 2.8 library does when it loads
** a schema: only what a reader needs is kept (column names, declared type strings, the
** numeric-or-text class, the INTEGER PRIMARY KEY alias, and the column lists of the automatic
** indices), the rest of the grammar (CHECK expressions, REFERENCES clauses, DEFAULT values,
** deferral clauses) is recognised and skipped.
**
** The texts come from the file and are untrusted: every loop consumes a token and the parser
** keeps no recursion, so no text can make it loop or overread.
*/
#include "schema.h"

#include <cstring>

#include "tokenize.h"

namespace sqlite2 {

namespace {

// The tokens of one text without blanks and comments, followed by an End token.
std::vector<Token> tokensOf(const std::string& sql) {
    // Blanks and comments are dropped here, so the parser below sees only meaningful tokens and
    // never has to skip them itself.
    std::vector<Token> toks;
    const char* z = sql.data();
    size_t n = sql.size();
    size_t i = 0;
    while (i < n) {
        Token t = nextToken(z + i, n - i);
        i += t.n;
        if (t.type == Tk::Space || t.type == Tk::Comment) continue;
        toks.push_back(t);
    }
    // The End sentinel points just past the text with length 0. Every loop stops on it, and
    // syntaxError turns it into "incomplete SQL statement", so no lookup runs past the vector.
    Token end;
    end.type = Tk::End;
    end.z = z + n;
    end.n = 0;
    toks.push_back(end);
    return toks;
}

class TokenStream : public TokenCursor {
public:
    explicit TokenStream(const std::string& sql) : TokenCursor(tokensOf(sql)) {}
};

// A name: a bare word (not a reserved keyword), a quoted string, a [bracketed] word or a join
// word.
bool isName(const Token& t) {
    if (t.type == Tk::String) return true;
    if (t.type != Tk::Id) return false;
    // Unlike isTypeWord, this also accepts quoted strings and join words as names. Reserved
    // keywords are rejected, so they can start constraints instead.
    return t.kw == Kw::None || keywordIsFallbackName(t.kw) || keywordIsJoinWord(t.kw);
}

// A word of a type name: a bare word (not reserved) or a quoted string.
bool isTypeWord(const Token& t) {
    if (t.type == Tk::String) return true;
    // Join words are not accepted here, so such a word ends the type and is left for the
    // constraint loop.
    return t.type == Tk::Id && (t.kw == Kw::None || keywordIsFallbackName(t.kw));
}

// Always returns false, so callers can write "return syntaxError(...)". err may be null when the
// caller wants only the verdict.
bool syntaxError(const Token& t, std::string* err) {
    if (err) {
        if (t.type == Tk::End) *err = "incomplete SQL statement";
        else *err = "near \"" + t.text() + "\": syntax error";
    }
    return false;
}

// Drops the six ASCII blank bytes, so "VARCHAR ( 10 )" becomes "VARCHAR(10)". That squeezed form
// is what the INTEGER and text-class checks compare.
std::string withoutSpaces(const char* z, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; i++) {
        char c = z[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
        out.push_back(c);
    }
    return out;
}

// Skips a parenthesised group whose "(" is the current token, nested groups included.
bool skipGroup(TokenStream& ts, std::string* err) {
    // Depth counts open parentheses, and reaching End before it returns to 0 is an error.
    // Unbalanced text like "(a(b" therefore fails instead of running on.
    if (!ts.accept(Tk::LParen)) return syntaxError(ts.peek(), err);
    int depth = 1;
    while (depth > 0) {
        Token t = ts.take();
        if (t.type == Tk::End) return syntaxError(t, err);
        if (t.type == Tk::LParen) depth++;
        else if (t.type == Tk::RParen) depth--;
    }
    return true;
}

// ON CONFLICT ROLLBACK|ABORT|FAIL|IGNORE|REPLACE, optional. *replace tells whether it was REPLACE.
bool parseOnConflict(TokenStream& ts, bool* replace, std::string* err) {
    *replace = false;
    // Both ON and CONFLICT are needed. A lone ON (for example ON DELETE) is left unconsumed for
    // the caller, and the clause counts as absent.
    if (!ts.isKw(Kw::On) || !ts.isKw(Kw::Conflict, 1)) return true;
    ts.take();
    ts.take();
    // Read before take(): t is a reference into the stream and is used only while its token is
    // current.
    const Token& t = ts.peek();
    if (t.type == Tk::Id && (t.kw == Kw::Rollback || t.kw == Kw::Abort || t.kw == Kw::Fail ||
                             t.kw == Kw::Ignore || t.kw == Kw::Replace)) {
        *replace = t.kw == Kw::Replace;
        ts.take();
        return true;
    }
    return syntaxError(t, err);
}

// ( name [ASC|DESC] [, ...] )
bool parseNameList(TokenStream& ts, std::vector<std::string>* names, std::string* err) {
    // At least one name is required, so "()" is an error, and so is a trailing comma before ")".
    // ASC or DESC after a name is accepted and discarded.
    if (!ts.accept(Tk::LParen)) return syntaxError(ts.peek(), err);
    for (;;) {
        Token t = ts.peek();
        if (!isName(t)) return syntaxError(t, err);
        ts.take();
        names->push_back(dequote(t));
        if (!ts.acceptKw(Kw::Asc)) ts.acceptKw(Kw::Desc);
        if (ts.accept(Tk::Comma)) continue;
        if (ts.accept(Tk::RParen)) return true;
        return syntaxError(ts.peek(), err);
    }
}

// REFERENCES name [(cols)] [ON DELETE|UPDATE|INSERT action | MATCH name]*
bool skipReferences(TokenStream& ts, std::string* err) {
    // Takes the referenced table, an optional column list and any number of MATCH or ON actions in
    // any order. It returns at the first token that starts none of them, leaving that token for
    // the caller.
    if (!isName(ts.peek())) return syntaxError(ts.peek(), err);
    ts.take();
    if (ts.peek().type == Tk::LParen) {
        std::vector<std::string> ignored;
        if (!parseNameList(ts, &ignored, err)) return false;
    }
    for (;;) {
        if (ts.isKw(Kw::Match)) {
            ts.take();
            if (!isName(ts.peek())) return syntaxError(ts.peek(), err);
            ts.take();
            continue;
        }
        // One token of lookahead keeps ON CONFLICT out of this loop, so the caller's
        // parseOnConflict still sees it.
        if (ts.isKw(Kw::On) && (ts.isKw(Kw::Delete, 1) || ts.isKw(Kw::Update, 1) || ts.isKw(Kw::Insert, 1))) {
            ts.take();
            ts.take();
            // The action is SET NULL or SET DEFAULT, or else CASCADE or RESTRICT. Anything else is
            // a syntax error.
            if (ts.acceptKw(Kw::Set)) {
                if (!ts.acceptKw(Kw::Null) && !ts.acceptKw(Kw::Default)) {
                    return syntaxError(ts.peek(), err);
                }
            } else if (!ts.acceptKw(Kw::Cascade) && !ts.acceptKw(Kw::Restrict)) {
                return syntaxError(ts.peek(), err);
            }
            continue;
        }
        return true;
    }
}

// [NOT] DEFERRABLE [INITIALLY DEFERRED|IMMEDIATE]; the current token is DEFERRABLE.
bool skipDeferrable(TokenStream& ts, std::string* err) {
    // Consumes the DEFERRABLE token itself. A preceding NOT has already been taken by the caller.
    ts.take();
    if (ts.acceptKw(Kw::Initially)) {
        if (!ts.acceptKw(Kw::Deferred) && !ts.acceptKw(Kw::Immediate)) {
            return syntaxError(ts.peek(), err);
        }
    }
    return true;
}

// Adds the index or alias a PRIMARY KEY makes. cols are column positions.
void addPrimaryKey(TableDef* table, const std::vector<int>& cols, bool replace) {
    // Becomes the rowid alias only for a single column whose squeezed type equals INTEGER in any
    // case, and only for the first such key. "INT" or "INTEGER(10)" gets an automatic index
    // instead. The replace flag applies only to the index.
    if (cols.size() == 1 && table->ipkColumn < 0 && equalsNoCase(table->columns[cols[0]].type, "INTEGER")) {
        table->ipkColumn = cols[0];
        return;
    }
    AutoIndexDef idx;
    idx.columns = cols;
    idx.onConflictReplace = replace;
    table->autoIndices.push_back(idx);
}

// Names are matched case-insensitively. On an unknown name it stops with an error naming the table
// and column, having already appended the earlier positions.
bool resolveColumns(const TableDef& table, const std::vector<std::string>& names, std::vector<int>* cols,
                    std::string* err) {
    for (const std::string& name : names) {
        int i = findColumn(table, name);
        if (i < 0) {
            if (err) *err = "table " + table.name + " has no column named " + name;
            return false;
        }
        cols->push_back(i);
    }
    return true;
}

// One column definition: name [type] [constraint]*.
bool parseColumn(TokenStream& ts, TableDef* table, std::string* err) {
    Token nameTok = ts.peek();
    if (!isName(nameTok)) return syntaxError(nameTok, err);
    ts.take();
    ColumnDef col;
    col.name = dequote(nameTok);
    // Type: words, then an optional (n) or (n, m) of signed integers.
    if (isTypeWord(ts.peek())) {
        Token first = ts.take();
        Token last = first;
        while (isTypeWord(ts.peek())) last = ts.take();
        if (ts.peek().type == Tk::LParen) {
            ts.take();
            // Accepts one or two integers, each with an optional sign. When no comma follows the
            // first, the loop breaks and a ")" is expected.
            for (int k = 0; k < 2; k++) {
                if (!ts.accept(Tk::Plus)) ts.accept(Tk::Minus);
                if (!ts.accept(Tk::Integer)) return syntaxError(ts.peek(), err);
                if (k == 0 && !ts.accept(Tk::Comma)) break;
            }
            Token close = ts.peek();
            if (close.type != Tk::RParen) return syntaxError(close, err);
            ts.take();
            // With a size, both forms run from the first word to the closing parenthesis. type is
            // squeezed, while typeText keeps the text as written.
            col.type = withoutSpaces(first.z, size_t(close.z + close.n - first.z));
            col.typeText.assign(first.z, size_t(close.z + close.n - first.z));
        } else {
            col.type = withoutSpaces(first.z, first.n);
            col.typeText.assign(first.z, size_t(last.z + last.n - first.z));
        }
    }
    // A column without a type has an empty type, which contains no text word, so it is numeric.
    col.numeric = !isTextTypeName(col.type);
    table->columns.push_back(col);
    // The new column's position is what PRIMARY KEY and UNIQUE below record for it.
    int position = int(table->columns.size()) - 1;

    // Any non-word token (a comma, ")" or End) ends the column, as does a word that starts no
    // constraint. The caller then decides whether that token is allowed.
    for (;;) {
        const Token& t = ts.peek();
        if (t.type != Tk::Id) return true;
        bool replace = false;
        switch (t.kw) {
        case Kw::Constraint:
            ts.take();
            if (!isName(ts.peek())) return syntaxError(ts.peek(), err);
            ts.take();
            break;
        case Kw::Default: {
            ts.take();
            // DEFAULT takes one optional sign and then a single literal or bare word. A
            // parenthesised expression is a syntax error here.
            if (!ts.accept(Tk::Plus)) ts.accept(Tk::Minus);
            const Token& v = ts.peek();
            if (v.type == Tk::Integer || v.type == Tk::Float || v.type == Tk::String ||
                (v.type == Tk::Id && (v.kw == Kw::None || v.kw == Kw::Null || keywordIsFallbackName(v.kw)))) {
                ts.take();
            } else {
                return syntaxError(v, err);
            }
            break;
        }
        case Kw::Null:
            ts.take();
            if (!parseOnConflict(ts, &replace, err)) return false;
            break;
        case Kw::Not:
            ts.take();
            // After NOT only NULL or DEFERRABLE may follow.
            if (ts.isKw(Kw::Null)) {
                ts.take();
                if (!parseOnConflict(ts, &replace, err)) return false;
            } else if (ts.isKw(Kw::Deferrable)) {
                if (!skipDeferrable(ts, err)) return false;
            } else {
                return syntaxError(ts.peek(), err);
            }
            break;
        case Kw::Deferrable:
            if (!skipDeferrable(ts, err)) return false;
            break;
        case Kw::Primary:
            ts.take();
            if (!ts.acceptKw(Kw::Key)) return syntaxError(ts.peek(), err);
            if (!ts.acceptKw(Kw::Asc)) ts.acceptKw(Kw::Desc);
            if (!parseOnConflict(ts, &replace, err)) return false;
            addPrimaryKey(table, {position}, replace);
            break;
        // Every UNIQUE clause adds its own one-column automatic index, even when it repeats
        // another.
        case Kw::Unique: {
            ts.take();
            if (!parseOnConflict(ts, &replace, err)) return false;
            AutoIndexDef idx;
            idx.columns = {position};
            idx.onConflictReplace = replace;
            table->autoIndices.push_back(idx);
            break;
        }
        case Kw::Check:
            ts.take();
            if (!skipGroup(ts, err)) return false;
            if (!parseOnConflict(ts, &replace, err)) return false;
            break;
        case Kw::References:
            ts.take();
            if (!skipReferences(ts, err)) return false;
            break;
        case Kw::Collate: {
            ts.take();
            Token c = ts.peek();
            if (!isName(c)) return syntaxError(c, err);
            ts.take();
            // The collation name overrides the type's class. COLLATE TEXT makes even an INTEGER
            // column text, and any name without a text word makes it numeric.
            table->columns[position].numeric = !isTextTypeName(dequote(c));
            break;
        }
        default: return true;
        }
    }
}

// One table constraint (PRIMARY KEY, UNIQUE, CHECK or FOREIGN KEY, optionally named); false with
// *err on a syntax error, a token that starts no constraint included.
bool parseTableConstraint(TokenStream& ts, TableDef* table, std::string* err) {
    // The optional constraint name is read and discarded.
    if (ts.acceptKw(Kw::Constraint)) {
        if (!isName(ts.peek())) return syntaxError(ts.peek(), err);
        ts.take();
    }
    bool replace = false;
    const Token t = ts.peek();
    // End or punctuation here is an error. This is also what stops the constraint loop of
    // parseCreateTable on truncated text.
    if (t.type != Tk::Id) return syntaxError(t, err);
    switch (t.kw) {
    case Kw::Primary: {
        ts.take();
        if (!ts.acceptKw(Kw::Key)) return syntaxError(ts.peek(), err);
        std::vector<std::string> names;
        if (!parseNameList(ts, &names, err)) return false;
        if (!parseOnConflict(ts, &replace, err)) return false;
        std::vector<int> cols;
        // Names resolve against columns already defined. That is every column, because table
        // constraints only follow the column list.
        if (!resolveColumns(*table, names, &cols, err)) return false;
        addPrimaryKey(table, cols, replace);
        return true;
    }
    case Kw::Unique: {
        ts.take();
        std::vector<std::string> names;
        if (!parseNameList(ts, &names, err)) return false;
        if (!parseOnConflict(ts, &replace, err)) return false;
        AutoIndexDef idx;
        if (!resolveColumns(*table, names, &idx.columns, err)) return false;
        idx.onConflictReplace = replace;
        table->autoIndices.push_back(idx);
        return true;
    }
    case Kw::Check: {
        ts.take();
        // CHECK expr: a parenthesised group, or anything up to the next top-level , or ).
        if (ts.peek().type == Tk::LParen) {
            if (!skipGroup(ts, err)) return false;
        } else {
            // Without parentheses, tokens are skipped up to a top-level comma, ")" or ON. Since
            // ")" at depth 0 breaks first, depth never goes negative.
            int depth = 0;
            for (;;) {
                const Token& k = ts.peek();
                if (k.type == Tk::End) return syntaxError(k, err);
                if (depth == 0 && (k.type == Tk::Comma || k.type == Tk::RParen)) break;
                if (depth == 0 && k.type == Tk::Id && k.kw == Kw::On) break;
                if (k.type == Tk::LParen) depth++;
                if (k.type == Tk::RParen) depth--;
                ts.take();
            }
        }
        return parseOnConflict(ts, &replace, err);
    }
    case Kw::Foreign: {
        ts.take();
        if (!ts.acceptKw(Kw::Key)) return syntaxError(ts.peek(), err);
        std::vector<std::string> names;
        if (!parseNameList(ts, &names, err)) return false;
        if (!ts.acceptKw(Kw::References)) return syntaxError(ts.peek(), err);
        if (!skipReferences(ts, err)) return false;
        // After the reference, NOT DEFERRABLE or DEFERRABLE may follow, at most once.
        if (ts.isKw(Kw::Not) && ts.isKw(Kw::Deferrable, 1)) {
            ts.take();
            return skipDeferrable(ts, err);
        }
        if (ts.isKw(Kw::Deferrable)) return skipDeferrable(ts, err);
        return true;
    }
    default: return syntaxError(t, err);
    }
}

// Used before each column definition. One of these keywords there ends the column list and starts
// the table constraints.
bool startsTableConstraint(const TokenStream& ts) {
    return ts.isKw(Kw::Constraint) || ts.isKw(Kw::Primary) || ts.isKw(Kw::Unique) || ts.isKw(Kw::Check) ||
           ts.isKw(Kw::Foreign);
}

// A table or index name, optionally qualified by a database name (db.name).
bool parseObjectName(TokenStream& ts, std::string* name, std::string* err) {
    // In db.name, only the second name is kept, so the database qualifier is dropped.
    Token t = ts.peek();
    if (!isName(t)) return syntaxError(t, err);
    ts.take();
    *name = dequote(t);
    if (ts.peek().type == Tk::Dot) {
        ts.take();
        t = ts.peek();
        if (!isName(t)) return syntaxError(t, err);
        ts.take();
        *name = dequote(t);
    }
    return true;
}

}  // namespace

// *out is written only on success, so a failed parse leaves the caller's TableDef untouched.
bool parseCreateTable(const std::string& sql, TableDef* out, std::string* err) {
    TokenStream ts(sql);
    TableDef table;
    if (!ts.acceptKw(Kw::Create)) return syntaxError(ts.peek(), err);
    if (!ts.acceptKw(Kw::Temp)) ts.acceptKw(Kw::Temporary);
    if (!ts.acceptKw(Kw::Table)) return syntaxError(ts.peek(), err);
    if (!parseObjectName(ts, &table.name, err)) return false;
    // A CREATE TABLE ... AS text is refused with its own message rather than a syntax error.
    if (ts.isKw(Kw::As)) {
        if (err) *err = "CREATE TABLE ... AS is not stored in that form";
        return false;
    }
    if (!ts.accept(Tk::LParen)) return syntaxError(ts.peek(), err);
    // Column definitions, then table constraints (commas between those are optional).
    for (;;) {
        // A leading constraint keyword ends the column list even right after "(", so text like
        // "(CHECK(1))" reaches the checks below with no columns.
        if (startsTableConstraint(ts)) break;
        if (!parseColumn(ts, &table, err)) return false;
        if (ts.accept(Tk::Comma)) continue;
        if (ts.peek().type == Tk::RParen) break;
        return syntaxError(ts.peek(), err);
    }
    // Commas between constraints are optional. The loop ends only at ")", and End makes
    // parseTableConstraint fail, so it cannot spin.
    while (ts.peek().type != Tk::RParen) {
        if (!parseTableConstraint(ts, &table, err)) return false;
        ts.accept(Tk::Comma);
    }
    // Takes the closing ")". Nothing may follow it.
    ts.take();
    if (!ts.atEnd()) return syntaxError(ts.peek(), err);
    // Catches constraint-only tables such as "CREATE TABLE t(CHECK(1))", which otherwise parse
    // cleanly.
    if (table.columns.empty()) return syntaxError(ts.peek(), err);
    *out = std::move(table);
    return true;
}

bool parseCreateIndex(const std::string& sql, IndexDef* out, std::string* err) {
    TokenStream ts(sql);
    IndexDef index;
    if (!ts.acceptKw(Kw::Create)) return syntaxError(ts.peek(), err);
    // UNIQUE is optional, and its presence is the index's unique flag.
    index.unique = ts.acceptKw(Kw::Unique);
    if (!ts.acceptKw(Kw::Index)) return syntaxError(ts.peek(), err);
    // When ON is followed by a name, the index is taken to have no name, and index.name stays
    // empty.
    if (!ts.isKw(Kw::On) || !isName(ts.peek(1))) {
        if (!parseObjectName(ts, &index.name, err)) return false;
    }
    if (!ts.acceptKw(Kw::On)) return syntaxError(ts.peek(), err);
    if (!parseObjectName(ts, &index.table, err)) return false;
    if (!parseNameList(ts, &index.columns, err)) return false;
    bool replace = false;
    // ON CONFLICT is checked for syntax only; index definitions do not store its REPLACE flag.
    if (!parseOnConflict(ts, &replace, err)) return false;
    if (!ts.atEnd()) return syntaxError(ts.peek(), err);
    *out = std::move(index);
    return true;
}

// Case-insensitive, and the first match wins. Returns -1 when no column has the name.
int findColumn(const TableDef& table, const std::string& name) {
    for (size_t i = 0; i < table.columns.size(); i++) {
        if (equalsNoCase(table.columns[i].name, name)) return int(i);
    }
    return -1;
}

// Case-insensitive substring search for any of the four words. "VARCHAR(10)" holds CHAR and is
// text, while "INTEGER" and "" are numeric.
bool isTextTypeName(const std::string& type) {
    static const char* const kWords[] = {"BLOB", "CHAR", "CLOB", "TEXT"};
    for (const char* w : kWords) {
        size_t n = std::strlen(w);
        // Writing the bound as i + n <= size keeps it from underflowing when the type is shorter
        // than the word.
        for (size_t i = 0; i + n <= type.size(); i++) {
            if (equalsNoCase(type.data() + i, n, w, n)) return true;
        }
    }
    return false;
}

// Table "t" and number 2 give "(t autoindex 2)".
std::string autoIndexName(const std::string& table, int number) {
    return "(" + table + " autoindex " + std::to_string(number) + ")";
}

}  // namespace sqlite2
