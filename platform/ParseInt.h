// The one decimal integer reader of the system, used for database column values and for INI
// values alike, so both read numbers the same way on every platform: leading ASCII white space
// (space, TAB, LF, VT, FF, CR) is skipped, one optional sign is taken, then decimal digits up to
// the first character that is not one. Text without digits reads 0. Digits accumulate in 32-bit
// unsigned arithmetic and wrap modulo 2^32 (99999999999 reads 1215752191): overflow is not
// detected, but it comes out the same everywhere, unlike the C library's atoi.
#pragma once

#include <cstdint>

namespace platform {

int32_t parseDecimalInt(const char* text);     // null reads 0
int32_t parseDecimalInt(const wchar_t* text);  // null reads 0

}  // namespace platform
