/*
 * Reads a decimal integer from narrow or wide text through one template, so both character widths
 * skip blanks, take a sign and wrap alike.
 */
#include "platform/ParseInt.h"

namespace platform {

namespace {

template <typename Char>
int32_t parse(const Char* p) {
    if (!p) return 0;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = (*p == '-');
        ++p;
    }
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10u + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    // Negating in unsigned arithmetic keeps "-2147483648" exact: 2147483648 stays 2147483648,
    // which the cast reads as the most negative value.
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t parseDecimalInt(const char* text) { return parse(text); }
int32_t parseDecimalInt(const wchar_t* text) { return parse(text); }

}  // namespace platform
