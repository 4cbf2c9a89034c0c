// The three text conversions at the edges of the system. On Windows the platform converter does
// the work, with its default handling of malformed input and unmappable characters. Elsewhere
// wchar_t holds UTF-32, so UTF-8 is encoded and decoded here, and the "ANSI code page" is the
// character set of the C library's current locale.
#include "platform/TextConvert.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#if defined(__SSE2__) && WCHAR_MAX > 0xFFFF
#include <emmintrin.h>
#define QUORVANE_ASCII_BLOCKS 1  // sixteen ASCII characters converted in a few vector steps
#endif
#endif

namespace sqliteplus {

#ifdef _WIN32

namespace {

// Converts up to the first null character, so anything after an embedded null is dropped. A
// failed conversion gives the empty string. One call converts straight into out, sized for the
// longest result (three bytes for a UTF-16 unit in UTF-8, two at most in a double-byte code
// page), whose memory serves again.
//
// In UTF-8 the ASCII start of the text, most often all of it, is one byte a character: copied
// as it stands, the converter gets only the rest (which starts at a whole character).
void appendNarrow(std::string& out, const wchar_t* src, size_t units, UINT codePage) {
    if (units == 0) return;
    const size_t base = out.size();
    out.resize(base + units * 3);
    char* const dst = &out[base];
    size_t ascii = 0;
    if (codePage == CP_UTF8) {
        for (; ascii < units && src[ascii] < 0x80; ++ascii) dst[ascii] = static_cast<char>(src[ascii]);
    }
    if (ascii == units) {
        out.resize(base + units);
        return;
    }
    int count = WideCharToMultiByte(codePage, 0, src + ascii, static_cast<int>(units - ascii), dst + ascii,
                                    static_cast<int>(units * 3 - ascii), nullptr, nullptr);
    out.resize(count > 0 ? base + ascii + static_cast<size_t>(count) : base);
}

void toNarrow(std::string& out, const std::wstring& text, UINT codePage) {
    out.clear();
    appendNarrow(out, text.c_str(), std::char_traits<wchar_t>::length(text.c_str()), codePage);
}

}  // namespace

std::string toUtf8(const std::wstring& text) {
    std::string out;
    toNarrow(out, text, CP_UTF8);
    return out;
}

void toUtf8Into(std::string& out, const std::wstring& text) { toNarrow(out, text, CP_UTF8); }

void appendUtf8(std::string& out, const std::wstring& text) {
    appendNarrow(out, text.c_str(), std::char_traits<wchar_t>::length(text.c_str()), CP_UTF8);
}

void appendUtf8(std::string& out, const wchar_t* text, size_t units) {
    appendNarrow(out, text, units, CP_UTF8);
}

std::string toAnsi(const std::wstring& text) {
    std::string out;
    toNarrow(out, text, CP_ACP);
    return out;
}

// Never more UTF-16 units than bytes: one call converts into a string of the text's length. The
// ASCII start, one unit a byte, is copied as it stands; the converter gets only the rest.
void fromUtf8Into(std::wstring& out, const char* text) {
    const size_t bytes = text ? std::char_traits<char>::length(text) : 0;
    out.resize(bytes);
    if (bytes == 0) return;
    size_t ascii = 0;
    for (; ascii < bytes && static_cast<unsigned char>(text[ascii]) < 0x80; ++ascii) out[ascii] = text[ascii];
    if (ascii == bytes) return;
    int count = MultiByteToWideChar(CP_UTF8, 0, text + ascii, static_cast<int>(bytes - ascii), &out[ascii],
                                    static_cast<int>(bytes - ascii));
    out.resize(count > 0 ? ascii + static_cast<size_t>(count) : 0);
}

std::wstring fromUtf8(const char* text) {
    std::wstring out;
    fromUtf8Into(out, text);
    return out;
}

#else  // !_WIN32

namespace {

const char32_t kReplacement = 0xFFFD;

// wchar_t may be signed; every value outside the Unicode range and every surrogate (which has no
// place in UTF-32 text) is encoded as U+FFFD, as the Windows converter does with lone surrogates.
char32_t codePointOf(wchar_t c) {
    uint32_t v = static_cast<uint32_t>(c);
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return kReplacement;
    return static_cast<char32_t>(v);
}

#ifdef QUORVANE_ASCII_BLOCKS
// Sixteen characters at src as sixteen bytes at out when all are ASCII (true); else nothing.
inline bool narrowAsciiBlock(const wchar_t* src, char* out) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 12));
    const __m128i high =
        _mm_and_si128(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)), _mm_set1_epi32(~0x7F));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(high, _mm_setzero_si128())) != 0xFFFF) return false;
    // Every value is 0..127, so the saturating packs keep each one as it is.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    return true;
}

