// The diagnostic lines of the layers below the user interface and the tools ("%s : %s", class
// name and message): narrow text in the system's character set (the ANSI code page on Windows,
// the locale's elsewhere), one line each. By default they go to the standard error stream as
// they are; a program that shows its own lines differently (the tools write a console's
// characters as wide text) takes them over, so every line of the stream reaches its reader the
// same way.
#pragma once

#include <string>

namespace platform {

// One diagnostic line from a printf format. On the standard error stream it stands exactly as
// formatted (the format ends it with "\n").
void diagnostic(const char* format, ...);

// Where the lines go instead of the standard error stream: line without a line end at its end;
// the sink ends every line. Null restores the default. Set once, at the start of a program,
// before anything runs.
using DiagnosticSink = void (*)(const std::string& line);
void setDiagnosticSink(DiagnosticSink sink);

}  // namespace platform
