#include "platform/WideFormat.h"

#include <cstdint>

namespace platform {

std::wstring vformatWide(const wchar_t* format, va_list args) {
    std::wstring out;
    if (!format) return out;
    out.reserve(64);
    for (const wchar_t* p = format; *p; ++p) {
        if (*p != L'%') {
            out += *p;
            continue;
        }
        switch (p[1]) {
        case L'd': {
            int32_t v = va_arg(args, int);
            // Unsigned magnitude, so the most negative value prints without overflow.
            uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
            wchar_t digits[12];
            int n = 0;
            do {
                digits[n++] = static_cast<wchar_t>(L'0' + mag % 10u);
                mag /= 10u;
            } while (mag);
            if (v < 0) out += L'-';
            while (n) out += digits[--n];
            ++p;
            break;
        }
        case L's': {
            const wchar_t* s = va_arg(args, const wchar_t*);
            if (s) out += s;
            ++p;
            break;
        }
        case L'%':
            out += L'%';
            ++p;
            break;
        default: out += L'%'; break;
        }
    }
    return out;
}

std::wstring formatWide(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring out = vformatWide(format, args);
    va_end(args);
    return out;
}

}  // namespace platform
