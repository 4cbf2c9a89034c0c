/*
** Reader of builder scripts. The text is cut into tokens by the engine's own tokenizer, so a
** script splits into the same words the library would see; each token remembers the line it
** starts on for the messages. Statements are then taken one at a time: the CREATE texts are handed
** to the builder verbatim (the builder parses them with the schema reader), INSERT statements are
** read here into rows.
**
** The script is untrusted input: every way a statement can be malformed ends in a message naming
** the line, never in a crash.
*/
#include "script.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "tokenize.h"

namespace sqlite2 {

namespace {

// A token with the line (from 1) on which it starts.
struct LineToken {
    // Points into the script text itself (the CREATE text is later cut from it by these pointers),
    // so the script must outlive the reader.
    Token tok;
    // Counted from the newlines of every token before it, blanks and comments included, so it is
    // the line where the token starts.
    int line;
};

std::string quoted(const std::string& s) { return "\"" + s + "\""; }
// Quotes a token's text for messages, e.g. "near" a stray word shows as "foo".
std::string near(const Token& t) { return quoted(t.text()); }

// Tokenizes the whole script first, then splits the tokens at each ';' and hands every non-empty
// statement to createStatement or insertStatement, stopping at the first failure.
class ScriptReader {
public:
    ScriptReader(const std::string& script, DatabaseBuilder* builder) : script_(script), builder_(builder) {}

    bool run(std::string* err);

private:
    // Writes "line N: msg" into *err_ and returns false, so callers can simply return fail(...);
    // err_ is set by run() before any call.
    bool fail(int line, const std::string& msg) {
        *err_ = "line " + std::to_string(line) + ": " + msg;
        return false;
    }
    bool tokenize();
    bool statement(size_t begin, size_t end);
    bool createStatement(size_t begin, size_t end);
    bool insertStatement(size_t begin, size_t end);
    bool value(size_t* pos, size_t end, std::optional<std::string>* out);

