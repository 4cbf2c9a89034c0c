#include "settings/RegistryKey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SettingsTestSupport.h"

using namespace settingstest;

namespace {

class RegistryKeyTest : public ::testing::Test {
protected:
    void SetUp() override { product = uniqueProduct(); }
    void TearDown() override { deleteProductKey(product); }

    // Writes a value below the test's key the way the owning program would.
    void setValue(const std::wstring& section, const wchar_t* name, DWORD type, const void* data,
                  DWORD bytes) {
        HKEY key = nullptr;
        std::wstring path = productKeyPath(product) + L"\\" + section;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes));
        RegCloseKey(key);
    }
    // A string value stored with its terminating null, as the platform's own tools store it.
    void setString(const std::wstring& section, const wchar_t* name, const std::wstring& text) {
        setValue(section, name, REG_SZ, text.c_str(),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }

    std::wstring product;
};

TEST_F(RegistryKeyTest, ReadsStringValuesOfSubKeys) {
    setString(L"config", L"database-path", L"C:\\ユーザー\\学習\\pss.db");
    setString(L"config", L"last-section", L"");
    setString(L"a\\b", L"deep", L"nested");
    setValue(L"config", L"expandable", REG_EXPAND_SZ, L"%TEMP%\\x", sizeof(L"%TEMP%\\x"));

    RegistryKey key;
    key.open(kCompany, product.c_str());
    ASSERT_NE(nullptr, key.getHandle());

    struct Case {
        const wchar_t* section;
        const wchar_t* name;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"config", L"database-path", L"C:\\ユーザー\\学習\\pss.db"},
        {L"config", L"last-section", L""},
        {L"a\\b", L"deep", L"nested"},
        {L"config", L"expandable", L"%TEMP%\\x"},  // read as stored, not expanded
    };
    for (const Case& c : cases) {
        std::wstring out = L"stale";
        EXPECT_TRUE(key.readString(c.section, c.name, L"fallback", out)) << c.name;
        EXPECT_EQ(c.expected, out) << c.name;
        EXPECT_EQ(c.expected, key.getString(c.section, c.name, L"fallback")) << c.name;
    }
}

TEST_F(RegistryKeyTest, MissingOrUnsuitableValuesGiveTheDefault) {
    setString(L"config", L"present", L"here");
    const DWORD number = 0x00410041;  // would read as "AA" if taken for text
    setValue(L"config", L"number", REG_DWORD, &number, sizeof(number));
    const BYTE binary[] = {'x', 0, 'y', 0};
    setValue(L"config", L"binary", REG_BINARY, binary, sizeof(binary));
    const wchar_t multi[] = L"one\0two\0";
    setValue(L"config", L"multi", REG_MULTI_SZ, multi, sizeof(multi));

    RegistryKey key;
    key.open(kCompany, product.c_str());

    struct Case {
        const wchar_t* section;
        const wchar_t* name;
    };
    const Case cases[] = {
        {L"config", L"absent"},                                   // missing value
        {L"nosuch", L"present"},                                  // missing sub-key
        {L"config\\deeper", L"present"}, {L"config", L"number"},  // not a string
        {L"config", L"binary"},          {L"config", L"multi"},
    };
    for (const Case& c : cases) {
        std::wstring out = L"stale";
        EXPECT_FALSE(key.readString(c.section, c.name, L"fallback", out)) << c.section << L" " << c.name;
        EXPECT_EQ(L"fallback", out) << c.name;
        EXPECT_EQ(L"fallback", key.getString(c.section, c.name, L"fallback")) << c.name;
        EXPECT_EQ(L"", key.getString(c.section, c.name, L"")) << c.name;
    }
}

