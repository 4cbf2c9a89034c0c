/*
 * Tests AppSettings, whose option table is one bool item and ten int history items. Each item
 * holds its key, its current value, its default value and a pointer back to the AppSettings that
 * stores it. Each fixture test points a fresh AppSettings at option.ini in a temporary folder
 * under the section Exporter. It then drives loadAll, saveAll or a single item's load and save,
 * and compares values or the file's lines with what is expected. A missing file loads as defaults
 * and is not created by loading, and saving keeps other sections. A last test checks
 * pathBesideExecutable against the running module's folder.
 */
#include "settings/AppSettings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "SettingsTestSupport.h"

using namespace settingstest;

namespace {

// Expected INI key names in the order AppSettings lists its items: index 0 is the bool option and
// index i+1 is history slot i, so kKeys[5] is slot 4.
const char* const kKeys[] = {
    "include-nonreply-questions-to-lowrate-count",
    "clipboard-copytime-history0",
    "clipboard-copytime-history1",
    "clipboard-copytime-history2",
    "clipboard-copytime-history3",
    "clipboard-copytime-history4",
    "clipboard-copytime-history5",
    "clipboard-copytime-history6",
    "clipboard-copytime-history7",
    "clipboard-copytime-history8",
    "clipboard-copytime-history9",
};

// The file's non-empty lines, in the order they are stored.
std::vector<std::string> lines(const std::string& bytes) {
    std::vector<std::string> result;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        // getline splits on '\n' only, so the '\r' of each CRLF line end is stripped here;
        // otherwise no line would equal a plain expected string.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Empty lines are dropped, so the comparisons count only section headers and key lines.
        if (!line.empty()) result.push_back(line);
    }
    return result;
}

// The tests assume option.ini is absent at the start of each test unless the test writes it
// itself.
class AppSettingsTest : public ::testing::Test {
protected:
    std::string iniFile() const { return dir.file("option.ini"); }
    // path and iniSection must be set before any load or save; a default-constructed AppSettings
    // has both empty, as the first test checks.
    void point(AppSettings& settings) const {
        settings.path = widePath(iniFile());
        settings.iniSection = L"Exporter";
    }
    // One run of the program as far as the options go: load everything, then save everything.
    void cycle() {
        AppSettings settings;
        point(settings);
        settings.loadAll();
        settings.saveAll();
    }

    testsupport::TempDir dir;
};

// Checks the state right after construction, before any load: each default is already in value,
// and every item's store points at the owning object.
TEST_F(AppSettingsTest, ConstructionHoldsTheTableInOrder) {
    AppSettings settings;
    EXPECT_TRUE(settings.path.empty());
    EXPECT_TRUE(settings.iniSection.empty());
    EXPECT_STREQ(L"include-nonreply-questions-to-lowrate-count",
                 settings.includeNonreplyQuestionsToLowrateCount.key);
    EXPECT_TRUE(settings.includeNonreplyQuestionsToLowrateCount.value);
    EXPECT_TRUE(settings.includeNonreplyQuestionsToLowrateCount.defaultValue);
    EXPECT_EQ(&settings, settings.includeNonreplyQuestionsToLowrateCount.store);
    for (int i = 0; i < AppSettings::kHistoryCount; ++i) {
        const IntSettingItem& item = settings.clipboardCopytimeHistory[i];
        // History keys are expected to carry their slot index as decimal text, from history0
        // upward.
        EXPECT_EQ(L"clipboard-copytime-history" + std::to_wstring(i), item.key);
        EXPECT_EQ(-1, item.value);
        EXPECT_EQ(-1, item.defaultValue);
        EXPECT_EQ(&settings, item.store);
    }
}

// Eleven key lines are the bool option plus ten history slots: the bool default true is saved as 1
// and each slot default as -1.
TEST_F(AppSettingsTest, FreshFileHoldsElevenKeysInTableOrder) {
    cycle();
    std::vector<std::string> expected = {"[Exporter]", std::string(kKeys[0]) + "=1"};
    for (int i = 1; i < 11; ++i) expected.push_back(std::string(kKeys[i]) + "=-1");
    EXPECT_EQ(expected, lines(testsupport::readFile(iniFile())));
}

TEST_F(AppSettingsTest, MissingFileLoadsDefaults) {
    AppSettings settings;
    point(settings);
    // Non-default values are set first, so the test can tell that loadAll replaced them with
    // defaults rather than leaving them as they were.
    settings.includeNonreplyQuestionsToLowrateCount.value = false;
    settings.clipboardCopytimeHistory[3].value = 8;
    settings.loadAll();
    EXPECT_TRUE(settings.includeNonreplyQuestionsToLowrateCount.value);
    EXPECT_EQ(-1, settings.clipboardCopytimeHistory[3].value);
    EXPECT_TRUE(testsupport::readFile(iniFile()).empty());  // loading writes nothing
}

