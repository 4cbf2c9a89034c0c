// The tokenizer's boundaries decide which text error messages quote, so they are checked token
// by token against the way the library splits statements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlite2/sql/tokenize.h"

using sqlite2::Kw;
using sqlite2::Tk;

namespace {

struct Piece {
    Tk type;
    std::string text;
};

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
        ASSERT_EQ(got.size(), c.tokens.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].type, c.tokens[i].type) << i;
            EXPECT_EQ(got[i].text, c.tokens[i].text) << i;
        }
    }
}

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
    EXPECT_TRUE(sqlite2::keywordIsFallbackName(Kw::Key));
    EXPECT_FALSE(sqlite2::keywordIsFallbackName(Kw::Select));
}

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
