// Wide printf-style formatting with %d, %s and %%, the same on Windows and elsewhere.
#include "platform/WideFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <string>

using platform::formatWide;
using platform::vformatWide;

namespace {

struct Case {
    const char* name;
    std::wstring actual;
    std::wstring expected;
};

TEST(WideFormatTest, Conversions) {
    const wchar_t* nullText = nullptr;
    const Case cases[] = {
        {"plain text", formatWide(L"no conversions"), L"no conversions"},
        {"zero", formatWide(L"%d", 0), L"0"},
        {"negative", formatWide(L"%d", -42), L"-42"},
        {"largest", formatWide(L"%d", INT_MAX), L"2147483647"},
        {"smallest", formatWide(L"%d", INT_MIN), L"-2147483648"},
        {"wide string", formatWide(L"[%s]", L"\u554F\u984C\u96C6"), L"[\u554F\u984C\u96C6]"},
        {"null string", formatWide(L"[%s]", nullText), L"[]"},
        {"percent", formatWide(L"100%%"), L"100%"},
        {"several", formatWide(L"SELECT * FROM folder WHERE parent=%d AND name='%s' -- %d%%", 7, L"x", -1),
         L"SELECT * FROM folder WHERE parent=7 AND name='x' -- -1%"},
        // Anything else is copied as it stands and consumes no argument.
        {"unknown conversion", formatWide(L"%x %d", 5), L"%x 5"},
        {"trailing percent", formatWide(L"50%"), L"50%"},
        // A %s argument is inserted unchanged, never interpreted again.
        {"argument with conversions", formatWide(L"%s", L"%d %s"), L"%d %s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, c.actual);
    }
}

TEST(WideFormatTest, NullFormatGivesEmptyText) { EXPECT_EQ(L"", formatWide(nullptr)); }

// The result is not cut at any fixed size; callers with a capacity check the length themselves.
TEST(WideFormatTest, LongResultIsComplete) {
    std::wstring longText(20000, L'\u3042');
    std::wstring out = formatWide(L"<%s>", longText.c_str());
    ASSERT_EQ(20002u, out.size());
    EXPECT_EQ(L'<', out.front());
    EXPECT_EQ(L'>', out.back());
}

std::wstring viaVaList(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring out = vformatWide(format, args);
    va_end(args);
    return out;
}

void intoBuffer(std::wstring& out, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    platform::vformatWideInto(out, format, args);
    va_end(args);
}

TEST(WideFormatTest, VaListFormLikeVariadicForm) {
    EXPECT_EQ(L"7:\u65E5", viaVaList(L"%d:%s", 7, L"\u65E5"));
}

// Formatting into a buffer that already holds text replaces that text.
TEST(WideFormatTest, IntoABufferReplacesItsText) {
    std::wstring out(300, L'x');
    intoBuffer(out, L"<qid>%d</qid>\n", 12);
    EXPECT_EQ(L"<qid>12</qid>\n", out);
    intoBuffer(out, nullptr);
    EXPECT_EQ(L"", out);
    intoBuffer(out, L"%s%%", L"\u554F");
    EXPECT_EQ(L"\u554F%", out);
}

}  // namespace
