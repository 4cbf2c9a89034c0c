// The byte-level rules of the file format, checked against the worked examples that were
// confirmed in files written by the genuine library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "sqlite2/file/format.h"

using namespace sqlite2;

namespace {

// Writes each byte as two lowercase hex digits, high nibble first, with single spaces between
// bytes, so the key bytes 0x80 0x00 0x03 0xe8 read "80 00 03 e8", the form the tables below use.
std::string hex(const uint8_t* p, size_t n) {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        if (i) s.push_back(' ');
        s.push_back(kHex[p[i] >> 4]);
        s.push_back(kHex[p[i] & 15]);
    }
    return s;
}

// appendSortableNumber appends to the string it is given, so starting from an empty string yields
// exactly one value's encoding, with no prefix to strip before comparing.
std::string sortable(double r) {
    std::string s;
    appendSortableNumber(s, r);
    return s;
}

}  // namespace

// Each case is checked both ways: encoding gives the listed bytes, and decoding those bytes gives
// back the rowid. Flipping the sign bit of the two's-complement value makes unsigned byte order
// follow signed order: -1 (ff ff ff ff) becomes 7f ff ff ff, just below 0 at 80 00 00 00, and
// INT32_MIN becomes all zeros.
TEST(FormatTest, RowidKeysAreBigEndianWithTheSignBitFlipped) {
    struct Case {
        int32_t rowid;
        const char* bytes;
    } cases[] = {
        {-2147483647, "00 00 00 01"},
        {-1000, "7f ff fc 18"},
        {-5, "7f ff ff fb"},
        {-1, "7f ff ff ff"},
        {0, "80 00 00 00"},
        {1, "80 00 00 01"},
        {1000, "80 00 03 e8"},
        {2147483647, "ff ff ff ff"},
        {std::numeric_limits<int32_t>::min(), "00 00 00 00"},
    };
    for (const Case& c : cases) {
        uint8_t key[4];
        encodeRowidKey(c.rowid, key);
        EXPECT_EQ(hex(key, 4), c.bytes) << c.rowid;
        EXPECT_EQ(decodeRowidKey(key), c.rowid);
    }
}

// detectByteOrder reads four bytes at kOffMagic: one arrangement means little-endian and the
// reversed arrangement means big-endian. The big-endian result then has to read 00 00 01 2b as
// 0x12b through get32 and 01 2b as 0x12b through get16.
TEST(FormatTest, ByteOrderComesFromTheMagic) {
    uint8_t page[kPageSize] = {};
    const uint8_t little[] = {0x28, 0x75, 0xe3, 0xda};
    std::memcpy(page + kOffMagic, little, 4);
    ByteOrder order;
    ASSERT_TRUE(detectByteOrder(page, &order));
    EXPECT_FALSE(order.bigEndian);

    const uint8_t big[] = {0xda, 0xe3, 0x75, 0x28};
    std::memcpy(page + kOffMagic, big, 4);
    ASSERT_TRUE(detectByteOrder(page, &order));
    EXPECT_TRUE(order.bigEndian);
    const uint8_t field[] = {0x00, 0x00, 0x01, 0x2b, 0x01, 0x2b};
    EXPECT_EQ(order.get32(field), 0x12bu);
    EXPECT_EQ(order.get16(field + 4), 0x12bu);

    // One changed magic byte is enough for detection to fail, so a page matching neither
    // arrangement is refused.
    page[kOffMagic] = 0;
    EXPECT_FALSE(detectByteOrder(page, &order));
    EXPECT_STREQ(kHeaderString, "** This file contains an SQLite 2.1 database **");
}

// The table pins the size rule. Up to 236 payload bytes, the cell is 12 bytes plus the payload
// rounded up to a multiple of 4 (5 gives 20, 236 gives 248). From 237 on the cell stays at 252,
// and the rest goes to overflow pages of 1020 bytes each: 1256 - 236 = 1020 still fits one page,
// while 102404 - 236 = 102168 needs 101.
TEST(FormatTest, CellGeometry) {
    struct Case {
        uint32_t payload, size, overflow;
    } cases[] = {
        {0, 12, 0},    {4, 16, 0},    {5, 20, 0},     {16, 28, 0},    {236, 248, 0},
        {237, 252, 1}, {303, 252, 1}, {1256, 252, 1}, {1257, 252, 2}, {102404, 252, 101},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cellSize(c.payload), c.size) << c.payload;
        EXPECT_EQ(overflowPageCount(c.payload), c.overflow) << c.payload;
    }
}

