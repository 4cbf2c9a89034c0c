#include "settings/IniFile.h"

#include <gtest/gtest.h>

#include <string>

#include "SettingsTestSupport.h"

using namespace settingstest;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ini.path = widePath(dir.file("test.ini"));
        ini.iniSection = L"Exporter";
    }
    void writeIni(const std::string& text) {
        ASSERT_TRUE(testsupport::writeFile(dir.file("test.ini"), text));
    }

    testsupport::TempDir dir;
    IniFile ini;
};

TEST_F(IniFileTest, ReadIntParsesValuesAndHonoursTheDefault) {
    writeIni(
        "[Other]\r\nelsewhere=7\r\n"
        "[Exporter]\r\n"
        "word=default\r\n"
        "empty=\r\n"
        "suffix=12abc\r\n"
        "negative=-42\r\n"
        "plus=+17\r\n"
        "marker=-2147483647\r\n"
        "minimum=-2147483648\r\n"
        "wraps=99999999999\r\n"
        "letters=abc\r\n"
        "Default=DEFAULT\r\n");
    struct Case {
        const wchar_t* name;
        int expected;
    };
    const Case cases[] = {
        {L"missing", 555},    // absent key: the caller's default
        {L"elsewhere", 555},  // present only in another section
        {L"word", 555},       // the word default asks for the default
        {L"empty", 0},        // no digits read 0
        {L"suffix", 12},      // digits up to the first other character
        {L"negative", -42},
        {L"plus", 17},
        {L"marker", -2147483647},  // just a number to the store
        {L"minimum", -2147483647 - 1},
        {L"wraps", 1215752191},  // overflow wraps modulo 2^32, as everywhere in the system
        {L"letters", 0},
        {L"default", 0},  // key names match case-insensitively; the value is not the word
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, ini.readInt(c.name, 555)) << c.name;
}

TEST_F(IniFileTest, ReadTextReturnsTheValueOrTheDefault) {
    writeIni("[Exporter]\r\nname=value with spaces\r\nempty=\r\njapanese=\x93\xfa\x96\x7b\x8c\xea\r\n");
    EXPECT_EQ(L"value with spaces", ini.readText(L"name", L"d"));
    EXPECT_EQ(L"", ini.readText(L"empty", L"d"));
    EXPECT_EQ(L"d", ini.readText(L"missing", L"d"));
    // The file is in the ANSI code page; the tests run under code page 932.
    if (GetACP() == 932) {
        EXPECT_EQ(L"日本語", ini.readText(L"japanese", L"d"));
    }
}

TEST_F(IniFileTest, LongValuesArriveCutToTheBuffer) {
    writeIni("[Exporter]\r\nlong=" + std::string(3000, '7') + "\r\n");
    std::wstring text = ini.readText(L"long", L"d");
    EXPECT_LE(text.size(), IniFile::kTextBufferChars - 1);
    EXPECT_GE(text.size(), 1000u);
    EXPECT_EQ(std::wstring(text.size(), L'7'), text);
}

TEST_F(IniFileTest, MissingFileReadsDefaults) {
    EXPECT_EQ(L"d", ini.readText(L"name", L"d"));
    EXPECT_EQ(-9, ini.readInt(L"name", -9));
}

TEST_F(IniFileTest, WriteIntCreatesTheFileAndReadsBack) {
    EXPECT_TRUE(ini.writeInt(L"minus-one", -1));
    EXPECT_TRUE(ini.writeInt(L"big", 2147483647));
    EXPECT_TRUE(ini.writeInt(L"small", -2147483647 - 1));
    EXPECT_EQ(L"-1", ini.readText(L"minus-one", L"d"));
    EXPECT_EQ(-1, ini.readInt(L"minus-one", 5));
    EXPECT_EQ(2147483647, ini.readInt(L"big", 5));
    EXPECT_EQ(-2147483647 - 1, ini.readInt(L"small", 5));

    std::string bytes = testsupport::readFile(dir.file("test.ini"));
    EXPECT_NE(std::string::npos, bytes.find("[Exporter]")) << bytes;
    EXPECT_NE(std::string::npos, bytes.find("minus-one=-1")) << bytes;
}

TEST_F(IniFileTest, WriteIntReplacesOnlyItsOwnKey) {
    writeIni("[Other]\r\nkey=1\r\n[Exporter]\r\nkey=2\r\nneighbour=3\r\n");
    EXPECT_TRUE(ini.writeInt(L"key", 20));
    EXPECT_EQ(20, ini.readInt(L"key", 0));
    EXPECT_EQ(3, ini.readInt(L"neighbour", 0));
    ini.iniSection = L"Other";
    EXPECT_EQ(1, ini.readInt(L"key", 0));
}

TEST_F(IniFileTest, UnwritableOrUnsetPathReportsFailure) {
    ini.path = widePath(dir.file("no-such-folder\\test.ini"));
    EXPECT_FALSE(ini.writeInt(L"key", 1));
    EXPECT_EQ(4, ini.readInt(L"key", 4));

    // Without a path nothing is read or written (the platform would use a file of its own).
    IniFile unset;
    unset.iniSection = L"Exporter";
    EXPECT_FALSE(unset.writeInt(L"key", 1));
    EXPECT_EQ(4, unset.readInt(L"key", 4));
    EXPECT_EQ(L"d", unset.readText(L"key", L"d"));
}

}  // namespace
