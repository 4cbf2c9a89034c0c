/*
 * Decides whether a view's or trigger's CREATE text from a damaged sqlite_master may be kept, by
 * tokenizing it and walking the tokens with a cursor. Both checks share tokens() and header(),
 * which demand CREATE, an optional TEMP or TEMPORARY, the keyword and the row's own name. A view
 * then hands everything after AS to the statement parser and refuses trailing tokens, while a
 * trigger is checked only for its event words, its ON table and a BEGIN ... END frame. Each
 * refusal leaves its reason in *why.
 */
#include "schema_text.h"

#include <vector>

#include "parse.h"
#include "result_codes.h"
#include "tokenize.h"

namespace sqlite2 {

namespace {

// The tokens of sql without blanks and comments, ended by an End token. False when a byte does
// not start a token the library reads.
bool tokens(const std::string& sql, std::vector<Token>* out) {
    // A single Illegal token rejects the whole text, so no later check sees a text that was only
    // partly read.
    size_t at = 0;
    while (at < sql.size()) {
        Token t = nextToken(sql.data() + at, sql.size() - at);
        if (t.type == Tk::Illegal) return false;
        if (t.type != Tk::Space && t.type != Tk::Comment) out->push_back(t);
        at += t.n;
    }
    // The closing End token points just past the text, so a view with nothing after AS gets a
    // query start at the text's end and a length of 0.
    Token end;
    end.z = sql.data() + sql.size();
    out->push_back(end);
    return true;
}

// Quoted names arrive as String tokens, so v and "v" both pass once dequoted.
bool isName(const Token& t) { return t.type == Tk::Id || t.type == Tk::String; }

// CREATE [TEMP|TEMPORARY] <what> name: the cursor past the name, or false.
bool header(TokenCursor& c, Kw what, const std::string& name, std::string* why) {
    if (!c.acceptKw(Kw::Create)) {
        *why = "it does not begin with CREATE";
        return false;
    }
    if (!c.acceptKw(Kw::Temp)) c.acceptKw(Kw::Temporary);
    if (!c.acceptKw(what) || !isName(c.peek())) {
        *why = "it is not a CREATE " + std::string(what == Kw::View ? "VIEW" : "TRIGGER") + " text";
        return false;
    }
    if (!equalsNoCase(dequote(c.take()), name)) {
        *why = "it names another object than its row";
        return false;
    }
    return true;
}

}  // namespace

bool viewTextReads(const std::string& sql, const std::string& name, std::string* why) {
    std::vector<Token> toks;
    if (!tokens(sql, &toks)) {
        *why = "its text holds a character no statement can";
        return false;
    }
    TokenCursor c(std::move(toks));
    if (!header(c, Kw::View, name, why)) return false;
    if (!c.acceptKw(Kw::As)) {
        *why = "AS does not follow its name";
        return false;
    }
    // The query is parsed from the source bytes, not from the tokens: select is where the first
    // token after AS begins, and n counts the bytes from there to the end.
    const char* select = c.peek().z;
    const size_t n = size_t(sql.data() + sql.size() - select);
    ParseResult parsed = parseStatement(select, n);
    if (parsed.rc != SQLITE_OK || !parsed.select) {
        *why = "its query does not read (" + (parsed.rc != SQLITE_OK ? parsed.error : "none") + ")";
        return false;
    }
    std::vector<Token> rest;
    // Only blanks and comments may follow the query: tokenizing the tail must yield nothing but
    // the End token.
    if (parsed.tail < n &&
        (!tokens(std::string(select + parsed.tail, n - parsed.tail), &rest) || rest.size() > 1)) {
        *why = "text follows its query";
        return false;
    }
    return true;
}

bool triggerTextReads(const std::string& sql, const std::string& name, const std::string& table,
                      std::string* why) {
    std::vector<Token> toks;
    if (!tokens(sql, &toks)) {
        *why = "its text holds a character no statement can";
        return false;
    }
    // This is taken before the cursor owns the vector; it is the text's last word, or End itself
    // when there are no tokens, which the END check then refuses.
    const Token last = toks.size() >= 2 ? toks[toks.size() - 2] : toks.back();
    TokenCursor c(std::move(toks));
    if (!header(c, Kw::Trigger, name, why)) return false;
    // BEFORE | AFTER | INSTEAD OF, then DELETE | INSERT | UPDATE [OF a, b], then ON table.
    if (!c.acceptKw(Kw::Before) && !c.acceptKw(Kw::After) && c.acceptKw(Kw::Instead) && !c.acceptKw(Kw::Of)) {
        *why = "INSTEAD is not followed by OF";
        return false;
    }
    // This is read before the event keyword is consumed, because an OF list is allowed only after
    // UPDATE.
    bool update = c.isKw(Kw::Update);
    if (!c.acceptKw(Kw::Delete) && !c.acceptKw(Kw::Insert) && !c.acceptKw(Kw::Update)) {
        *why = "it names no DELETE, INSERT or UPDATE";
        return false;
    }
    if (update && c.acceptKw(Kw::Of)) {
        do {
            if (!isName(c.take())) {
                *why = "its UPDATE OF list does not read";
                return false;
            }
        } while (c.accept(Tk::Comma));
    }
    if (!c.acceptKw(Kw::On) || !isName(c.peek()) || !equalsNoCase(dequote(c.take()), table)) {
        *why = "it is not ON its row's table";
        return false;
    }
    // Anything between the table and BEGIN, such as FOR EACH ROW or a WHEN clause, is skipped;
    // only the presence of a BEGIN matters.
    bool begin = false;
    while (!c.atEnd() && !begin) begin = c.take().kw == Kw::Begin;
    if (!begin || last.type != Tk::Id || last.kw != Kw::End) {
        *why = "it has no BEGIN ... END body";
        return false;
    }
    return true;
}

}  // namespace sqlite2
