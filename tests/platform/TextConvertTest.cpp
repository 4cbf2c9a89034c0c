// The text conversions at the edges: wide text to UTF-8 and to the ANSI code page, UTF-8 back to
// wide text. std::wstring is UTF-16 on Windows and UTF-32 elsewhere; the UTF-8 results must not
// depend on that.
#include "platform/TextConvert.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

using sqliteplus::fromUtf8;
using sqliteplus::toAnsi;
using sqliteplus::toUtf8;

namespace {

// Bytes written as hex escapes, so a failure shows which byte differs and the source file's
// encoding cannot matter.
const std::string kNihongoUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語
const std::string kNihongoCp932 = "\x93\xFA\x96\x7B\x8C\xEA";             // 日本語

struct Utf8Case {
    const char* name;
    std::wstring wide;
    std::string utf8;
};

// Round trips: each wide text encodes to these bytes, and the bytes decode back to it.
const Utf8Case kRoundTrips[] = {
    {"empty", L"", ""},
    {"ascii", L"Hello, world", "Hello, world"},
    {"two bytes", L"\u00E9\u00DF", "\xC3\xA9\xC3\x9F"},
    {"japanese", L"\u65E5\u672C\u8A9E", kNihongoUtf8},
    {"mixed", L"a/\u554F\u984C\u96C6/z", "a/\xE5\x95\x8F\xE9\xA1\x8C\xE9\x9B\x86/z"},
    {"highest BMP", L"\uFFFD\uFFEE", "\xEF\xBF\xBD\xEF\xBF\xAE"},
    // Outside the Basic Multilingual Plane: a surrogate pair on Windows, one unit elsewhere;
    // either way the UTF-8 form is one four-byte sequence.
    {"non-BMP", L"\U0001F600", "\xF0\x9F\x98\x80"},
    {"non-BMP kanji", L"x\U00020B9Fy", "x\xF0\xA0\xAE\x9Fy"},
    {"highest code point", L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    // The edges of each lead byte of three-byte sequences, which are read in two ways.
    {"three-byte edges", L"\u0800\u0FFF\u1000\uCFFF\uD000\uD7FF\uE000\uEFFF\uF000\uFFFD",
     "\xE0\xA0\x80\xE0\xBF\xBF\xE1\x80\x80\xEC\xBF\xBF\xED\x80\x80\xED\x9F\xBF\xEE\x80\x80\xEE\xBF\xBF"
     "\xEF\x80\x80\xEF\xBF\xBD"},
};

TEST(TextConvertTest, Utf8RoundTrips) {
    for (const Utf8Case& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.utf8, toUtf8(c.wide));
        EXPECT_EQ(c.wide, fromUtf8(c.utf8.c_str()));
    }
}

// Converting into a buffer that already holds text replaces that text, whatever was there.
TEST(TextConvertTest, Utf8IntoABufferReplacesItsText) {
    std::string out;
    for (const Utf8Case& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        sqliteplus::toUtf8Into(out, c.wide);
        EXPECT_EQ(c.utf8, out);
    }
    sqliteplus::toUtf8Into(out, std::wstring(L"a\0b", 3));
    EXPECT_EQ("a", out);
}

// The same for the way back: a buffer that held a longer or shorter text holds exactly the new one.
TEST(TextConvertTest, WideIntoABufferReplacesItsText) {
    std::wstring out = L"a much longer text than any of the cases";
    for (const Utf8Case& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        sqliteplus::fromUtf8Into(out, c.utf8.c_str());
        EXPECT_EQ(c.wide, out);
    }
    sqliteplus::fromUtf8Into(out, nullptr);
    EXPECT_EQ(L"", out);
}

// Appending keeps what the buffer held and adds the text's bytes after it, also when the buffer
// must grow in the middle of a long run of characters of several bytes.
TEST(TextConvertTest, Utf8AppendedAfterWhatTheBufferHolds) {
    std::string out = "<head>";
    std::string expected = out;
    for (const Utf8Case& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        sqliteplus::appendUtf8(out, c.wide);
        expected += c.utf8;
        EXPECT_EQ(expected, out);
    }
    std::wstring longText;
    std::string longUtf8;
    for (int i = 0; i < 5000; ++i) {
        longText += L"\u554f\u984c";
        longUtf8 += "\xE5\x95\x8F\xE9\xA1\x8C";
    }
    sqliteplus::appendUtf8(out, longText);
    EXPECT_EQ(expected + longUtf8, out);

    // A counted part of a text: only those characters.
    std::string part = "<";
    sqliteplus::appendUtf8(part, L"ab\u554Fcd", 3);
    sqliteplus::appendUtf8(part, L"", 0);
    EXPECT_EQ("<ab\xE5\x95\x8F", part);
}

TEST(TextConvertTest, NonBmpCharacterIsOneFourByteSequence) {
    std::wstring wide = L"\U0001F600";
    // The same character whatever the width of wchar_t.
    EXPECT_EQ(sizeof(wchar_t) == 2 ? 2u : 1u, wide.size());
    std::string utf8 = toUtf8(wide);
    ASSERT_EQ(4u, utf8.size());
    EXPECT_EQ(wide, fromUtf8(utf8.c_str()));
}

TEST(TextConvertTest, TextAfterEmbeddedNullIsDropped) {
    std::wstring wide(L"ab\0cd", 5);
    ASSERT_EQ(5u, wide.size());
    EXPECT_EQ("ab", toUtf8(wide));
    EXPECT_EQ("ab", toAnsi(wide));
    EXPECT_EQ("", toUtf8(std::wstring(L"\0x", 2)));
    EXPECT_EQ("", toAnsi(std::wstring(L"\0x", 2)));
}

TEST(TextConvertTest, FromUtf8StopsAtTheFirstNullByte) {
    const char bytes[] = "ab\0cd";
    EXPECT_EQ(L"ab", fromUtf8(bytes));
}

TEST(TextConvertTest, NullInputGivesEmptyText) {
    EXPECT_EQ(L"", fromUtf8(nullptr));
    EXPECT_EQ(L"", fromUtf8(""));
}

// A lone surrogate cannot be encoded; it becomes U+FFFD, and the text around it survives.
TEST(TextConvertTest, LoneSurrogateBecomesReplacementCharacter) {
    const std::wstring cases[] = {
        std::wstring(L"a") + static_cast<wchar_t>(0xD800) + L"b",
        std::wstring(L"a") + static_cast<wchar_t>(0xDFFF) + L"b",
    };
    for (const std::wstring& wide : cases) {
        EXPECT_EQ(std::string("a\xEF\xBF\xBD") + "b", toUtf8(wide));
    }
}

// Malformed UTF-8 read from a file must not lose the good text around it, nor produce a
// character the bytes do not spell.
TEST(TextConvertTest, MalformedUtf8BecomesReplacementCharacters) {
    struct Case {
        const char* name;
        const char* bytes;
    };
    const Case cases[] = {
        {"stray continuation byte", "a\x80z"},
        {"truncated at the end", "a\xE6\x97"},
        {"truncated before ASCII", "a\xE6\x97z"},
        {"overlong slash", "a\xC0\xAFz"},
        {"encoded surrogate", "a\xED\xA0\x80z"},
        {"beyond U+10FFFF", "a\xF4\x90\x80\x80z"},
        {"invalid byte", "a\xFFz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring wide = fromUtf8(c.bytes);
        ASSERT_FALSE(wide.empty());
        EXPECT_EQ(L'a', wide.front());
        EXPECT_NE(std::wstring::npos, wide.find(static_cast<wchar_t>(0xFFFD)));
        for (wchar_t ch : wide) {
            EXPECT_TRUE(ch == L'a' || ch == L'z' || ch == static_cast<wchar_t>(0xFFFD))
                << static_cast<long>(ch);
        }
        std::string bytes(c.bytes);
        if (bytes.back() == 'z') {
            EXPECT_EQ(L'z', wide.back());
        }
    }
}

TEST(TextConvertTest, AnsiKeepsAscii) { EXPECT_EQ("C:\\data\\pss.db", toAnsi(L"C:\\data\\pss.db")); }

#ifdef _WIN32

// Under the Japanese locale the ANSI code page is 932 (Shift_JIS); database paths handed to the
// engine are in it. On a Windows set to another code page the bytes would differ.
bool ansiIsCp932() { return GetACP() == 932; }

bool runningUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(TextConvertTest, AnsiIsShiftJisUnderJapaneseLocale) {
    if (!ansiIsCp932()) {
        // The Wine runs of this project are always Japanese: a different code page there means
        // the test environment is broken, not that the test does not apply.
        ASSERT_FALSE(runningUnderWine()) << "Wine runs with code page " << GetACP();
        GTEST_SKIP() << "ANSI code page is " << GetACP();
    }
    EXPECT_EQ(kNihongoCp932, toAnsi(L"\u65E5\u672C\u8A9E"));
    EXPECT_EQ("C:\\" + kNihongoCp932 + "\\pss.db", toAnsi(L"C:\\\u65E5\u672C\u8A9E\\pss.db"));
    // Half-width katakana is one byte in code page 932.
    EXPECT_EQ("\xB1", toAnsi(L"\uFF71"));
}

TEST(TextConvertTest, CharactersOutsideCp932BecomeTheDefaultCharacter) {
    if (!ansiIsCp932()) GTEST_SKIP() << "ANSI code page is " << GetACP();
    // Hangul has no place, and no near equivalent, in code page 932.
    EXPECT_EQ("\x93\xFA?\x96\x7B", toAnsi(L"\u65E5\uD55C\u672C"));
}

#else

// Natively the ANSI code page is the character set of the C library's locale.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) {
        const char* old = std::setlocale(LC_ALL, nullptr);
        saved_ = old ? old : "C";
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

TEST(TextConvertTest, AnsiUnderAsciiLocaleReplacesEverythingElse) {
    ScopedLocale locale("C");
    ASSERT_TRUE(locale.ok());
    EXPECT_EQ("a???b", toAnsi(L"a\u65E5\u672C\u8A9Eb"));
    EXPECT_EQ("?", toAnsi(L"\U0001F600"));
}

TEST(TextConvertTest, AnsiUnderUtf8LocaleIsUtf8) {
    ScopedLocale locale("ja_JP.UTF-8");
    if (!locale.ok()) GTEST_SKIP() << "locale ja_JP.UTF-8 is not generated (scripts/setup does it)";
    EXPECT_EQ(kNihongoUtf8, toAnsi(L"\u65E5\u672C\u8A9E"));
    EXPECT_EQ("\xF0\x9F\x98\x80", toAnsi(L"\U0001F600"));
    EXPECT_EQ("a?b", toAnsi(std::wstring(L"a") + static_cast<wchar_t>(0xD800) + L"b"));
}

#endif

}  // namespace
