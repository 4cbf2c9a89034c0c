// IniFile: values of one section of an INI file, through the platform's INI-file functions, so
// every write reaches the file at once. Reads never fail: a missing value gives the default.
#pragma once

#include <string>

class IniFile {
public:
    std::wstring readText(const wchar_t* name, const wchar_t* def);
    int readInt(const wchar_t* name, int def);
    bool writeInt(const wchar_t* name, int value);

    std::wstring path;        // full path of the file; set by the owner before use
    std::wstring iniSection;  // the section every value lives in
};