// What each stored text loads as, and how it is saved back.
TEST_F(AppSettingsTest, StoredValuesLoadAndSurviveACycle) {
    // Each case pairs one stored text for the bool key and one for history slot 4 with the value
    // each loads as and the text saveAll writes back.
    struct Case {
        const char* boolText;  // nullptr: key absent
        bool boolValue;
        const char* boolSaved;
        const char* intText;
        int intValue;
        const char* intSaved;
    };
    // Any non-zero number loads the bool as true and saves as 1 ('5', '-3'); the word default and
    // the text -2147483647 load the slot as -1; '12abc' keeps its leading digits as 12; an empty
    // text loads 0 for both.
    const Case cases[] = {
        {"5", true, "1", "1234", 1234, "1234"},
        {"0", false, "0", "0", 0, "0"},
        {"-3", true, "1", "-7", -7, "-7"},
        {"default", true, "1", "default", -1, "-1"},
        {"-2147483647", true, "1", "-2147483647", -1, "-1"},
        {"", false, "0", "", 0, "0"},
        {"x1", false, "0", "12abc", 12, "12"},
        {nullptr, true, "1", nullptr, -1, "-1"},
    };
    for (const Case& c : cases) {
        std::string text = "[Exporter]\r\n";
        if (c.boolText) text += std::string(kKeys[0]) + "=" + c.boolText + "\r\n";
        // The slot-4 key is kKeys[5], since kKeys[0] is the bool option.
        if (c.intText) text += std::string(kKeys[5]) + "=" + c.intText + "\r\n";
        ASSERT_TRUE(testsupport::writeFile(iniFile(), text));

        AppSettings settings;
        point(settings);
        settings.loadAll();
        const std::string label =
            std::string(c.boolText ? c.boolText : "(absent)") + " / " + (c.intText ? c.intText : "(absent)");
        EXPECT_EQ(c.boolValue, settings.includeNonreplyQuestionsToLowrateCount.value) << label;
        EXPECT_EQ(c.intValue, settings.clipboardCopytimeHistory[4].value) << label;
        // Slot 0 is never in the file, so it must keep its default -1 in every case.
        EXPECT_EQ(-1, settings.clipboardCopytimeHistory[0].value) << label;
        settings.saveAll();

        std::vector<std::string> saved = lines(testsupport::readFile(iniFile()));
        // 12 lines are the section header and all eleven keys: saveAll writes every item,
        // including those absent from the file.
        ASSERT_EQ(12u, saved.size()) << label;
        // saved[1] is the line right after [Exporter], so the bool line must come first; the
        // slot-4 line is only searched for anywhere.
        EXPECT_EQ(std::string(kKeys[0]) + "=" + c.boolSaved, saved[1]) << label;
        bool found = false;
        for (const std::string& line : saved)
            found = found || line == std::string(kKeys[5]) + "=" + c.intSaved;
        EXPECT_TRUE(found) << label;

        // A second run reads back exactly what the first one saved.
        AppSettings again;
        point(again);
        again.loadAll();
        EXPECT_EQ(c.boolValue, again.includeNonreplyQuestionsToLowrateCount.value) << label;
        EXPECT_EQ(c.intValue, again.clipboardCopytimeHistory[4].value) << label;
        // Deleting the file makes the next case start from only its own keys.
        DeleteFileW(widePath(iniFile()).c_str());
    }
}

// Two cycles over a file that already holds another section: the second cycle must rewrite the
// same eleven keys rather than add copies, giving 2 + 1 + 11 = 14 lines with [Mine] still first.
TEST_F(AppSettingsTest, SavingLeavesOtherSectionsAlone) {
    ASSERT_TRUE(testsupport::writeFile(iniFile(), "[Mine]\r\nkeep=me\r\n"));
    cycle();
    cycle();
    std::vector<std::string> saved = lines(testsupport::readFile(iniFile()));
    ASSERT_EQ(14u, saved.size());
    EXPECT_EQ("[Mine]", saved[0]);
    EXPECT_EQ("keep=me", saved[1]);
    EXPECT_EQ("[Exporter]", saved[2]);
    EXPECT_EQ(std::string(kKeys[10]) + "=-1", saved[13]);
}

// A single item's save returns what its store reports; a path into a folder that does not exist
// makes both saves return false.
TEST_F(AppSettingsTest, SaveReportsTheStoresResult) {
    AppSettings settings;
    point(settings);
    EXPECT_TRUE(settings.includeNonreplyQuestionsToLowrateCount.save());
    EXPECT_TRUE(settings.clipboardCopytimeHistory[9].save());
    settings.path = widePath(dir.file("missing-folder\\option.ini"));
    EXPECT_FALSE(settings.includeNonreplyQuestionsToLowrateCount.save());
    EXPECT_FALSE(settings.clipboardCopytimeHistory[9].save());
    EXPECT_TRUE(settings.includeNonreplyQuestionsToLowrateCount.load());  // loading never fails
}

std::wstring modulePath() {
    // GetModuleFileNameW returns the count copied and returns the buffer size when the name was
    // cut, so both that and 0 on failure become an empty string.
    std::wstring module(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, &module[0], static_cast<DWORD>(module.size()));
    module.resize(n < module.size() ? n : 0);
    return module;
}

TEST(PathBesideExecutable, IsTheModulesFolderJoinedWithTheName) {
    const std::wstring module = modulePath();
    ASSERT_FALSE(module.empty());
    // Adding 1 to the last separator's index keeps the separator, so a module at C:\t\run.exe
    // gives C:\t\; with no separator npos+1 is 0 and the folder is empty.
    const std::wstring folder = module.substr(0, module.find_last_of(L"\\/") + 1);
    ASSERT_FALSE(folder.empty());

    std::wstring path = pathBesideExecutable(L"option.ini");
    EXPECT_EQ(folder + L"option.ini", path);
    // The character right before the name must be a backslash, whatever separator the module path
    // used.
    EXPECT_EQ(L'\\', path[folder.size() - 1]);
}

}  // namespace
