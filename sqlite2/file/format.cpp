/*
** The byte-level rules of the SQLite 2.8 file format, in one place for the reader and the builder.
**
** A file is a sequence of 1024-byte pages. Integers that describe the file's structure (page-1
** fields, page and cell headers, free blocks, overflow and free-list pointers) are "native": they
** are written in the byte order of the machine that made the file, and the magic number at
** page-1 offset 48 tells which order that was. Three things are fixed whatever the machine: the
** 4-byte rowid keys (big-endian with the sign bit flipped, so that memcmp orders them as signed
** integers), the offset header of a record (little-endian, 1 to 3 bytes per offset) and all text.
**
** Every value is stored as text. Two conversions therefore recur everywhere above this file:
** deciding whether a text "looks like a number", and turning it into a double the way C's atof
** does. Both are written out here rather than borrowed from the C library, because the C library
** follows the process locale (a decimal comma would change results) and, on some platforms,
** accepts hexadecimal and "inf" spellings that the files' writer never treated as numbers.
**
** Index keys sort numbers numerically by turning each double into a "sortable number text" whose
** byte order equals numeric order: a sign character, a two-digit base-64 exponent and up to ten
** base-64 mantissa digits. The digits are chosen in increasing ASCII order so memcmp does the rest.
*/
#include "format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace sqlite2 {

const char kHeaderString[48] = "** This file contains an SQLite 2.1 database **";

// --- Byte order ------------------------------------------------------------------------------

uint32_t ByteOrder::get32(const uint8_t* p) const {
    if (bigEndian) return getBE32(p);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t ByteOrder::get16(const uint8_t* p) const {
    if (bigEndian) return uint16_t((p[0] << 8) | p[1]);
    return uint16_t(p[0] | (p[1] << 8));
}

void ByteOrder::put32(uint8_t* p, uint32_t v) const {
    if (bigEndian) {
        putBE32(p, v);
        return;
    }
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void ByteOrder::put16(uint8_t* p, uint16_t v) const {
    if (bigEndian) {
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
    } else {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }
}

bool detectByteOrder(const uint8_t* page1, ByteOrder* out) {
    ByteOrder order;
    order.bigEndian = false;
    if (order.get32(page1 + kOffMagic) == kMagic) {
        *out = order;
        return true;
    }
    order.bigEndian = true;
    if (order.get32(page1 + kOffMagic) == kMagic) {
        *out = order;
        return true;
    }
    return false;
}

uint32_t getBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void putBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void encodeRowidKey(int32_t rowid, uint8_t out[4]) { putBE32(out, uint32_t(rowid) ^ 0x80000000u); }

int32_t decodeRowidKey(const uint8_t in[4]) {
    // Two's complement reinterpretation, written without implementation-defined casts.
    uint32_t u = getBE32(in) ^ 0x80000000u;
    return u <= 0x7fffffffu ? int32_t(u) : -int32_t(~u) - 1;
}

uint32_t cellSize(uint32_t payloadBytes) {
    if (payloadBytes > kMaxLocalPayload) return kOverflowCellSize;
    return kCellHeaderSize + ((payloadBytes + 3) & ~3u);
}

uint32_t overflowPageCount(uint32_t payloadBytes) {
    if (payloadBytes <= kMaxLocalPayload) return 0;
    return (payloadBytes - kMaxLocalPayload + kOverflowPayload - 1) / kOverflowPayload;
}

// --- Numbers ---------------------------------------------------------------------------------

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool looksLikeNumber(const char* z) {
    if (z == nullptr) return false;
    if (*z == '+' || *z == '-') z++;
    if (!isDigit(*z)) return false;
    while (isDigit(*z)) z++;
    if (*z == '.') {
        z++;
        if (!isDigit(*z)) return false;
        while (isDigit(*z)) z++;
    }
    if (*z == 'e' || *z == 'E') {
        z++;
        if (*z == '+' || *z == '-') z++;
        if (!isDigit(*z)) return false;
        while (isDigit(*z)) z++;
    }
    return *z == 0;
}

// The white space C's isspace() accepts in the "C" locale.
static bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

double textToDouble(const char* z) {
    if (z == nullptr) return 0.0;
    while (isCSpace(*z)) z++;
    bool negative = false;
    if (*z == '+' || *z == '-') {
        negative = *z == '-';
        z++;
    }
    // Measure the longest prefix of the form digits [. digits] [e [sign] digits] that has at least
    // one mantissa digit; that is all atof ever consumes of a decimal number.
    const char* start = z;
    const char* p = z;
    int intDigits = 0, fracDigits = 0;
    while (isDigit(*p)) p++, intDigits++;
    if (*p == '.') {
        const char* q = p + 1;
        while (isDigit(*q)) q++, fracDigits++;
        if (intDigits > 0 || fracDigits > 0) p = q;
    }
    // Without a digit nothing is read, the sign included: '-' and '-x' are 0, not -0.
    if (intDigits == 0 && fracDigits == 0) return 0.0;
    const char* mantissaEnd = p;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') q++;
        if (isDigit(*q)) {
            while (isDigit(*q)) q++;
            p = q;
        }
    }
    double value = 0.0;
    auto result = std::from_chars(start, p, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range: decide between overflow (HUGE_VAL) and underflow (zero) from the decimal
        // exponent of the first significant digit.
        long exponent = 0;
        const char* e = mantissaEnd;
        if (*e == 'e' || *e == 'E') {
            e++;
            bool negExp = *e == '-';
            if (*e == '+' || *e == '-') e++;
            while (isDigit(*e) && exponent < 100000) exponent = exponent * 10 + (*e++ - '0');
            if (negExp) exponent = -exponent;
        }
        const char* d = start;
        long position = intDigits;  // the first digit's power of ten is position - 1
        while (d < mantissaEnd && (*d == '0' || *d == '.')) {
            if (*d == '0') position--;
            d++;
        }
        value = exponent + position > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

bool textIsInt32(const char* z, int32_t* out) {
    if (z == nullptr) return false;
    bool negative = false;
    if (*z == '+' || *z == '-') {
        negative = *z == '-';
        z++;
    }
    int64_t v = 0;
    int digits = 0;
    while (isDigit(*z)) {
        if (++digits > 10) return false;
        v = v * 10 + (*z - '0');
        z++;
    }
    // The magnitude may not exceed 2147483647, so "-2147483648" is not taken as an integer.
    if (digits == 0 || *z != 0 || v > 2147483647) return false;
    if (out) *out = int32_t(negative ? -v : v);
    return true;
}

std::string formatDouble(double r) {
    // std::to_chars with a precision formats as printf("%.*g") does in the "C" locale.
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::general, 15);
    return std::string(buf, result.ptr);
}

void appendSortableNumber(std::string& out, double r) {
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz|~";
    bool negative = false;
    if (r < 0.0) {
        out.push_back('-');
        r = -r;
        negative = true;
    } else {
        out.push_back('0');
    }
    int e = 0;
    double m = r;
    if (r == 0.0) {
        e = -1024;
        m = 0.0;
    } else {
        // The bounds keep infinity from looping: it ends with e = 1023 like the writer's does.
        while (m >= 0.5 && e < 1023) {
            m /= 64.0;
            e++;
        }
        while (m < 1.0 / 128.0 && e > -1024) {
            m *= 64.0;
            e--;
        }
    }
    if (negative) {
        e = -e;
        m = -m;
    }
    int E = e + 1024;
    double f = m + 0.5;
    if (E >= 2048 || f >= 1.0) {
        out.append(12, '~');
        return;
    }
    if (E < 0) E = 0;  // unreachable for doubles; keeps the digit index in range
    out.push_back(kDigits[E / 64]);
    out.push_back(kDigits[E % 64]);
    for (int i = 0; i < 10 && f > 0.0; i++) {
        f *= 64.0;
        int d = int(std::floor(f));
        if (d < 0) d = 0;
        if (d > 63) d = 63;
        out.push_back(kDigits[d]);
        f -= d;
    }
}

void appendIndexField(std::string& key, const char* value, bool numericColumn) {
    if (value == nullptr) {
        key.push_back('a');
    } else if (numericColumn && looksLikeNumber(value)) {
        key.push_back('b');
        appendSortableNumber(key, textToDouble(value));
    } else {
        key.push_back('c');
        key.append(value);
    }
    key.push_back('\0');
}

// --- Records ---------------------------------------------------------------------------------

static uint32_t offsetWidth(uint32_t size) { return size < 256 ? 1 : size < 65536 ? 2 : 3; }

static uint32_t getLE(const uint8_t* p, uint32_t width) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; i++) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// Whether any of the n bytes at p is 0. Every text field of every record read passes here:
// eight bytes are tested at a time, without a call into a C library whose own search may go
// byte by byte.
static bool holdsZeroByte(const char* p, size_t n) {
    constexpr uint64_t kLow = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if ((w - kLow) & ~w & kHigh) return true;
    }
    for (; i < n; i++) {
        if (p[i] == 0) return true;
    }
    return false;
}

