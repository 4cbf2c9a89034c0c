// Text the tools show their user: messages, listings and query results. Inside it is wide text;
// it leaves through a standard stream in the form that the stream's reader expects.
//
// On Windows a stream that is a console window takes the wide characters themselves
// (WriteConsoleW), so Japanese names read correctly whatever the console's code page. A stream
// redirected to a file or a pipe carries bytes: text in the console's output code page, which is
// what cmd's `for /f` and `type` read it back with (the ANSI code page when the process has no
// console), and notation lines as the UTF-8 bytes they are. Elsewhere every stream carries UTF-8.
#pragma once

#include <cstdio>
#include <string>

namespace consoletext {

// True when stream is a console window (always false outside Windows).
bool isConsole(std::FILE* stream);

// text and a line end on stream.
void writeLine(std::FILE* stream, const std::wstring& text);
// A line that is UTF-8 already: a console shows its characters, anything else gets the bytes
// exactly as they are.
void writeUtf8Line(std::FILE* stream, const std::string& utf8);

// text as the bytes of a redirected stream: the console's output code page on Windows, UTF-8
// elsewhere. Characters the code page cannot hold become its default character.
std::string redirectedText(const std::wstring& text);
// Narrow text of the system (messages of the database layer: the ANSI code page on Windows, the
// locale's character set elsewhere) as wide text.
std::wstring fromSystemText(const std::string& text);

}  // namespace consoletext