TEST_F(RegistryKeyTest, ValuesBeyondTheByteBudgetGiveTheDefault) {
    const std::wstring fits(511, L'あ');  // 511 characters and the null: exactly 1024 bytes
    const std::wstring tooLong(512, L'い');
    setString(L"config", L"fits", fits);
    setString(L"config", L"too-long", tooLong);
    setString(L"config", L"much-too-long", std::wstring(5000, L'x'));

    RegistryKey key;
    key.open(kCompany, product.c_str());
    std::wstring out;
    EXPECT_TRUE(key.readString(L"config", L"fits", L"d", out));
    EXPECT_EQ(fits, out);
    EXPECT_FALSE(key.readString(L"config", L"too-long", L"d", out));
    EXPECT_EQ(L"d", out);
    EXPECT_FALSE(key.readString(L"config", L"much-too-long", L"d", out));
    EXPECT_EQ(L"d", out);
}

// A value written without its terminating null must end where its data ends, not run on into
// whatever follows in memory.
TEST_F(RegistryKeyTest, ValuesStoredWithoutTerminatorEndWithTheirData) {
    const std::wstring shortText = L"abc";
    const std::wstring longest(511, L'y');
    const std::wstring fullBudget(512, L'z');  // 1024 bytes, no room left for a null
    setValue(L"config", L"short", REG_SZ, shortText.data(), 3 * sizeof(wchar_t));
    setValue(L"config", L"longest", REG_SZ, longest.data(), 511 * sizeof(wchar_t));
    setValue(L"config", L"full", REG_SZ, fullBudget.data(), 512 * sizeof(wchar_t));
    const char odd[] = {'a', 0, 'b'};  // an odd byte count: the half character is dropped
    setValue(L"config", L"odd", REG_SZ, odd, sizeof(odd));

    RegistryKey key;
    key.open(kCompany, product.c_str());
    EXPECT_EQ(shortText, key.getString(L"config", L"short", L"d"));
    EXPECT_EQ(longest, key.getString(L"config", L"longest", L"d"));
    EXPECT_EQ(L"a", key.getString(L"config", L"odd", L"d"));
    // Whether the platform still wants room for a null here differs (Wine does, Windows does
    // not); either way the text is the data or the default, never more.
    std::wstring full = key.getString(L"config", L"full", L"d");
    EXPECT_TRUE(full == fullBudget || full == L"d") << full.size();
}

TEST_F(RegistryKeyTest, OpenCreatesAMissingKeyEmpty) {
    ASSERT_FALSE(keyExists(productKeyPath(product)));
    {
        RegistryKey key;
        key.open(kCompany, product.c_str());
        ASSERT_NE(nullptr, key.getHandle());
        EXPECT_EQ(L"", key.getString(L"config", L"database-path", L""));
        EXPECT_EQ(L"d", key.getString(L"config", L"last-section", L"d"));
    }
    // The key outlives the object, and reading left nothing in it.
    HKEY created = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_CURRENT_USER, productKeyPath(product).c_str(), 0, KEY_READ, &created));
    DWORD subKeys = 99, values = 99;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(created, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                              &values, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(created);
    EXPECT_EQ(0u, subKeys);
    EXPECT_EQ(0u, values);
}

TEST_F(RegistryKeyTest, KeyWithoutHandleReadsDefaults) {
    setString(L"config", L"database-path", L"C:\\pss.db");
    RegistryKey never;  // not opened
    std::wstring out = L"stale";
    EXPECT_FALSE(never.readString(L"config", L"database-path", L"d", out));
    EXPECT_EQ(L"d", out);

    // Key names are limited to 255 characters: this open fails and leaves no handle.
    const std::wstring overlong = product + std::wstring(300, L'x');
    RegistryKey failed;
    failed.open(kCompany, overlong.c_str());
    EXPECT_EQ(nullptr, failed.getHandle());
    EXPECT_EQ(L"d", failed.getString(L"config", L"database-path", L"d"));
    deleteProductKey(overlong);
}

TEST_F(RegistryKeyTest, ReopeningSwitchesToTheNewKey) {
    setString(L"config", L"v", L"first");
    const std::wstring other = uniqueProduct();
    RegistryKey key;
    key.open(kCompany, other.c_str());
    EXPECT_EQ(L"d", key.getString(L"config", L"v", L"d"));
    key.open(kCompany, product.c_str());
    EXPECT_EQ(L"first", key.getString(L"config", L"v", L"d"));
    deleteProductKey(other);
}

}  // namespace
