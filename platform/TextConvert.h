// Text conversions at the edges of the system. Inside, all text is std::wstring (UTF-16 on
// Windows, UTF-32 elsewhere); the database engine speaks UTF-8, and file paths handed to the
// engine are in the system ANSI code page (code page 932 on a Japanese Windows).
//
// On Windows these go through WideCharToMultiByte / MultiByteToWideChar; natively UTF-8 is
// converted here and the ANSI code page is the C locale's character set.
#pragma once

#include <string>

namespace sqliteplus {

// Wide text to UTF-8. Text after an embedded null character is dropped.
std::string toUtf8(const std::wstring& text);
// The same bytes in out, replacing what it held; its memory serves again.
void toUtf8Into(std::string& out, const std::wstring& text);
// The same bytes added at the end of out. A failed conversion adds nothing.
void appendUtf8(std::string& out, const std::wstring& text);
// The same for exactly units characters at text, which hold no null character.
void appendUtf8(std::string& out, const wchar_t* text, size_t units);

// Wide text to the system ANSI code page; characters it cannot hold become its default character
// ("?"). Text after an embedded null character is dropped.
std::string toAnsi(const std::wstring& text);

// Null-terminated UTF-8 to wide text; a null pointer gives the empty string. Malformed
// sequences become U+FFFD.
std::wstring fromUtf8(const char* text);
// The same text in out, replacing what it held; its memory serves again.
void fromUtf8Into(std::wstring& out, const char* text);

}  // namespace sqliteplus
