// What SQLite 3 does to a text value stored in a column of each type affinity, predicted so that
// the dump keeps a declared type only where every value comes back as the same text.
//
// SQLite 3 turns text that reads as a number into an INTEGER or REAL when the column's affinity
// is INTEGER, REAL or NUMERIC, and gives it back in its own spelling: '007' becomes 7, ' 12'
// becomes 12, '1.0' becomes 1 (INTEGER, NUMERIC) and '7' becomes 7.0 (REAL). A value comes back
// unchanged when it is already that spelling, or when SQLite 3 does not see a number in it. The
// prediction errs on one side only: text it is unsure about counts as changed, which at worst
// declares a column TEXT that could have kept its type.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/common/Dump.h"

namespace dump {

namespace {

bool contains(const std::string& upper, const char* word) { return upper.find(word) != std::string::npos; }

bool isSpace3(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// [+-]? (digits (. digits*)? | . digits) ([eE] [+-]? digits)?; *isInteger when neither . nor e.
bool isNumberText(const std::string& t, bool* isInteger) {
    size_t i = 0, n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-')) i++;
    size_t digits = 0;
    while (i < n && isDigit(t[i])) i++, digits++;
    *isInteger = true;
    if (i < n && t[i] == '.') {
        *isInteger = false;
        i++;
        while (i < n && isDigit(t[i])) i++, digits++;
    }
    if (digits == 0) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        *isInteger = false;
        i++;
        if (i < n && (t[i] == '+' || t[i] == '-')) i++;
        if (i == n || !isDigit(t[i])) return false;
        while (i < n && isDigit(t[i])) i++;
    }
    return i == n;
}

// Only the characters of numbers, and at least one digit: text SQLite 3 might read as a number in
// a spelling the grammar above does not know.
bool mightBeNumber(const std::string& t) {
    bool digit = false;
    for (char c : t) {
        if (isDigit(c)) {
            digit = true;
        } else if (!std::strchr("+-.eE_", c)) {
            return false;
        }
    }
    return digit;
}

// SQLite 3's spelling of a REAL: 15 significant digits, always with a decimal point.
bool realSpelling(double r, std::string* out) {
    // SQLite 3 keeps a REAL without a fraction as an integer in the record, so -0.0 comes back
    // as 0.0.
    if (!std::isfinite(r) || (r == 0 && std::signbit(r))) return false;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", r);
    std::string s = buf;
    if (std::strtod(s.c_str(), nullptr) != r) return false;  // 15 digits do not hold it: unsure
    if (s.find('.') == std::string::npos) {
        size_t e = s.find('e');
        s.insert(e == std::string::npos ? s.size() : e, ".0");
    }
    *out = s;
    return true;
}

bool integerSpelling(const std::string& t, std::string* out) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *out = std::to_string(v);
    return true;
}

}  // namespace

Affinity affinityOf(const std::string& declaredType) {
    std::string upper = declaredType;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    if (contains(upper, "INT")) return Affinity::Integer;
    if (contains(upper, "CHAR") || contains(upper, "CLOB") || contains(upper, "TEXT")) return Affinity::Text;
    if (upper.empty() || contains(upper, "BLOB")) return Affinity::Blob;
    if (contains(upper, "REAL") || contains(upper, "FLOA") || contains(upper, "DOUB")) return Affinity::Real;
    return Affinity::Numeric;
}

bool readsBackSame(Affinity affinity, const std::string& value) {
    if (affinity == Affinity::Text || affinity == Affinity::Blob) return true;
    size_t b = 0, e = value.size();
    while (b < e && isSpace3(value[b])) b++;
    while (e > b && isSpace3(value[e - 1])) e--;
    std::string t = value.substr(b, e - b);
    bool isInteger = false;
    if (!isNumberText(t, &isInteger)) return !mightBeNumber(t);
    if (b != 0 || e != value.size()) return false;  // the spaces go
    std::string spelling;
    if (affinity != Affinity::Real && isInteger && integerSpelling(t, &spelling)) return spelling == value;
    double r = std::strtod(t.c_str(), nullptr);
    if (affinity != Affinity::Real && r == std::floor(r) && std::fabs(r) < 9.2e18) {
        // A REAL without a fraction is kept as an INTEGER in these affinities.
        return false;
    }
    return realSpelling(r, &spelling) && spelling == value;
}

}  // namespace dump