// Sixteen bytes at src as sixteen characters at out when all are ASCII (true); else nothing.
inline bool widenAsciiBlock(const char* src, wchar_t* out) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    if (_mm_movemask_epi8(v) != 0) return false;
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(lo, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(lo, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpacklo_epi16(hi, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm_unpackhi_epi16(hi, zero));
    return true;
}
#endif

// Writes cp's one to four bytes at out and returns the position after them.
char* putUtf8(char* out, char32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Decodes one UTF-8 sequence starting at p (not at the terminator) and advances p past it.
// Only the shortest form of a scalar value is accepted. An ill-formed sequence yields one U+FFFD
// for its longest valid-looking prefix (at least one byte), so decoding never skips a good
// character that follows a broken one.
char32_t decodeOne(const unsigned char*& p) {
    unsigned char lead = *p++;
    if (lead < 0x80) return lead;

    int trail;                           // continuation bytes expected
    char32_t cp;                         // bits gathered so far
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;  // shorter forms are overlong
        if (lead == 0xED) hi = 0x9F;  // D800..DFFF are surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;  // overlong
        if (lead == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        return kReplacement;  // continuation byte out of place, C0, C1 or F5..FF
    }

    for (int i = 0; i < trail; ++i) {
        unsigned char c = *p;
        if (c < lo || c > hi) return kReplacement;  // stops before c, also at the terminator
        cp = (cp << 6) | (c & 0x3F);
        ++p;
        lo = 0x80;
        hi = 0xBF;
    }
    return cp;
}

}  // namespace

std::string toUtf8(const std::wstring& text) {
    std::string out;
    toUtf8Into(out, text);
    return out;
}

void appendUtf8(std::string& out, const std::wstring& text) {
    appendUtf8(out, text.c_str(), std::wcslen(text.c_str()));
}

void appendUtf8(std::string& out, const wchar_t* const src, size_t units) {
    // Every export line and every statement text passes here, and nearly all of it is ASCII, one
    // byte a character: copied as it stands while it lasts, into memory sized for that.
    const size_t base = out.size();
    out.resize(base + units);
    char* const ascii = &out[base];
    size_t i = 0;
#ifdef QUORVANE_ASCII_BLOCKS
    while (i + 16 <= units && narrowAsciiBlock(src + i, ascii + i)) i += 16;
#endif
    for (; i + 4 <= units; i += 4) {  // four at a time: one test for all four
        const uint32_t c0 = static_cast<uint32_t>(src[i]), c1 = static_cast<uint32_t>(src[i + 1]);
        const uint32_t c2 = static_cast<uint32_t>(src[i + 2]), c3 = static_cast<uint32_t>(src[i + 3]);
        if ((c0 | c1 | c2 | c3) >= 0x80) break;
        ascii[i] = static_cast<char>(c0);
        ascii[i + 1] = static_cast<char>(c1);
        ascii[i + 2] = static_cast<char>(c2);
        ascii[i + 3] = static_cast<char>(c3);
    }
    for (; i < units && static_cast<uint32_t>(src[i]) < 0x80; ++i) ascii[i] = static_cast<char>(src[i]);
    if (i == units) return;
    // The rest mixes ASCII (markup, digits) with other characters; ASCII is still tested first.
    // One unit is one code point of at most four bytes: room for the worst case, then the rest
    // is cut off.
    out.resize(base + i + (units - i) * 4);
    char* const start = &out[0];
    char* d = start + base + i;
    for (size_t j = i; j < units; ++j) {
        const uint32_t v = static_cast<uint32_t>(src[j]);
        if (v < 0x80) {
            *d++ = static_cast<char>(v);
        } else {
            d = putUtf8(d, codePointOf(src[j]));
        }
    }
    out.resize(static_cast<size_t>(d - start));
}

void toUtf8Into(std::string& out, const std::wstring& text) {
    out.clear();
    appendUtf8(out, text);
}

std::string toAnsi(const std::wstring& text) {
    std::string out;
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (const wchar_t* p = text.c_str(); *p; ++p) {
        size_t n = std::wcrtomb(bytes, *p, &state);
        if (n == static_cast<size_t>(-1)) {
            // Not representable in the locale's character set: the default character, and a
            // fresh shift state, since the failed call leaves it unspecified.
            out += '?';
            state = std::mbstate_t{};
        } else {
            out.append(bytes, n);
        }
    }
    // Stateful encodings end in the initial shift state.
    size_t n = std::wcrtomb(bytes, L'\0', &state);
    if (n != static_cast<size_t>(-1) && n > 1) out.append(bytes, n - 1);
    return out;
}

void fromUtf8Into(std::wstring& out, const char* text) {
    const size_t bytes = text ? std::strlen(text) : 0;
    out.resize(bytes);  // never more characters than bytes
    if (bytes == 0) return;
    // The ASCII start of the text, most often all of it, is one character a byte.
    size_t n = 0;
    wchar_t* const d = &out[0];
#ifdef QUORVANE_ASCII_BLOCKS
    while (n + 16 <= bytes && widenAsciiBlock(text + n, d + n)) n += 16;
#endif
    for (; n < bytes && static_cast<unsigned char>(text[n]) < 0x80; ++n) d[n] = text[n];
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text) + n;
    while (const unsigned char c = *p) {
        if (c < 0x80) {
            d[n++] = c;
            ++p;
            continue;
        }
        // Kana, kanji and most other text: three bytes whose lead leaves the whole continuation
        // range open (not E0 or ED), decoded at once. Everything else is checked in full.
        if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            const unsigned char c1 = p[1];
            if ((c1 & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {  // p[2] exists: p[1] is not the end
                d[n++] = static_cast<wchar_t>(((c & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (p[2] & 0x3F));
                p += 3;
                continue;
            }
        }
        d[n++] = static_cast<wchar_t>(decodeOne(p));
    }
    out.resize(n);
}

std::wstring fromUtf8(const char* text) {
    std::wstring out;
    fromUtf8Into(out, text);
    return out;
}

#endif  // _WIN32

}  // namespace sqliteplus
