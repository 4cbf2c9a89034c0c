#include "tools/common/DumpText.h"

namespace dump {

namespace {

const char kHex[] = "0123456789ABCDEF";

// A text is written readably, as literals joined by || to char() calls, only while it needs at
// most this many pieces; each char() takes at most kMaxCharArguments codes. Both stay far below
// SQLite 3's default limits (an expression 1000 deep, 127 arguments to a function), and the
// joins of a long text copy it only a few times over.
const size_t kMaxPieces = 50;
const size_t kMaxCharArguments = 100;

// The length of the UTF-8 character at s[i], 0 when the bytes there are not one.
size_t utf8Length(const unsigned char* s, size_t i, size_t size) {
    unsigned char c = s[i];
    if (c < 0x80) return 1;
    size_t n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 0;
    if (n == 0 || c > 0xF4 || size - i <= n) return 0;
    unsigned char c1 = s[i + 1];
    if ((c1 & 0xC0) != 0x80) return 0;
    if (c == 0xE0 && c1 < 0xA0) return 0;
    if (c == 0xED && c1 > 0x9F) return 0;
    if (c == 0xF0 && c1 < 0x90) return 0;
    if (c == 0xF4 && c1 > 0x8F) return 0;
    for (size_t k = 2; k <= n; k++) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
    }
    return n + 1;
}

bool isControl(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; }

// The number of pieces the readable spelling of a UTF-8 text takes: its runs of other characters
// and its char() calls.
size_t readablePieces(const unsigned char* s, size_t size) {
    size_t pieces = 0, run = 0;
    bool inText = false;
    for (size_t i = 0; i < size; i++) {
        if (isControl(s[i])) {
            if (inText || run == kMaxCharArguments) run = 0;
            if (run++ == 0) pieces++;
            inText = false;
        } else if (!inText) {
            pieces++;
            inText = true;
        }
    }
    return pieces;
}

void appendHexText(std::string& out, const unsigned char* s, size_t size) {
    out += "CAST(X'";
    for (size_t i = 0; i < size; i++) {
        out += kHex[s[i] >> 4];
        out += kHex[s[i] & 15];
    }
    out += "' AS TEXT)";
}

}  // namespace

bool isUtf8(const char* text, size_t size) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0, n = 0; i < size; i += n) {
        if ((n = utf8Length(s, i, size)) == 0) return false;
    }
    return true;
}

std::string utf8Name(const std::string& name) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(name.data());
    std::string out;
    for (size_t i = 0; i < name.size();) {
        size_t n = utf8Length(s, i, name.size());
        if (n == 0) {
            out += "\\x";
            out += kHex[s[i] >> 4];
            out += kHex[s[i] & 15];
            i++;
        } else {
            out.append(name, i, n);
            i += n;
        }
    }
    return out;
}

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
    if (!isUtf8(text, size) || readablePieces(s, size) > kMaxPieces) {
        appendHexText(out, s, size);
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
        while (i < size && isControl(s[i])) {
            if (!first) out += "||";
            out += "char(";
            for (size_t codes = 0; i < size && isControl(s[i]) && codes < kMaxCharArguments; i++, codes++) {
                if (codes > 0) out += ',';
                out += std::to_string(s[i]);
            }
            out += ')';
            first = false;
        }
    } while (i < size);
}

}  // namespace dump
