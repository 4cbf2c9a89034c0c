// The shared decimal reader must read database columns and INI values identically everywhere,
// including the text that atoi leaves undefined (overflow).
#include "platform/ParseInt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using platform::parseDecimalInt;

namespace {

struct Case {
    const char* text;
    int32_t value;
};

const Case kCases[] = {
    {"", 0},
    {"0", 0},
    {"42", 42},
    {"+7", 7},
    {"-7", -7},
    {"007", 7},
    {" \t\n\v\f\r12", 12},  // every ASCII white-space character is skipped
    {"12abc", 12},          // digits up to the first non-digit
    {"3 4", 3},
    {"abc", 0},
    {"-", 0},
    {"- 5", 0},  // no white space after the sign
    {"--5", 0},  // one sign only
    {"+-5", 0},
    {"0x1F", 0},
    {"1.9", 1},
    {"2147483647", INT32_MAX},
    {"-2147483648", INT32_MIN},
    {"2147483648", INT32_MIN},  // wraps modulo 2^32
    {"4294967295", -1},
    {"4294967296", 0},
    {"99999999999", 1215752191},
    {"-99999999999", -1215752191},
};

TEST(ParseIntTest, NarrowText) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value, parseDecimalInt(c.text));
    }
}

TEST(ParseIntTest, WideTextReadsTheSame) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        std::wstring wide(c.text, c.text + std::char_traits<char>::length(c.text));
        EXPECT_EQ(c.value, parseDecimalInt(wide.c_str()));
    }
}

TEST(ParseIntTest, NullReadsZero) {
    EXPECT_EQ(0, parseDecimalInt(static_cast<const char*>(nullptr)));
    EXPECT_EQ(0, parseDecimalInt(static_cast<const wchar_t*>(nullptr)));
}

// Only ASCII digits and white space count: full-width digits and the ideographic space, common
// in Japanese text, read as "no number".
TEST(ParseIntTest, WideNonAsciiDigitsAndSpacesAreNotNumbers) {
    EXPECT_EQ(0, parseDecimalInt(L"\uFF11\uFF12"));
    EXPECT_EQ(0, parseDecimalInt(L"\u30005"));
    EXPECT_EQ(5, parseDecimalInt(L"5\uFF10"));
}

}  // namespace
