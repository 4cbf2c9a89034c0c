// What the tests that run the whole application share: P-Study System's registry key as the
// program reads it, the captions they wait for, and whole-file reads by wide path.
#pragma once

#include <windows.h>

#include <string>

#include "support/TestSupport.h"

namespace uitest {

inline const wchar_t kPssKey[] = L"Software\\Halts Presents\\PSS7";
inline const wchar_t kMainCaption[] = L"Quorvane Ver." QUORVANE_VERSION;
inline const wchar_t kSelectCaption[] = L"問題集の選択";

// Sets a string value of P-Study System's "config" sub-key (creating the keys).
inline bool setPssValue(const wchar_t* name, const std::wstring& value) {
    std::wstring key = std::wstring(kPssKey) + L"\\config";
    return ::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, value.c_str(),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

using testsupport::readFileBytes;

}  // namespace uitest
