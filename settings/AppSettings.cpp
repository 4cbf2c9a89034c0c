#include "settings/AppSettings.h"

AppSettings::AppSettings()
    : includeNonreplyQuestionsToLowrateCount(this, L"include-nonreply-questions-to-lowrate-count", true),
      clipboardCopytimeHistory{
          {this, L"clipboard-copytime-history0", -1}, {this, L"clipboard-copytime-history1", -1},
          {this, L"clipboard-copytime-history2", -1}, {this, L"clipboard-copytime-history3", -1},
          {this, L"clipboard-copytime-history4", -1}, {this, L"clipboard-copytime-history5", -1},
          {this, L"clipboard-copytime-history6", -1}, {this, L"clipboard-copytime-history7", -1},
          {this, L"clipboard-copytime-history8", -1}, {this, L"clipboard-copytime-history9", -1},
      } {}

// The INI functions append keys new to a section at its end, so the order of the calls here is
// the order of the lines in a freshly written file.
void AppSettings::loadAll() {
    includeNonreplyQuestionsToLowrateCount.load();
    for (IntSettingItem& item : clipboardCopytimeHistory) item.load();
}

void AppSettings::saveAll() {
    includeNonreplyQuestionsToLowrateCount.save();
    for (IntSettingItem& item : clipboardCopytimeHistory) item.save();
}

bool BoolSettingItem::load() {
    int r = store->readInt(key, kSettingNotInFile);
    value = (r == kSettingNotInFile) ? defaultValue : (r != 0);
    return true;
}

bool BoolSettingItem::save() { return store->writeInt(key, value ? 1 : 0); }

bool IntSettingItem::load() {
    int r = store->readInt(key, kSettingNotInFile);
    value = (r == kSettingNotInFile) ? defaultValue : r;
    return true;
}

bool IntSettingItem::save() { return store->writeInt(key, value); }
