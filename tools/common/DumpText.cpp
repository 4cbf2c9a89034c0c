#include "tools/common/DumpText.h"

namespace dump {

namespace {

// True when bytes [0, size) are well-formed UTF-8 (no overlong forms, no surrogates, at most
// U+10FFFF), which is what a script read as UTF-8 text can carry.
bool isUtf8(const unsigned char* s, size_t size) {
    size_t i = 0;
    while (i < size) {
        unsigned char c = s[i];
        if (c < 0x80) {
            i++;
            continue;
        }
        size_t n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 0;
        if (n == 0 || c > 0xF4 || size - i <= n) return false;
        unsigned char c1 = s[i + 1];
        if ((c1 & 0xC0) != 0x80) return false;
        if (c == 0xE0 && c1 < 0xA0) return false;
        if (c == 0xED && c1 > 0x9F) return false;
        if (c == 0xF0 && c1 < 0x90) return false;
        if (c == 0xF4 && c1 > 0x8F) return false;
        for (size_t k = 2; k <= n; k++) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
        }
        i += n + 1;
    }
    return true;
}

bool isControl(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; }

}  // namespace

void appendQuoted(std::string& out, const char* text, size_t size) {
    out += '\'';
    for (size_t i = 0; i < size; i++) {
        if (text[i] == '\'') out += '\'';
        out += text[i];
    }
    out += '\'';
}

void appendIdentifier(std::string& out, const std::string& name) {
    out += '"';
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void appendSqlite3Text(std::string& out, const char* text, size_t size) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    if (!isUtf8(s, size)) {
        static const char kHex[] = "0123456789ABCDEF";
        out += "CAST(X'";
        for (size_t i = 0; i < size; i++) {
            out += kHex[s[i] >> 4];
            out += kHex[s[i] & 15];
        }
        out += "' AS TEXT)";
        return;
    }
    size_t i = 0;
    bool first = true;
    do {
        size_t start = i;
        while (i < size && !isControl(s[i])) i++;
        if (i > start || (first && i == size)) {
            if (!first) out += "||";
            appendQuoted(out, text + start, i - start);
            first = false;
        }
        if (i < size) {
            if (!first) out += "||";
            out += "char(";
            for (bool firstCode = true; i < size && isControl(s[i]); i++, firstCode = false) {
                if (!firstCode) out += ',';
                out += std::to_string(s[i]);
            }
            out += ')';
            first = false;
        }
    } while (i < size);
}

}  // namespace dump
