#include "platform/WideFormat.h"

#include <cstdint>
#include <cwchar>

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
    for (const wchar_t* p = format; *p;) {
        if (*p != L'%') {
            // The plain text up to the next conversion or the end, found by the C library and
            // copied at once: every export line and statement text is formatted here.
            const wchar_t* stop = std::wcschr(p, L'%');
            if (!stop) stop = p + std::wcslen(p);
            out.append(p, static_cast<size_t>(stop - p));
            p = stop;
            continue;
        }
        switch (p[1]) {
        case L'd': {
            int32_t v = va_arg(args, int);
            // Unsigned magnitude, so the most negative value prints without overflow.
            uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
            wchar_t digits[12];  // sign and ten digits at most, written from the end
            int start = 12;
            do {
                digits[--start] = static_cast<wchar_t>(L'0' + mag % 10u);
                mag /= 10u;
            } while (mag);
            if (v < 0) digits[--start] = L'-';
            out.append(digits + start, static_cast<size_t>(12 - start));
            p += 2;
            break;
        }
        case L's': {
            const wchar_t* s = va_arg(args, const wchar_t*);
            if (s) out += s;
            p += 2;
            break;
        }
        case L'%':
            out += L'%';
            p += 2;
            break;
        default:  // copied as it stands, also a percent sign at the very end
            out += L'%';
            ++p;
            break;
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
