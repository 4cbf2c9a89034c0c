#include "settings/IniFile.h"

#include <windows.h>

#include <cwchar>

#include "platform/ParseInt.h"

// Without a path the INI functions would fall back on a file in the Windows folder, which is
// not ours to read or write: an unset path reads defaults and writes nothing.

std::wstring IniFile::readText(const wchar_t* name, const wchar_t* def) {
    const wchar_t* fallback = def ? def : L"";
    // A null name would list the section's keys instead of reading one.
    if (path.empty() || !name) return fallback;
    wchar_t buffer[kTextBufferChars] = {};
    DWORD copied =
        GetPrivateProfileStringW(iniSection.c_str(), name, fallback, buffer, kTextBufferChars, path.c_str());
    if (copied >= kTextBufferChars) copied = kTextBufferChars - 1;
    return std::wstring(buffer, wcsnlen(buffer, copied));
}

int IniFile::readInt(const wchar_t* name, int def) {
    // The word doubles as the absent marker, so a file can ask for the default explicitly.
    std::wstring text = readText(name, L"default");
    if (text == L"default") return def;
    return platform::parseDecimalInt(text.c_str());
}

bool IniFile::writeInt(const wchar_t* name, int value) {
    if (path.empty() || !name) return false;
    std::wstring text = std::to_wstring(value);
    return WritePrivateProfileStringW(iniSection.c_str(), name, text.c_str(), path.c_str()) != FALSE;
}
