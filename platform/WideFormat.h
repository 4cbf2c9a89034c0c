// printf-style formatting of wide text with the two conversions the system's templates use,
// identically on every platform: %d inserts a signed 32-bit integer in decimal, %s inserts a wide
// string (const wchar_t*, null reads as empty) unchanged, %% a percent sign. (The C library's
// swprintf cannot serve: its %s means a narrow string on POSIX and a wide one on Windows.)
// Any other conversion is copied as it stands.
#pragma once

#include <cstdarg>
#include <string>

namespace platform {

// The whole formatted text, however long; callers that keep a fixed capacity check its length.
std::wstring vformatWide(const wchar_t* format, va_list args);
// The same text in out, replacing what it held; its memory serves again (a writer formats many
// lines into one buffer).
void vformatWideInto(std::wstring& out, const wchar_t* format, va_list args);
std::wstring formatWide(const wchar_t* format, ...);

}  // namespace platform