// A number here is an optional sign, digits, then optionally a dot followed by digits and an
// exponent with digits. Digits are needed on both sides of a dot, and spaces, hex and full-width
// digits are refused. The empty text is not a number.
TEST(FormatTest, LooksLikeNumber) {
    struct Case {
        const char* text;
        bool number;
    } cases[] = {
        {"10", true},   {"-0", true},   {"+5", true},   {"1.50", true},  {"1e3", true},
        {"1E+3", true}, {"2e-7", true}, {"007", true},  {"", false},     {" 5", false},
        {"5 ", false},  {".5", false},  {"5.", false},  {"0x10", false}, {"1e", false},
        {"+", false},   {"abc", false}, {"1e+", false}, {"１", false},
    };
    for (const Case& c : cases) EXPECT_EQ(looksLikeNumber(c.text), c.number) << c.text;
}

// Unlike looksLikeNumber, this takes the longest numeric prefix as atof does: leading spaces are
// skipped, trailing junk is ignored, no digits gives 0, a bare "1e" gives 1, overflow gives an
// infinity of the right sign, and underflow gives 0.
TEST(FormatTest, TextToDoubleFollowsAtof) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"12abc", 12}, {"abc", 0},    {"  7", 7},          {"-2.5", -2.5},
        {"+5", 5},     {"1e3", 1000}, {"1e", 1},           {".5", 0.5},
        {"5.", 5},     {"0x10", 0},   {"1.5e-3x", 0.0015}, {"", 0},
        {"-", 0},      {"1e-400", 0}, {"0.1", 0.1},        {"0.333333333333333", 0.333333333333333},
    };
    for (const Case& c : cases) EXPECT_EQ(textToDouble(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isinf(textToDouble("1e400")));
    EXPECT_LT(textToDouble("-1e400"), 0);
    EXPECT_TRUE(std::isinf(textToDouble("-1e400")));
    // A zero mantissa with a huge exponent must come out as 0, neither infinity nor NaN.
    EXPECT_EQ(textToDouble("0.000e999"), 0.0);
}

// v starts at -99, so a case passes only if the call really stored the value. The accepted range
// is -2147483647 to 2147483647; "-2147483648" is refused as well. "00000000001" is refused though
// its value is 1, so the length of the text matters, not only its value.
TEST(FormatTest, TextIsInt32) {
    struct Case {
        const char* text;
        bool isInt;
        int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"-17", true, -17},
        {"+5", true, 5},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483647", true, -2147483647},
        {"2147483648", false, 0},
        {"-2147483648", false, 0},
        {"00000000001", false, 0},
        {"3000000000", false, 0},
        {"1.0", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {" 1", false, 0},
        {"1e3", false, 0},
    };
    for (const Case& c : cases) {
        int32_t v = -99;
        EXPECT_EQ(textIsInt32(c.text, &v), c.isInt) << c.text;
        if (c.isInt) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Matches printf's %.15g: 15 significant digits, and exponent form when the decimal exponent is
// below -4 or at least 15. That is why 123456789012345 prints in full while 1234567890123456
// becomes 1.23456789012346e+15.
TEST(FormatTest, FormatDoubleIsPercent15g) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {7.0, "7"},
        {1.0 / 3, "0.333333333333333"},
        {1e20, "1e+20"},
        {1.5, "1.5"},
        {-2.5, "-2.5"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346e+15"},
        {0.0, "0"},
        {10.0, "10"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatDouble(c.value), c.text) << c.text;
}

// Positive values and zero encode with a leading '0', negatives with '-'. Negative zero encodes
// like zero. The last two cases and both infinities are expected to give exactly the strings
// listed, as the library's files do.
TEST(FormatTest, SortableNumberMatchesTheLibrary) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "000W"},
        {1, "0G1X"},
        {2, "0G1Y"},
        {3.5, "0G1ZW"},
        {42, "0G2Wg"},
        {63, "0G2W~"},
        {64, "0G2X"},
        {100, "0G2Xa"},
        {1e10, "0G6fK2|G"},
        {2147483647, "0G6X~~~~~"},
        {1e300, "0IdXVaF8W0TQ"},
        {std::numeric_limits<double>::infinity(), "0~~~~~~~~~~~~"},
        {-std::numeric_limits<double>::infinity(), "-01"},
        {-1, "-F~V"},
        {-3.5, "-F~SW"},
        {-100, "-F|US"},
        {-0.001, "-G1RvsoBGvM1"},
        {-1e300, "-DPUWRmtV~Yc"},
        {0.5, "0G1WW"},
        {0.1, "0G0cPcPcPcPc"},
        {0.0078125, "0G0WW"},
        {0.001, "0F~a69Dql6g"},
        {1e-10, "0FxctpVsTUzk"},
        {-0.0, "000W"},
        {0.49999999999999994, "0~~~~~~~~~~~~"},
        {31.999999999999996, "0~~~~~~~~~~~~"},
    };
    for (const Case& c : cases) EXPECT_EQ(sortable(c.value), c.text) << c.value;
    // The texts written from values via atof, as index keys are built.
    EXPECT_EQ(sortable(textToDouble("1e400")), "0~~~~~~~~~~~~");
    EXPECT_EQ(sortable(textToDouble("-0")), "000W");
}

