// The tokenizer's boundaries decide which text error messages quote, so they are checked token
// by token against the way the library splits statements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlite2/sql/plan_cache.h"
#include "sqlite2/sql/tokenize.h"

using sqlite2::Kw;
using sqlite2::Tk;

namespace {

// One token as the tokenizer reports it: its type and the exact text it covers, so that both can
// be compared with an expected case.
struct Piece {
    Tk type;
    std::string text;
};

// Cuts the whole text into consecutive tokens by calling nextToken on the rest and advancing by
// its length t.n. Every token must have a positive length, since i only grows by t.n.
std::vector<Piece> split(const std::string& sql) {
    std::vector<Piece> out;
    size_t i = 0;
    while (i < sql.size()) {
        sqlite2::Token t = sqlite2::nextToken(sql.data() + i, sql.size() - i);
        EXPECT_GT(t.n, 0u);
        out.push_back({t.type, t.text()});
        i += t.n;
    }
    return out;
}

// One statement and the token sequence it must split into, with blanks and comments kept as tokens
// of their own.
struct SplitCase {
    std::string sql;
    std::vector<Piece> tokens;
};

TEST(Tokenize, SplitsLikeTheLibrary) {
    const SplitCase cases[] = {
        {"a=b", {{Tk::Id, "a"}, {Tk::Eq, "="}, {Tk::Id, "b"}}},
        {"x==1", {{Tk::Id, "x"}, {Tk::Eq, "=="}, {Tk::Integer, "1"}}},
        {"'it''s'", {{Tk::String, "'it''s'"}}},
        {"\"a \"\"b\"\"\"", {{Tk::String, "\"a \"\"b\"\"\""}}},
        {"[odd name]", {{Tk::Id, "[odd name]"}}},
        {"12abc", {{Tk::Integer, "12"}, {Tk::Id, "abc"}}},
        {"1.5e+3 7. 2e",
         {{Tk::Float, "1.5e+3"},
          {Tk::Space, " "},
          {Tk::Integer, "7"},
          {Tk::Dot, "."},
          {Tk::Space, " "},
          {Tk::Integer, "2"},
          {Tk::Id, "e"}}},
        {"<><=<<>=>>!=||",
         {{Tk::Ne, "<>"},
          {Tk::Le, "<="},
          {Tk::LShift, "<<"},
          {Tk::Ge, ">="},
          {Tk::RShift, ">>"},
          {Tk::Ne, "!="},
          {Tk::Concat, "||"}}},
        {"-- note\nx", {{Tk::Comment, "-- note"}, {Tk::Space, "\n"}, {Tk::Id, "x"}}},
        {"/* c */;", {{Tk::Comment, "/* c */"}, {Tk::Semi, ";"}}},
        {"/* open", {{Tk::Comment, "/* open"}}},
        {"/*", {{Tk::Slash, "/"}, {Tk::Star, "*"}}},
        {"#1", {{Tk::Illegal, "#"}, {Tk::Integer, "1"}}},
        {"'open", {{Tk::Illegal, "'open"}}},
        {"!x", {{Tk::Illegal, "!"}, {Tk::Id, "x"}}},
        {"名前=1", {{Tk::Id, "名前"}, {Tk::Eq, "="}, {Tk::Integer, "1"}}},
        {" \t\r\n?", {{Tk::Space, " \t\r\n"}, {Tk::Variable, "?"}}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.sql);
        std::vector<Piece> got = split(c.sql);
        // Checks the count first so that the loop below never indexes past either vector;
        // SCOPED_TRACE names the statement in any failure.
        ASSERT_EQ(got.size(), c.tokens.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].type, c.tokens[i].type) << i;
            EXPECT_EQ(got[i].text, c.tokens[i].text) << i;
        }
    }
}

// Keywords still come back with type Id, carrying the keyword in kw. The match is case-insensitive
// but whole-word only, so "selec", "transactions" and "_rowid_" give Kw::None.
TEST(Tokenize, RecognisesKeywordsInAnyCase) {
    const struct {
        const char* word;
        Kw kw;
    } cases[] = {{"select", Kw::Select},    {"SeLeCt", Kw::Select}, {"isnull", Kw::Isnull},
                 {"_rowid_", Kw::None},     {"selec", Kw::None},    {"transaction", Kw::Transaction},
                 {"transactions", Kw::None}};
    for (const auto& c : cases) {
        std::string w = c.word;
        sqlite2::Token t = sqlite2::nextToken(w.data(), w.size());
        EXPECT_EQ(t.type, Tk::Id) << w;
        EXPECT_EQ(t.kw, c.kw) << w;
    }
    // Key may be used as a name where a name is expected; Select may not.
    EXPECT_TRUE(sqlite2::keywordIsFallbackName(Kw::Key));
    EXPECT_FALSE(sqlite2::keywordIsFallbackName(Kw::Select));
}

