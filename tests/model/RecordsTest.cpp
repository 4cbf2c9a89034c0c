// The lazily loaded records: their values on the shared fixture, loading each field once, and
// the line splitting and joining of multi-line texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ModelTestSupport.h"
#include "model/Records.h"

using modeltest::CompileCounter;

namespace {

// Each test opens the study_small.db fixture before it runs, so the conn used below reads that
// file's element and question rows.
class RecordsTest : public modeltest::StudyDbTest {
protected:
    void SetUp() override { openFixture("study_small.db"); }
};

// Only the two-character CR LF pair separates lines; a lone CR or LF stays inside its line, as the
// table below shows.
const std::wstring kCrLf = L"\r\n";

}  // namespace

TEST(SplitText, PiecesBetweenSeparators) {
    struct Case {
        std::wstring text;
        LineList lines;
    } cases[] = {
        {L"", {}},
        {L"a", {L"a"}},
        {L"a\r\nb", {L"a", L"b"}},
        {L"a\r\n", {L"a", L""}},
        {L"\r\n", {L"", L""}},
        {L"\r\n\r\n", {L"", L"", L""}},
        {L"\r\na", {L"", L"a"}},
        {L"a\nb\rc", {L"a\nb\rc"}},  // a lone LF or CR is not a line break
        {L"a\r\r\nb\n", {L"a\r", L"b\n"}},
        {L"1行目\r\n\r\n\r\n4行目", {L"1行目", L"", L"", L"4行目"}},
    };
    // n separators give n+1 pieces, so "\r\n\r\n" gives three empty lines, while an empty text
    // gives an empty list rather than one empty line. Both {} and {""} join to an empty text, so
    // splitting "" to {} is what makes the round trip below hold.
    for (const Case& c : cases) {
        // The list starts with old content to show that splitText replaces the list rather than
        // appending to it.
        LineList out = {L"old", L"content"};
        splitText(out, c.text, kCrLf);
        EXPECT_EQ(out, c.lines) << sqliteplus::toUtf8(c.text);
        // Joining gives the text back.
        std::wstring joined = L"old";
        joinText(joined, out, kCrLf);
        EXPECT_EQ(joined, c.text);
    }
}

TEST(SplitText, OtherSeparators) {
    LineList out;
    splitText(out, L"a, b,, c", L", ");
    EXPECT_EQ(out, (LineList{L"a", L"b,", L"c"}));
    // The first match ends at index 2, so no second, overlapping match is found at index 1; the
    // pieces are the empty text before the match and the "a" after it.
    splitText(out, L"aaa", L"aa");  // the search goes on after the separator found
    EXPECT_EQ(out, (LineList{L"", L"a"}));
    // An empty separator splits nothing (a search for it would never move on).
    splitText(out, L"abc", L"");
    EXPECT_EQ(out, LineList{L"abc"});
}

TEST(JoinText, SeparatorBetweenElements) {
    struct Case {
        LineList list;
        std::wstring text;
    } cases[] = {
        {{}, L""}, {{L""}, L""}, {{L"a"}, L"a"}, {{L"a", L"", L"b"}, L"a\r\n\r\nb"}, {{L"", L""}, L"\r\n"},
    };
    for (const Case& c : cases) {
        std::wstring out = L"old";
        joinText(out, c.list, kCrLf);
        EXPECT_EQ(out, c.text);
    }
}

TEST_F(RecordsTest, ElementInfoFields) {
    ElementInfo info = getElementInfo(conn, 1);
    EXPECT_EQ(info.getId(), 1);
    EXPECT_STREQ(info.author(), L"Taro Yamada");
    EXPECT_STREQ(info.writer(), L"山田太郎");
    EXPECT_STREQ(info.description(), L"英語の問題集をまとめたフォルダ");
    EXPECT_EQ(info.ctime(), 1262304000);
    EXPECT_EQ(info.utime(), 1264896000);

    // A NULL text reads as an empty string and a NULL integer as 0, while the non-NULL ctime of
    // the same row is still read.
    ElementInfo nulls = getElementInfo(conn, 3);  // NULL texts and a NULL integer
    EXPECT_STREQ(nulls.author(), L"");
    EXPECT_STREQ(nulls.description(), L"");
    EXPECT_EQ(nulls.ctime(), 1262304060);
    EXPECT_EQ(nulls.utime(), 0);

    // ElementInfo returns its texts as one string with the CR LF kept, unlike Question, whose
    // multi-line fields come back as LineLists.
    ElementInfo lines = getElementInfo(conn, 4);  // element texts are not split
    EXPECT_STREQ(lines.description(), L"Vocabulary\r\nfolder");
}

