#include "platform/WideFormat.h"

#include <cstdint>

namespace platform {

std::wstring vformatWide(const wchar_t* format, va_list args) {
    std::wstring out;
    out.reserve(64);
    vformatWideInto(out, format, args);
    return out;
}

void vformatWideInto(std::wstring& out, const wchar_t* format, va_list args) {
    out.clear();
    if (!format) return;
    for (const wchar_t* p = format; *p; ++p) {
        if (*p != L'%') {
            const wchar_t* run = p;  // the plain text up to the next conversion, in one copy
            while (p[1] && p[1] != L'%') ++p;
            out.append(run, static_cast<size_t>(p - run) + 1);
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
}

std::wstring formatWide(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring out = vformatWide(format, args);
    va_end(args);
    return out;
}

}  // namespace platform