// Single and double quotes are stripped and their doubled quotes undoubled. Brackets are stripped
// but keep a doubled ' inside as it is. A lone quote or an unbalanced string comes back unchanged.
TEST(Tokenize, DequoteRemovesQuotesAndUndoublesThem) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"'a''b'", "a'b"},  {"\"x\"\"y\"", "x\"y"},
                 {"[n]", "n"},       {"[a''b]", "a''b"},
                 {"plain", "plain"}, {"''", ""},
                 {"'", "'"},         {"'unbalanced", "'unbalanced"}};
    for (const auto& c : cases) {
        EXPECT_EQ(sqlite2::dequote(c.in, std::string(c.in).size()), c.out) << c.in;
    }
}

}  // namespace

// A statement's literals are found by stepping over names, blanks and plain punctuation at once;
// they must be exactly the Integer tokens a token-by-token reading finds, wherever digits, quotes,
// comments or operators stand.
TEST(TokenizeTest, LiteralsFoundByStepsAreTheIntegerTokens) {
    // The texts put digits inside names, strings, comments, floats, multibyte names and operators.
    // One has an embedded NUL, built with an explicit length of 13 so that the \0 and "15" stay in
    // the string. The last three are blanks, a bare word and an empty text.
    const std::string texts[] = {
        "SELECT question FROM question WHERE qid=17",
        "SELECT ext1,ext2 FROM t1 WHERE a==2 AND b=(3)+4*5;6",
        "SELECT x FROM t WHERE a = 1.5 OR b = 2e3 OR c = 7e OR d = 8. OR e = 9.x",
        "SELECT 'it''s 12' , \"col 3\" , [name 4] , x'5' FROM t -- 6 7\n WHERE y=8",
        "SELECT /* 9 10 */ 11 /* open 12",
        "SELECT -13, - 14, a-15, a--16\n, 17",
        "SELECT \xE5\x95\x8F\xE9\xA1\x8C"
        "1 FROM \xE5\x95\x8F 2",
        "SELECT a<>1, b<=2, c>=3, d<<4, e>>5, f||6, g!=7, h%8, i/9, j&10, k|11, ~12, ?13",
        std::string("SELECT 14\0 15", 13),
        "  \t\n\f\v20 ",
        "abc",
        "",
    };
    for (const std::string& sql : texts) {
        SCOPED_TRACE(sql);
        // The reference spans come from a token-by-token scan, recording the offset and length of
        // each Integer token; for "qid=17" that is one span of length 2 at the offset of 17.
        std::vector<std::pair<size_t, size_t>> expected;
        for (size_t i = 0; i < sql.size();) {
            sqlite2::Token t = sqlite2::scanToken(sql.data() + i, sql.size() - i);
            if (t.type == Tk::Integer) expected.push_back({i, t.n});
            i += t.n;
        }
        std::string shape;
        std::vector<sqlite2::LiteralSpan> spans;
        // statementShape must accept every text, and its literal spans must equal the reference
        // spans exactly and in the same order.
        ASSERT_TRUE(sqlite2::statementShape(sql.data(), sql.size(), &shape, &spans));
        std::vector<std::pair<size_t, size_t>> found;
        for (const sqlite2::LiteralSpan& s : spans) found.push_back({s.at, s.n});
        EXPECT_EQ(expected, found);
        // Every step ends where a token ends.
        for (size_t i = 0; i < sql.size();) {
            // From i, stepping whole tokens with scanToken must land exactly at i + plain, so a
            // run of plain tokens never ends inside a token.
            size_t plain = sqlite2::plainTokensLength(sql.data() + i, sql.size() - i);
            size_t j = i;
            while (j < i + plain) j += sqlite2::scanToken(sql.data() + j, sql.size() - j).n;
            EXPECT_EQ(i + plain, j) << "step from " << i;
            // When plain is 0, the loop moves on by one scanned token so that it still advances.
            i = plain ? i + plain : i + sqlite2::scanToken(sql.data() + i, sql.size() - i).n;
        }
    }
}
