// Isolation for the settings tests: each test gets its own registry key below
// HKEY_CURRENT_USER\Software\Quorvane Tests and its own temporary folder, both removed afterwards.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace settingstest {

constexpr const wchar_t* kCompany = L"Quorvane Tests";

// A product name of its own for the running test, so parallel test processes never share a key.
inline std::wstring uniqueProduct() {
    static unsigned counter = 0;
    return L"settings-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + L"-" +
           std::to_wstring(GetTickCount64());
}

inline std::wstring productKeyPath(const std::wstring& product) {
    return std::wstring(L"Software\\") + kCompany + L"\\" + product;
}

inline bool keyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

inline void deleteProductKey(const std::wstring& product) {
    RegDeleteTreeW(HKEY_CURRENT_USER, productKeyPath(product).c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, productKeyPath(product).c_str());
    // Succeeds only once no other test's key is left below it.
    RegDeleteKeyW(HKEY_CURRENT_USER, (std::wstring(L"Software\\") + kCompany).c_str());
}

inline std::wstring widePath(const std::string& path) { return std::filesystem::path(path).wstring(); }

}  // namespace settingstest