TEST_F(RecordsTest, QuestionFields) {
    // Markup and quote characters come back exactly as stored, with no escaping or unescaping;
    // wavfilename, ext1 and ext2 are plain strings, not line lists.
    Question q = getQuestion(conn, 1060);
    EXPECT_EQ(q.getId(), 1060);
    EXPECT_EQ(q.question(), LineList{L"<b>太字</b> & \"引用\" と 'アポストロフィ'"});
    EXPECT_EQ(q.answer(), LineList{L"a < b && b > c"});
    EXPECT_EQ(q.hint(), LineList{L"It's \"quoted\""});
    EXPECT_EQ(q.description(), LineList{L"&amp; は実体参照ではなく、そのままの文字列"});
    EXPECT_STREQ(q.wavfilename(), L"it's.wav");
    EXPECT_EQ(q.pronounce(), LineList{L"<pron>"});
    EXPECT_EQ(q.ctime(), 1262435245);
    EXPECT_EQ(q.utime(), 1262435245);
    EXPECT_STREQ(q.ext1(), L"http://example.com/?a=1&b=<2>");
    EXPECT_STREQ(q.ext2(), L"\"voice\".mp3");

    Question breaks = getQuestion(conn, 1070);
    EXPECT_EQ(breaks.question(), (LineList{L"", L"先頭が改行"}));
    EXPECT_EQ(breaks.answer(), (LineList{L"末尾が改行", L""}));
    EXPECT_EQ(breaks.hint(), (LineList{L"", L""}));
    EXPECT_EQ(breaks.description(), (LineList{L"1行目", L"", L"", L"4行目"}));

    Question lone = getQuestion(conn, 1071);  // lone LF and CR stay inside the line
    EXPECT_EQ(lone.question(), LineList{L"LFだけの改行\nCRだけの改行\r終わり"});

    Question nulls = getQuestion(conn, 1090);  // every field but the question is NULL
    EXPECT_EQ(nulls.question(), LineList{L"質問以外の欄はすべて NULL"});
    EXPECT_TRUE(nulls.answer().empty());
    EXPECT_TRUE(nulls.pronounce().empty());
    EXPECT_STREQ(nulls.wavfilename(), L"");
    EXPECT_STREQ(nulls.ext1(), L"");
    EXPECT_EQ(nulls.ctime(), 0);
}

TEST_F(RecordsTest, MissingRowsGiveEmptyValues) {
    // A missing row gives the same empty texts, empty lists and zero times as NULL columns do.
    Question q = getQuestion(conn, 1099);  // listed in a section, but without a row
    EXPECT_TRUE(q.question().empty());
    EXPECT_TRUE(q.answer().empty());
    EXPECT_TRUE(q.hint().empty());
    EXPECT_TRUE(q.description().empty());
    EXPECT_TRUE(q.pronounce().empty());
    EXPECT_STREQ(q.wavfilename(), L"");
    EXPECT_STREQ(q.ext1(), L"");
    EXPECT_STREQ(q.ext2(), L"");
    EXPECT_EQ(q.ctime(), 0);
    EXPECT_EQ(q.utime(), 0);

    ElementInfo info = getElementInfo(conn, 999);
    EXPECT_STREQ(info.author(), L"");
    EXPECT_STREQ(info.writer(), L"");
    EXPECT_STREQ(info.description(), L"");
    EXPECT_EQ(info.ctime(), 0);
    EXPECT_EQ(info.utime(), 0);
}