bool decodeRecord(const uint8_t* data, uint32_t size, int nField, std::vector<FieldView>* out) {
    out->clear();
    if (nField < 0) return false;
    if (size == 0) {
        out->resize(size_t(nField));
        return true;
    }
    const uint32_t width = offsetWidth(size);
    const uint64_t headerSize = (uint64_t(nField) + 1) * width;
    if (headerSize > size) return false;
    if (getLE(data, width) != headerSize) return false;
    if (getLE(data + uint64_t(nField) * width, width) != size) return false;
    out->reserve(size_t(nField));
    uint32_t begin = uint32_t(headerSize);
    for (int i = 0; i < nField; i++) {
        uint32_t end = getLE(data + uint64_t(i + 1) * width, width);
        if (end < begin || end > size) return false;
        FieldView field;
        if (end > begin) {
            uint32_t n = end - begin;
            const char* text = reinterpret_cast<const char*>(data + begin);
            // The field is the text and one NUL: a NUL earlier would hide bytes, none at all would
            // let a reader run past the field.
            if (text[n - 1] != 0 || holdsZeroByte(text, n - 1)) return false;
            field.text = text;
            field.size = n - 1;
        }
        out->push_back(field);
        begin = end;
    }
    return true;
}

std::string encodeRecord(const std::vector<std::optional<std::string>>& fields) {
    const uint64_t n = fields.size();
    uint64_t textBytes = 0;
    for (const auto& f : fields)
        if (f) textBytes += f->size() + 1;
    uint32_t width = textBytes + (n + 1) < 256 ? 1 : textBytes + 2 * (n + 1) < 65536 ? 2 : 3;
    std::string out;
    out.reserve(size_t((n + 1) * width + textBytes));
    auto putOffset = [&](uint64_t v) {
        for (uint32_t i = 0; i < width; i++) out.push_back(char(uint8_t(v >> (8 * i))));
    };
    uint64_t offset = (n + 1) * width;
    putOffset(offset);
    for (const auto& f : fields) {
        if (f) offset += f->size() + 1;
        putOffset(offset);
    }
    for (const auto& f : fields) {
        if (!f) continue;
        out.append(*f);
        out.push_back('\0');
    }
    return out;
}

}  // namespace sqlite2
