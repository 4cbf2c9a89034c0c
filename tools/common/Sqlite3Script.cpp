#include "tools/common/Sqlite3Script.h"

#include <cstring>

#include "sqlite2/sql/tokenize.h"
#include "tools/common/DumpText.h"

namespace dump {

namespace {

using sqlite2::Kw;
using sqlite2::Tk;
using sqlite2::Token;

// The keywords of SQLite 3 (its documented list, as of the 3.4x releases), each between blanks.
// A word here that a 2.8 text uses as a name is quoted even where SQLite 3 would also take it
// bare: a quoted name is always a name, and the list need not say where each may stand.
const char kSqlite3Keywords[] =
    " ABORT ACTION ADD AFTER ALL ALTER ALWAYS ANALYZE AND AS ASC ATTACH AUTOINCREMENT BEFORE "
    " BEGIN BETWEEN BY CASCADE CASE CAST CHECK COLLATE COLUMN COMMIT CONFLICT CONSTRAINT "
    " CREATE CROSS CURRENT CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP DATABASE DEFAULT "
    " DEFERRABLE DEFERRED DELETE DESC DETACH DISTINCT DO DROP EACH ELSE END ESCAPE EXCEPT "
    " EXCLUDE EXCLUSIVE EXISTS EXPLAIN FAIL FILTER FIRST FOLLOWING FOR FOREIGN FROM FULL "
    " GENERATED GLOB GROUP GROUPS HAVING IF IGNORE IMMEDIATE IN INDEX INDEXED INITIALLY INNER "
    " INSERT INSTEAD INTERSECT INTO IS ISNULL JOIN KEY LAST LEFT LIKE LIMIT MATCH MATERIALIZED "
    " NATURAL NO NOT NOTHING NOTNULL NULL NULLS OF OFFSET ON OR ORDER OTHERS OUTER OVER "
    " PARTITION PLAN PRAGMA PRECEDING PRIMARY QUERY RAISE RANGE RECURSIVE REFERENCES REGEXP "
    " REINDEX RELEASE RENAME REPLACE RESTRICT RETURNING RIGHT ROLLBACK ROW ROWS SAVEPOINT "
    " SELECT SET TABLE TEMP TEMPORARY THEN TIES TO TRANSACTION TRIGGER UNBOUNDED UNION UNIQUE "
    " UPDATE USING VACUUM VALUES VIEW VIRTUAL WHEN WHERE WINDOW WITH WITHOUT ";

// The tokens of a text, blanks and comments included, in order.
std::vector<Token> tokensOf(const std::string& sql) {
    std::vector<Token> tokens;
    for (size_t i = 0; i < sql.size();) {
        Token t = sqlite2::nextToken(sql.data() + i, sql.size() - i);
        i += t.n;
        tokens.push_back(t);
    }
    return tokens;
}

bool isBlank(const Token& t) { return t.type == Tk::Space || t.type == Tk::Comment; }
bool isNameToken(const Token& t) { return t.type == Tk::Id || t.type == Tk::String; }

void listQuoted(ObjectText* object, const std::string& word) {
    for (const std::string& listed : object->quoted) {
        if (sqlite2::equalsNoCase(listed, word)) return;
    }
    object->quoted.push_back(word);
}

// A name token written for SQLite 3. A bare word is quoted when SQLite 3 has it as a keyword or
// when it is not UTF-8 (its respelling holds a backslash); a [bracketed] or "quoted" name keeps its
// quotes. A 'single quoted' token is left to the caller: it may be a text.
std::string nameFor3(const Token& t, ObjectText* object) {
    std::string text = t.text();
    bool utf8 = isUtf8(text.data(), text.size());
    if (!utf8 && object) object->namesNotUtf8 = true;
    if (t.type == Tk::Id && t.z[0] != '[' && t.kw == Kw::None) {
        if (!utf8 || isSqlite3Keyword(t.z, t.n)) {
            if (utf8 && object) listQuoted(object, text);
            std::string out;
            appendIdentifier(out, utf8Name(text));
            return out;
        }
    }
    return utf8 ? text : utf8Name(text);
}

}  // namespace

bool isSqlite3Keyword(const char* word, size_t size) {
    std::string key = " ";
    for (size_t i = 0; i < size; i++) {
        char c = word[i];
        if (c == ' ' || c == '\0') return false;
        key += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    return size > 0 && std::strstr(kSqlite3Keywords, (key + " ").c_str()) != nullptr;
}

std::string sqlite3Type(const std::string& typeText) {
    // SQLite 3 keeps a type as written, words and quotes alike, unless it begins with a quoted
    // word: then it keeps that word alone, without its quotes. So a type whose words SQLite 3
    // would not all read bare is written as one quoted name holding them all, unquoted.
    std::vector<Token> words;
    std::string size;
    bool bare = true;
    for (const Token& t : tokensOf(typeText)) {
        if (isBlank(t)) continue;
        if (t.type == Tk::LParen || !size.empty()) {
            size += t.text();
            if (t.type == Tk::Comma) size += ' ';
        } else if (isNameToken(t)) {  // the schema reader takes nothing else for a type
            bool quotedWord = t.type == Tk::String || t.z[0] == '[';
            if ((quotedWord && words.empty()) || !isUtf8(t.z, t.n) ||
                (!quotedWord && isSqlite3Keyword(t.z, t.n)))
                bare = false;
            words.push_back(t);
        }
    }
    std::string text;
    for (const Token& t : words) {
        if (!text.empty()) text += ' ';
        text += bare ? t.text() : sqlite2::dequote(t);
    }
    if (bare) return text + size;
    std::string out;
    appendIdentifier(out, utf8Name(text + size));
    return out;
}

ObjectText rewriteObject(const std::string& sql, bool trigger, const std::string* newName) {
    ObjectText object;
    std::vector<Token> tokens = tokensOf(sql);
    std::vector<size_t> words;  // the positions of the tokens that are not blanks
    for (size_t i = 0; i < tokens.size(); i++) {
        if (!isBlank(tokens[i])) words.push_back(i);
    }
    auto word = [&](size_t k) -> const Token* { return k < words.size() ? &tokens[words[k]] : nullptr; };
    auto isKw = [&](size_t k, Kw kw) {
        const Token* t = word(k);
        return t && t->type == Tk::Id && t->kw == kw;
    };
    // CREATE [TEMP|TEMPORARY] VIEW|TRIGGER name: the name is the word after the object's kind.
    size_t k = 1;
    if (isKw(k, Kw::Temp) || isKw(k, Kw::Temporary)) k++;
    size_t nameAt = tokens.size();
    if (word(k + 2) && word(k + 2)->type == Tk::Dot) k += 2;  // database.name
    if (word(k + 1) && isNameToken(*word(k + 1))) {
        nameAt = words[k + 1];
        object.name = utf8Name(sqlite2::dequote(tokens[nameAt]));
    }
    if (trigger) {
        // ... ON table [FOR EACH ROW|STATEMENT]: no name of the header can be ON.
        for (size_t on = k + 2; on < words.size(); on++) {
            if (!isKw(on, Kw::On)) continue;
            size_t after = on + 2;
            if (word(after) && word(after)->type == Tk::Dot) after += 2;
            object.forEachStatement =
                isKw(after, Kw::For) && isKw(after + 1, Kw::Each) && isKw(after + 2, Kw::Statement);
            break;
        }
    }
    size_t next = 0;  // the position in words of the first word after token i
    for (size_t i = 0; i < tokens.size(); i++) {
        const Token& t = tokens[i];
        while (next < words.size() && words[next] <= i) next++;
        if (i == nameAt && newName != nullptr) {
            appendIdentifier(object.sql, *newName);
        } else if (t.type == Tk::Id && t.kw == Kw::Raise && !(word(next) && word(next)->type == Tk::LParen)) {
            // A name RAISE: SQLite 3 reads the word in an expression as its RAISE(...) alone.
            listQuoted(&object, t.text());
            appendIdentifier(object.sql, t.text());
        } else if (t.type == Tk::Id || (t.type == Tk::String && t.z[0] == '"')) {
            object.sql += nameFor3(t, &object);
        } else if (isUtf8(t.z, t.n)) {
            object.sql += t.text();
        } else if (t.type == Tk::Comment) {
            object.sql += utf8Name(t.text());
        } else {
            object.refused = "it holds a quoted text that is not UTF-8, which a UTF-8 script cannot carry";
            object.sql += utf8Name(t.text());
        }
    }
    return object;
}

}  // namespace dump
