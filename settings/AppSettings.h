// The system's own options: eleven items in section "Exporter" of "option.ini" beside the
// executable, loaded once before the main dialog runs and saved once after it closes.
#pragma once

#include <string>

#include "settings/IniFile.h"

class AppSettings;

class SettingItem {
public:
    virtual bool load() = 0;
    virtual bool save() = 0;

protected:
    ~SettingItem() = default;
};

// Marks a value that is not in the file: a missing key, the word "default", or this number.
constexpr int kSettingNotInFile = -2147483647;

class BoolSettingItem final : public SettingItem {
public:
    BoolSettingItem(AppSettings* store, const wchar_t* key, bool defaultValue)
        : value(defaultValue), defaultValue(defaultValue), key(key), store(store) {}
    bool load() override;  // always true
    bool save() override;  // stored as "1" or "0"; the store's result

    bool value;
    bool defaultValue;
    const wchar_t* key;
    AppSettings* store;
};

class IntSettingItem final : public SettingItem {
public:
    IntSettingItem(AppSettings* store, const wchar_t* key, int defaultValue)
        : value(defaultValue), defaultValue(defaultValue), key(key), store(store) {}
    bool load() override;  // always true
    bool save() override;  // stored as decimal text; the store's result

    int value;
    int defaultValue;
    const wchar_t* key;
    AppSettings* store;
};

class AppSettings : public IniFile {
public:
    static constexpr int kHistoryCount = 10;

    // Every item at its default; path and iniSection empty until the owner sets them.
    AppSettings();
    // The items point back at their store, so it stays where it was made.
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    // All eleven items in table order; the items' results are of no use to the caller.
    void loadAll();
    void saveAll();

    BoolSettingItem includeNonreplyQuestionsToLowrateCount;
    IntSettingItem clipboardCopytimeHistory[kHistoryCount];
};

// The executable's folder with a trailing backslash, joined with name ("option.ini"). Empty when
// the executable's path cannot be obtained (a diagnostic then goes to standard error). Paths of
// any length are supported: nothing is cut at 260 characters.
std::wstring pathBesideExecutable(const wchar_t* name);
