// IniFile: values of one section of an INI file, through the platform's INI-file functions, so
// every write reaches the file at once. Reads never fail: a missing value gives the default.
#pragma once

#include <string>

class IniFile {
public:
    // The value of `name`, or def when the key (or the file) is absent. At most 1023 characters
    // are read; longer values arrive cut.
    std::wstring readText(const wchar_t* name, const wchar_t* def);
    // The value of `name` as a decimal integer (text without digits reads 0), or def when the key
    // is absent or its value is the word "default".
    int readInt(const wchar_t* name, int def);
    // Stores value as decimal text under `name`, creating the file and section when missing.
    // False when the file could not be written.
    bool writeInt(const wchar_t* name, int value);

    std::wstring path;        // full path of the file; set by the owner before use
    std::wstring iniSection;  // the section every value lives in

    static constexpr unsigned kTextBufferChars = 1024;
};