    // Held by reference, not copied: the reader must not outlive the caller's string.
    const std::string& script_;
    DatabaseBuilder* builder_;
    // Blanks and comments are dropped here, so statement code indexes only meaningful tokens.
    std::vector<LineToken> toks_;  // without blanks and comments
    std::string* err_ = nullptr;
};

// Fills toks_ from script_, tracking the line after each token by counting the newlines inside it,
// since strings and block comments may span lines.
bool ScriptReader::tokenize() {
    const char* z = script_.data();
    size_t n = script_.size();
    size_t i = 0;
    int line = 1;
    // The library reads statements as C strings: a NUL byte would silently end the script there.
    size_t nul = script_.find('\0');
    if (nul != std::string::npos) {
        int nulLine = 1;
        for (size_t k = 0; k < nul; k++)
            if (z[k] == '\n') nulLine++;
        return fail(nulLine, "the script holds a NUL byte");
    }
    while (i < n) {
        Token t = nextToken(z + i, n - i);
        if (t.type == Tk::Illegal) {
            // An illegal token opening with a quote or bracket is an unterminated quote; only its
            // first 20 bytes are shown so a runaway string does not flood the message.
            if (t.z[0] == '\'' || t.z[0] == '"' || t.z[0] == '[')
                return fail(line, "unterminated quoted text starting " +
                                      quoted(std::string(t.z, std::min<uint32_t>(t.n, 20))));
            return fail(line, "unrecognized token: " + near(t));
        }
        // Spaces and comments are not kept, but their newlines are still counted below.
        if (t.type != Tk::Space && t.type != Tk::Comment) toks_.push_back(LineToken{t, line});
        for (uint32_t k = 0; k < t.n; k++)
            if (t.z[k] == '\n') line++;
        i += t.n;
    }
    return true;
}

// A statement runs up to the next ';' or the end of the tokens, so the last one may lack its ';';
// begin == end (as in ";;") is skipped.
bool ScriptReader::run(std::string* err) {
    err_ = err;
    if (!tokenize()) return false;
    size_t begin = 0;
    while (begin < toks_.size()) {
        size_t end = begin;
        while (end < toks_.size() && toks_[end].tok.type != Tk::Semi) end++;
        if (end > begin && !statement(begin, end)) return false;
        begin = end + 1;
    }
    return true;
}

// The first token chooses the statement kind; anything else is refused with the line it starts on.
bool ScriptReader::statement(size_t begin, size_t end) {
    const Token& first = toks_[begin].tok;
    if (first.kw == Kw::Create) return createStatement(begin, end);
    if (first.kw == Kw::Insert) return insertStatement(begin, end);
    return fail(toks_[begin].line,
                "expected CREATE TABLE, CREATE INDEX or INSERT INTO, found " + near(first));
}

bool ScriptReader::createStatement(size_t begin, size_t end) {
    const int line = toks_[begin].line;
    size_t p = begin + 1;
    bool index = false;
    // TEMP or TEMPORARY right after CREATE is refused before anything else is checked.
    if (p < end && (toks_[p].tok.kw == Kw::Temp || toks_[p].tok.kw == Kw::Temporary))
        return fail(line, "temporary tables are not stored in a database file");
    if (p < end && toks_[p].tok.kw == Kw::Unique) {
        index = true;
        p++;
        if (p >= end || toks_[p].tok.kw != Kw::Index) return fail(line, "expected INDEX after CREATE UNIQUE");
    } else if (p < end && toks_[p].tok.kw == Kw::Index) {
        index = true;
    } else if (p >= end || toks_[p].tok.kw != Kw::Table) {
        return fail(line, "expected TABLE or INDEX after CREATE, found " +
                              (p < end ? near(toks_[p].tok) : std::string("the end of the statement")));
    }
    // The stored text ends at the parenthesis that closes the first list.
    size_t open = p;
    while (open < end && toks_[open].tok.type != Tk::LParen) open++;
    if (open == end) return fail(line, "expected a parenthesised column list");
    // Finds the ')' matching the first '(' by depth: in "CREATE TABLE t(a, b CHECK(a>0))" depth
    // goes 1, 2, 1, 0 and stops at the last ')'.
    size_t close = open;
    int depth = 0;
    for (; close < end; close++) {
        if (toks_[close].tok.type == Tk::LParen) depth++;
        if (toks_[close].tok.type == Tk::RParen && --depth == 0) break;
    }
    if (close == end) return fail(line, "the column list is not closed by ')'");
    size_t rest = close + 1;
    // After an index's list only exactly three tokens are allowed, ON CONFLICT and one more; that
    // last token is not checked here.
    if (index && rest < end) {
        // ON CONFLICT alg after the list is accepted and, like the library, not stored.
        if (!(rest + 3 == end && toks_[rest].tok.kw == Kw::On && toks_[rest + 1].tok.kw == Kw::Conflict))
            return fail(toks_[rest].line,
                        "unexpected " + near(toks_[rest].tok) + " after the index's column list");
    } else if (rest < end) {
        return fail(toks_[rest].line,
                    "unexpected " + near(toks_[rest].tok) + " after the table's column list");
    }
    const Token& last = toks_[close].tok;
    // The stored text is the script's own bytes from CREATE to the closing ')', so spacing and
    // comments inside are kept as written.
    std::string sql(toks_[begin].tok.z, size_t(last.z + last.n - toks_[begin].tok.z));
    std::string msg;
    // The builder parses the text and checks names; its message is reported at the statement's
    // line.
    bool ok = index ? builder_->addIndex(sql, &msg) : builder_->addTable(sql, &msg);
    return ok || fail(line, msg);
}

// Reads one value at *pos and advances past it; end - 1 is valid because a statement reaching here
// is never empty.
bool ScriptReader::value(size_t* pos, size_t end, std::optional<std::string>* out) {
    if (*pos >= end) return fail(toks_[end - 1].line, "a value is missing at the end of the statement");
    const LineToken& lt = toks_[*pos];
    const Token& t = lt.tok;
    // Only a single-quoted string is a value; a double-quoted one falls through to the error, and
    // dequote turns '' into one quote.
    if (t.type == Tk::String && t.z[0] == '\'') {
        *out = dequote(t);
        (*pos)++;
        return true;
    }
    // A number keeps the text it was written with, so 007 stays "007".
    if (t.type == Tk::Integer || t.type == Tk::Float) {
        *out = t.text();
        (*pos)++;
        return true;
    }
    if (t.kw == Kw::Null) {
        out->reset();
        (*pos)++;
        return true;
    }
    // A sign counts only directly before a number token; since blanks are already dropped, "- 5"
    // is also read as "-5".
    if ((t.type == Tk::Minus || t.type == Tk::Plus) && *pos + 1 < end &&
        (toks_[*pos + 1].tok.type == Tk::Integer || toks_[*pos + 1].tok.type == Tk::Float)) {
        // The library stores -5 as "-5" and +5 as "5".
        *out = (t.type == Tk::Minus ? "-" : "") + toks_[*pos + 1].tok.text();
        *pos += 2;
        return true;
    }
    return fail(lt.line, "expected a value ('text', a number or NULL), found " + near(t));
}

bool ScriptReader::insertStatement(size_t begin, size_t end) {
    const int line = toks_[begin].line;
    size_t p = begin + 1;
    if (p >= end || toks_[p].tok.kw != Kw::Into) return fail(line, "expected INTO after INSERT");
    p++;
    // The table name may be an identifier or a quoted string; it is dequoted before the lookup.
    if (p >= end || (toks_[p].tok.type != Tk::Id && toks_[p].tok.type != Tk::String))
        return fail(line, "expected a table name after INSERT INTO");
    const std::string table = dequote(toks_[p].tok);
    const TableDef* def = builder_->findTable(table);
    if (!def) return fail(toks_[p].line, "no such table: " + table);
    p++;

    // Target columns: the list given, or all columns in order.
    std::vector<int> targets;
    // An explicit column list: each name must exist in the table and appear once; their order maps
    // the values.
    if (p < end && toks_[p].tok.type == Tk::LParen) {
        p++;
        for (;;) {
            if (p >= end || (toks_[p].tok.type != Tk::Id && toks_[p].tok.type != Tk::String))
                return fail(p < end ? toks_[p].line : line, "expected a column name");
            std::string name = dequote(toks_[p].tok);
            int c = findColumn(*def, name);
            if (c < 0) return fail(toks_[p].line, "table " + def->name + " has no column named " + name);
            for (int t : targets)
                if (t == c) return fail(toks_[p].line, "column " + name + " is listed twice");
            targets.push_back(c);
            p++;
            if (p < end && toks_[p].tok.type == Tk::Comma) {
                p++;
                continue;
            }
            if (p < end && toks_[p].tok.type == Tk::RParen) {
                p++;
                break;
            }
            return fail(p < end ? toks_[p].line : line, "expected ',' or ')' in the column list");
        }
    } else {
        // Without a list every column is targeted, in table order.
        for (int c = 0; c < int(def->columns.size()); c++) targets.push_back(c);
    }
    if (p >= end || toks_[p].tok.kw != Kw::Values)
        return fail(p < end ? toks_[p].line : line,
                    "expected VALUES, found " +
                        (p < end ? near(toks_[p].tok) : std::string("the end of the statement")));
    p++;

    // One pass per parenthesised row; rows are added to the builder one by one as they are read.
    for (;;) {
        if (p >= end || toks_[p].tok.type != Tk::LParen)
            return fail(p < end ? toks_[p].line : line, "expected '(' to start a row of values");
        const int rowLine = toks_[p].line;
        p++;
        std::vector<std::optional<std::string>> given;
        for (;;) {
            std::optional<std::string> v;
            if (!value(&p, end, &v)) return false;
            given.push_back(std::move(v));
            if (p < end && toks_[p].tok.type == Tk::Comma) {
                p++;
                continue;
            }
            if (p < end && toks_[p].tok.type == Tk::RParen) {
                p++;
                break;
            }
            return fail(p < end ? toks_[p].line : rowLine,
                        "expected ',' or ')' after a value, found " +
                            (p < end ? near(toks_[p].tok) : std::string("the end of the statement")));
        }
        // The value count must match the target count exactly, e.g. 2 values for 3 columns is
        // refused.
        if (given.size() != targets.size())
            return fail(rowLine, std::to_string(given.size()) + " values for " +
                                     std::to_string(targets.size()) + " columns of table " + def->name);
        // Sized to all columns, so a column left out of the list stays nullopt, which is NULL.
        RowValues row(def->columns.size());
        for (size_t i = 0; i < targets.size(); i++) row[size_t(targets[i])] = std::move(given[i]);

        int32_t rowid;
        // A non-NULL INTEGER PRIMARY KEY gives the rowid from its text; otherwise the next free
        // one is taken.
        if (def->ipkColumn >= 0 && row[size_t(def->ipkColumn)]) {
            if (!integerKeyValue(*row[size_t(def->ipkColumn)], &rowid))
                return fail(rowLine, "datatype mismatch: " + def->columns[size_t(def->ipkColumn)].name +
                                         " is an INTEGER PRIMARY KEY and " +
                                         quoted(*row[size_t(def->ipkColumn)]) + " is not an integer");
        } else if (!builder_->nextRowid(def->name, &rowid)) {
            // nextRowid fails only when the largest rowid is already 2147483647.
            return fail(rowLine, "table " + def->name + " has no rowid left above 2147483647");
        }
        std::string msg;
        // Because each row is added before the next is read, two keyless rows into an empty table
        // get rowids 1 then 2.
        if (!builder_->addRow(def->name, rowid, std::move(row), &msg)) return fail(rowLine, msg);

        if (p < end && toks_[p].tok.type == Tk::Comma) {
            p++;
            continue;
        }
        // The row list must end the statement; anything but ',' or the end is refused.
        if (p == end) return true;
        return fail(toks_[p].line, "unexpected " + near(toks_[p].tok) + " after a row of values");
    }
}

}  // namespace

// Declarations and rows added before an error remain in builder; the error only stops the run.
bool runBuildScript(const std::string& script, DatabaseBuilder* builder, std::string* err) {
    ScriptReader reader(script, builder);
    return reader.run(err);
}

bool buildDatabaseFromScript(const std::string& script, const std::string& path, std::string* err) {
    DatabaseBuilder builder;
    if (!runBuildScript(script, &builder, err)) return false;
    // Written only once the whole script ran; UNIQUE violations are then reported by write()
    // without a line number.
    return builder.write(path, err);
}

}  // namespace sqlite2