TEST_F(RecordsTest, EachFieldIsQueriedOnce) {
    // The expected counts show that taken() returns the statements compiled since its previous
    // call: after the reset at 156, the loads of ctime and author make 2.
    CompileCounter compiles;
    Question q = getQuestion(conn, 1001);
    ElementInfo info = getElementInfo(conn, 5);
    EXPECT_EQ(compiles.taken(), 0u);  // making a record reads nothing

    // One compile loads only the question field, and the repeated calls below use the stored
    // value; every field has a query of its own.
    EXPECT_EQ(q.question(), (LineList{L"次の英文の文型を答えなさい。", L"Birds fly."}));
    EXPECT_EQ(compiles.taken(), 1u);
    EXPECT_EQ(q.question().size(), 2u);
    EXPECT_EQ(q.ctime(), 1262312607);
    EXPECT_EQ(q.ctime(), 1262312607);
    EXPECT_STREQ(info.author(), L"Taro Yamada");
    EXPECT_STREQ(info.author(), L"Taro Yamada");
    EXPECT_EQ(compiles.taken(), 2u);

    // A failed load is not repeated: the empty value stays.
    Question missing = getQuestion(conn, 4242);
    ElementInfo nothing = getElementInfo(conn, 4242);
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(missing.answer().empty());
        EXPECT_STREQ(missing.ext2(), L"");
        EXPECT_EQ(missing.utime(), 0);
        EXPECT_EQ(nothing.ctime(), 0);
        EXPECT_STREQ(nothing.writer(), L"");
        // In round 0, five fields each compile one statement that finds no row; in round 1 they
        // compile nothing, because the empty result counts as loaded.
        EXPECT_EQ(compiles.taken(), round == 0 ? 5u : 0u) << "round " << round;
    }
}

TEST_F(RecordsTest, CopiesKeepTheLoadedState) {
    ElementInfo original = getElementInfo(conn, 1);
    // This copy holds no loaded value, so loading the original does not fill it, and its author()
    // compiles its own statement at 186.
    ElementInfo before = original;  // copied before anything was loaded
    EXPECT_STREQ(original.author(), L"Taro Yamada");

    CompileCounter compiles;
    // A copy made after the load carries the loaded author, so reading it compiles nothing.
    ElementInfo after = original;
    EXPECT_STREQ(after.author(), L"Taro Yamada");
    EXPECT_EQ(compiles.taken(), 0u);
    EXPECT_STREQ(before.author(), L"Taro Yamada");
    EXPECT_EQ(compiles.taken(), 1u);

    // The copy owns its value: it outlives the original.
    const wchar_t* copied;
    Question kept = getQuestion(conn, 1010);
    {
        Question source = getQuestion(conn, 1010);
        EXPECT_STREQ(source.ext1(), L"http://example.com/dict?q=abandon&lang=ja");
        kept = source;
    }
    copied = kept.ext1();
    EXPECT_STREQ(copied, L"http://example.com/dict?q=abandon&lang=ja");
    // The single compile is source.ext1(); the assignment copied the loaded text, so kept.ext1()
    // needs no query.
    EXPECT_EQ(compiles.taken(), 1u);
}

TEST_F(RecordsTest, RecordKeepsItsConnection) {
    Question q = getQuestion(conn, 1010);
    // The count of 2 is the fixture's reference plus the one the record holds, which keeps the
    // connection usable after conn releases its own.
    EXPECT_EQ(conn.useCount(), 2);
    conn.release();
    EXPECT_STREQ(q.wavfilename(), L"abandon.wav");
    EXPECT_EQ(q.pronounce(), LineList{L"əbǽndən"});
}

TEST(Records, DatabaseErrorsGiveEmptyValuesAndAreNotRepeated) {
    StudyDatabase db;  // a database without the study tables
    ASSERT_TRUE(db.open(modeltest::widen(testsupport::fixturePath("zero_length.db")).c_str()));
    ConnectionRef conn = db.createConnection();
    Question q = getQuestion(conn, 1001);
    ElementInfo info = getElementInfo(conn, 1);
    CompileCounter compiles;
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(q.hint().empty());
        EXPECT_STREQ(q.wavfilename(), L"");
        EXPECT_EQ(q.ctime(), 0);
        EXPECT_STREQ(info.description(), L"");
        EXPECT_EQ(info.utime(), 0);
    }
    // Five fields each fail once, in round 0 only. A database error leaves the empty value and
    // marks the field as loaded, just like a missing row.
    EXPECT_EQ(compiles.taken(), 5u);
}
