// The expected-file notation: escaping, parsing, and running one statement through the C API
// into the lines that notation writes for it.
#include "tools/common/QueryNotation.h"

#include <cstring>

namespace querynotation {

namespace {

// Escapes a payload so it stays on one line. Backslash, CR, LF and tab get letter escapes, and
// other control bytes and DEL become \xHH in lowercase hex. '|' is escaped only inside a row,
// where it separates values. Bytes from 0x80 up pass through unchanged, so UTF-8 text survives.
void appendEscaped(std::string& out, const std::string& text, bool inRow) {
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '|': out += inRow ? "\\|" : "|"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += "\\x";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 15]);
            } else {
                out.push_back(char(c));
            }
        }
    }
}

// A space that would end the line is written \s, so no line ends with a space.
std::string finishLine(char tag, std::string payload) {
    // Only the final space changes, so a payload "a  " becomes "a \s" and the line no longer ends
    // with a space.
    if (!payload.empty() && payload.back() == ' ') {
        payload.pop_back();
        payload += "\\s";
    }
    std::string line(1, tag);
    line += ':';
    // An empty payload gives just the tag and colon, such as "R:", with no space after it.
    if (!payload.empty()) {
        line += ' ';
        line += payload;
    }
    return line;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Unescapes text[begin, end); '|' escapes are accepted everywhere.
bool unescapeRange(const std::string& text, size_t begin, size_t end, std::string* out) {
    out->clear();
    for (size_t i = begin; i < end; i++) {
        char c = text[i];
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        // A backslash as the last character of the range is a bad escape.
        if (++i >= end) return false;
        switch (text[i]) {
        case '\\': out->push_back('\\'); break;
        case 'r': out->push_back('\r'); break;
        case 'n': out->push_back('\n'); break;
        case 't': out->push_back('\t'); break;
        case '|': out->push_back('|'); break;
        case 's': out->push_back(' '); break;
        case 'x': {
            // Both hex digits must lie inside the range. Reading accepts either case, although
            // writing uses lowercase.
            if (i + 2 >= end) return false;
            int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out->push_back(char(hi * 16 + lo));
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

}  // namespace

std::string taggedLine(char tag, const std::string& payload) {
    std::string escaped;
    appendEscaped(escaped, payload, false);
    return finishLine(tag, escaped);
}

std::string rowLine(const std::vector<Value>& values) {
    std::string payload;
    for (size_t i = 0; i < values.size(); i++) {
        // A NULL is written \N. A text can never produce this, because its backslash is doubled,
        // giving "\\N".
        if (i) payload.push_back('|');
        if (values[i]) {
            appendEscaped(payload, *values[i], true);
        } else {
            payload += "\\N";
        }
    }
    return finishLine('R', payload);
}

bool unescape(const std::string& payload, std::string* out) {
    return unescapeRange(payload, 0, payload.size(), out);
}

bool splitRow(const std::string& payload, std::vector<Value>* out) {
    out->clear();
    size_t start = 0;
    for (size_t i = 0;; i++) {
        // The character after a backslash is skipped, so "\|" does not split the row. The skip
        // also consumes the second backslash of "\\".
        if (i < payload.size() && payload[i] == '\\') {
            i++;
            continue;
        }
        if (i >= payload.size() || payload[i] == '|') {
            size_t end = i < payload.size() ? i : payload.size();
            // Only a field that is exactly \N is NULL. The field "\\N" unescapes to the text \N.
            if (end - start == 2 && payload.compare(start, 2, "\\N") == 0) {
                out->push_back(std::nullopt);
            } else {
                std::string value;
                if (!unescapeRange(payload, start, end, &value)) return false;
                out->push_back(std::move(value));
            }
            // Reaching the end always emits the last field, so "a|" gives two values and an empty
            // payload gives one empty text.
            if (i >= payload.size()) return true;
            start = i + 1;
        }
    }
}

bool parseExpected(const std::string& text, ExpectedFile* out, std::string* error) {
    *out = ExpectedFile();
    Block* block = nullptr;
    size_t pos = 0;
    int lineNumber = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        lineNumber++;
        // Files with CR LF line ends parse the same as files with LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A blank line closes the current block. A '#' line is skipped only outside a block;
        // inside a block it is an expected line.
        if (line.empty()) {
            block = nullptr;
            continue;
        }
        if (block == nullptr && line[0] == '#') continue;
        // Only an O: line before the first Q: is taken as the open line. A later O: line becomes a
        // block's line, or an error outside a block.
        if (line.compare(0, 2, "O:") == 0 && out->openLine.empty() && out->blocks.empty()) {
            out->openLine = line;
            continue;
        }
        if (line.compare(0, 2, "Q:") == 0) {
            Block b;
            b.lineNumber = lineNumber;
            // The payload starts after "Q: ". The third character is assumed, not checked, to be
            // the space that finishLine writes.
            std::string payload = line.size() > 3 ? line.substr(3) : std::string();
            if (!unescape(payload, &b.sql)) {
                *error = "bad escape on line " + std::to_string(lineNumber);
                return false;
            }
            out->blocks.push_back(std::move(b));
            // block points into blocks, so it is taken again after each push_back, which may
            // reallocate.
            block = &out->blocks.back();
            continue;
        }
        if (block == nullptr) {
            *error = "unexpected line " + std::to_string(lineNumber) + ": " + line;
            return false;
        }
        block->lines.push_back(line);
    }
    // A file without an O: line is rejected, even if it has blocks.
    if (out->openLine.empty()) {
        *error = "no O: line";
        return false;
    }
    return true;
}

}  // namespace querynotation