// The list is in ascending numeric order across signs, fractions and magnitudes. Plain string
// comparison of adjacent encodings must keep that order, which is what lets index keys sort as
// bytes.
TEST(FormatTest, SortableNumbersSortNumerically) {
    const double values[] = {-1e300, -100, -3.5, -1,  -0.001, 0,  1e-10, 0.001, 0.0078125, 0.1,
                             0.5,    1,    2,    3.5, 42,     63, 64,    100,   1e10,      1e300};
    for (size_t i = 1; i < sizeof values / sizeof values[0]; i++)
        EXPECT_LT(sortable(values[i - 1]), sortable(values[i])) << values[i - 1] << " < " << values[i];
}

// NULL becomes "a" whatever the column, and text becomes "c" plus the text. A numeric column
// holding number-looking text becomes "b" plus its sortable encoding, so "1.0" gives b0G1X, the
// same encoding as 1. Every field ends in a NUL, and "" stays text because looksLikeNumber rejects
// it.
TEST(FormatTest, IndexFields) {
    struct Case {
        const char* value;
        bool numeric;
        std::string field;
    } cases[] = {
        {nullptr, true, std::string("a\0", 2)},   {nullptr, false, std::string("a\0", 2)},
        {"abc", false, std::string("cabc\0", 5)}, {"10", false, std::string("c10\0", 4)},
        {"10", true, std::string("b0G1g\0", 6)},  {"abc", true, std::string("cabc\0", 5)},
        {"", true, std::string("c\0", 2)},        {"1.0", true, std::string("b0G1X\0", 6)},
    };
    for (const Case& c : cases) {
        std::string key;
        appendIndexField(key, c.value, c.numeric);
        EXPECT_EQ(key, c.field) << (c.value ? c.value : "NULL");
    }
    // The reference's own example for a numeric column holding '10'.
    std::string key;
    // The same bytes as the "10" numeric case, spelled in hex.
    appendIndexField(key, "10", true);
    EXPECT_EQ(key, std::string("\x62\x30\x47\x31\x67\x00", 6));
}

// A record opens with nField + 1 one-byte offsets. The first equals the size of the offset area (4
// = 3 + 1) and the last equals the record size (12). Field i spans offsets i to i+1, so 06..0c is
// "hello" plus its NUL, and the equal pair 0c 0c is NULL. size excludes the terminator.
TEST(FormatTest, DecodesTheWorkedRecords) {
    const uint8_t row1[] = {0x04, 0x06, 0x0c, 0x0c, '1', 0, 'h', 'e', 'l', 'l', 'o', 0};
    std::vector<FieldView> f;
    ASSERT_TRUE(decodeRecord(row1, sizeof row1, 3, &f));
    ASSERT_EQ(f.size(), 3u);
    EXPECT_STREQ(f[0].text, "1");
    EXPECT_STREQ(f[1].text, "hello");
    EXPECT_EQ(f[1].size, 5u);
    EXPECT_EQ(f[2].text, nullptr);

    const uint8_t row2[] = {0x04, 0x07, 0x08, 0x0c, '4', '2', 0, 0, '3', '.', '5', 0};
    // Here offsets 07..08 hold a lone NUL, which decodes as the empty string, not NULL.
    ASSERT_TRUE(decodeRecord(row2, sizeof row2, 3, &f));
    EXPECT_STREQ(f[0].text, "42");
    ASSERT_NE(f[1].text, nullptr);
    EXPECT_STREQ(f[1].text, "");
    EXPECT_STREQ(f[2].text, "3.5");

    // A record with no bytes decodes as all NULLs for any field count.
    ASSERT_TRUE(decodeRecord(nullptr, 0, 4, &f));
    ASSERT_EQ(f.size(), 4u);
    for (const FieldView& v : f) EXPECT_EQ(v.text, nullptr);
}

TEST(FormatTest, RejectsMalformedRecords) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int nField;
    } cases[] = {
        {"first offset wrong", {0x05, 0x06, 0x0c, 0x0c, '1', 0, 'h', 'e', 'l', 'l', 'o', 0}, 3},
        {"last offset not the size", {0x04, 0x06, 0x0c, 0x0b, '1', 0, 'h', 'e', 'l', 'l', 'o', 0}, 3},
        {"offsets decrease", {0x04, 0x08, 0x06, 0x0c, '1', 0, 'h', 'e', 'l', 'l', 'o', 0}, 3},
        {"field without NUL", {0x04, 0x06, 0x0c, 0x0c, '1', 'x', 'h', 'e', 'l', 'l', 'o', 0}, 3},
        {"NUL inside field", {0x04, 0x06, 0x0c, 0x0c, '1', 0, 'h', 0, 'l', 'l', 'o', 0}, 3},
        {"more fields than bytes", {0x02, 0x02}, 3},
        {"wrong field count", {0x04, 0x06, 0x0c, 0x0c, '1', 0, 'h', 'e', 'l', 'l', 'o', 0}, 2},
    };
    for (const Case& c : cases) {
        std::vector<FieldView> f;
        EXPECT_FALSE(decodeRecord(c.bytes.data(), uint32_t(c.bytes.size()), c.nField, &f)) << c.what;
    }
}

// A long text is searched for a hidden NUL eight bytes at a time: a NUL at any place is found,
// and bytes that only look like one to such a search (0x80, 0x01, 0xFF) are not taken for it.
TEST(FormatTest, NulAnywhereInALongFieldIsFound) {
    // Builds a one-field record with one-byte offsets: 2 for the start of the text, then the total
    // size.
    auto oneField = [](const std::string& text) {
        std::vector<uint8_t> bytes = {0x02, uint8_t(2 + text.size() + 1)};
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return bytes;
    };
    std::string text;
    // The bytes cycle 0x80, 0x01, 0xFF, so every 8-byte group holds the bytes a word-wise zero
    // search could mistake for a NUL, yet none is zero.
    for (int i = 0; i < 40; i++) text += char(i % 3 == 0 ? 0x80 : i % 3 == 1 ? 0x01 : 0xFF);
    std::vector<FieldView> f;
    std::vector<uint8_t> clean = oneField(text);
    ASSERT_TRUE(decodeRecord(clean.data(), uint32_t(clean.size()), 1, &f));
    EXPECT_EQ(std::string(f[0].text, f[0].size), text);
    // Positions cover the first byte, both ends of the first 8-byte group, the end of the second,
    // a middle one and the last byte.
    for (size_t at : {size_t(0), size_t(7), size_t(8), size_t(15), size_t(33), size_t(39)}) {
        std::string hidden = text;
        hidden[at] = 0;
        std::vector<uint8_t> bytes = oneField(hidden);
        f.clear();
        EXPECT_FALSE(decodeRecord(bytes.data(), uint32_t(bytes.size()), 1, &f)) << "NUL at " << at;
    }
}

TEST(FormatTest, RecordRoundTripAcrossOffsetWidths) {
    // Sizes around the points where the writer moves to 2- and 3-byte offsets.
    const size_t lengths[] = {0, 1, 240, 245, 246, 247, 250, 65000, 65520, 65523, 65524, 65530, 102400};
    for (size_t len : lengths) {
        std::vector<std::optional<std::string>> fields = {std::string("x"), std::nullopt,
                                                          std::string(len, 'y'), std::string()};
        std::string record = encodeRecord(fields);
        uint64_t textBytes = 2 + len + 1 + 1;
        // textBytes counts "x" and its NUL, the text and its NUL, and the NUL of the empty string;
        // the NULL field takes no bytes. Four fields need five offsets. For len 246, textBytes is
        // 250 and 255 < 256, so the width is 1. For len 247, 256 forces a width of 2.
        uint32_t width = textBytes + 5 < 256 ? 1 : textBytes + 10 < 65536 ? 2 : 3;
        EXPECT_EQ(record.size(), textBytes + 5 * width) << len;
        std::vector<FieldView> f;
        ASSERT_TRUE(
            decodeRecord(reinterpret_cast<const uint8_t*>(record.data()), uint32_t(record.size()), 4, &f))
            << len;
        EXPECT_STREQ(f[0].text, "x");
        EXPECT_EQ(f[1].text, nullptr);
        EXPECT_EQ(f[2].size, len);
        // Reading to the terminator confirms the NUL sits right after the len bytes.
        EXPECT_EQ(std::string(f[2].text), std::string(len, 'y'));
        EXPECT_STREQ(f[3].text, "");
    }
    // The worked example's second row, written as the library writes it.
    std::string row2 = encodeRecord({std::string("42"), std::string(), std::string("3.5")});
    EXPECT_EQ(row2, std::string("\x04\x07\x08\x0c"
                                "42\0\0"
                                "3.5\0",
                                12));
}
