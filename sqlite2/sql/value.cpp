/*
** Value conversions, comparisons, sort order, LIKE/GLOB and the IN set, following the SQLite 2.8
** value model: text is the stored form, numbers exist only while an expression runs.
*/
#include "value.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "format.h"

namespace sqlite2 {

// An Int whose s is non-empty returns that text as it is; otherwise its digits are built from i. A
// Real goes through formatDouble, and any other type, NULL included, gives an empty text.
std::string valueText(const Value& v) {
    switch (v.type) {
    case Value::Int: return v.s.empty() ? std::to_string(v.i) : v.s;
    case Value::Real: return formatDouble(v.r);
    case Value::Text: return v.s;
    default: return std::string();
    }
}

// Text is parsed by textToDouble; any type other than Int, Real or Text counts as 0.
double valueToDouble(const Value& v) {
    switch (v.type) {
    case Value::Int: return v.i;
    case Value::Real: return v.r;
    case Value::Text: return textToDouble(v.s.c_str());
    default: return 0;
    }
}

// The negated range test also rejects NaN. Only whole values pass the floor test: 7.0 gives 7,
// while 7.5 and 3e9 give false.
static bool integralInRange(double d, int32_t* out) {
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) return false;
    double t = std::floor(d);
    if (t != d) return false;
    *out = static_cast<int32_t>(t);
    return true;
}

// Text counts only when looksLikeNumber accepts it, and it must then pass the same whole, 32-bit
// test as a Real. An Int always succeeds.
bool valueToRowid(const Value& v, int32_t* out) {
    switch (v.type) {
    case Value::Int: *out = v.i; return true;
    case Value::Real: return integralInRange(v.r, out);
    case Value::Text:
        if (!looksLikeNumber(v.s.c_str())) return false;
        return integralInRange(textToDouble(v.s.c_str()), out);
    default: return false;
    }
}

// A Real is true once its magnitude reaches 1, so 0.9 is false and -1.2 is true. Text goes through
// valueToInt32, so "12abc" is true and "0.5" is false.
bool valueIsTrue(const Value& v) {
    switch (v.type) {
    case Value::Int: return v.i != 0;
    case Value::Real: return v.r >= 1 || v.r <= -1;  // truncated to an integer first
    case Value::Text: return valueToInt32(v) != 0;
    default: return false;
    }
}

namespace {

constexpr uint64_t kTwoTo63 = uint64_t(1) << 63;

// An optional minus sign and the decimal digits after it, at the start of a text.
struct DigitRun {
    bool negative = false;
    bool any = false;        // at least one digit
    bool beyond = false;     // the magnitude exceeds 2^63
    uint64_t magnitude = 0;  // exact while !beyond
    const char* end = nullptr;
};

// Reads an optional '-', then digits up to the first non-digit. The overflow test lets the
// magnitude reach exactly 2^63: "9223372036854775808" stays exact, and one more digit sets beyond.
// After that, digits only move end forward.
DigitRun readDigitRun(const char* z) {
    DigitRun r;
    if (*z == '-') {
        r.negative = true;
        z++;
    }
    for (; *z >= '0' && *z <= '9'; z++) {
        unsigned d = unsigned(*z - '0');
        r.any = true;
        if (r.beyond) continue;
        if (r.magnitude > (kTwoTo63 - d) / 10) r.beyond = true;
        else r.magnitude = r.magnitude * 10 + d;
    }
    r.end = z;
    return r;
}

// Keeps the low 32 bits of the magnitude and negates modulo 2^32: "4294967297" gives 1,
// "2147483648" gives -2147483648, and "-1" gives -1.
int32_t low32(const DigitRun& r) {
    uint32_t m = uint32_t(r.magnitude);
    return int32_t(r.negative ? uint32_t(0) - m : m);
}

}  // namespace

// Any type but Int is turned into a double and truncated toward zero, saturating outside the int32
// range: 3e9 gives INT32_MAX, and -2147483648.7 gives INT32_MIN.
int32_t valueToInt32Clamped(const Value& v) {
    if (v.type == Value::Int) return v.i;
    double d = valueToDouble(v);
    if (!(d > -2147483649.0)) return INT32_MIN;
    if (!(d < 2147483648.0)) return INT32_MAX;
    return static_cast<int32_t>(d);
}

// Text keeps only its leading digit run, wrapped to 32 bits: "12abc" gives 12, "1.9" gives 1,
// "abc" gives 0, and "4294967297" gives 1. A run beyond 2^63, and any text that is empty or starts
// with '+', takes the saturating double path instead.
int32_t valueToInt32(const Value& v) {
    switch (v.type) {
    case Value::Int: return v.i;
    case Value::Text: {
        if (v.s.empty() || v.s[0] == '+') return valueToInt32Clamped(v);
        DigitRun r = readDigitRun(v.s.c_str());
        if (r.beyond) return valueToInt32Clamped(v);
        return low32(r);
    }
    case Value::Real: return valueToInt32Clamped(v);
    default: return 0;
    }
}

// Wraps to 32 bits only when the whole text is an optional '-' and digits below 2^63, so
// "4294967297" gives 1. Anything else, such as "12x", "-9223372036854775808" or a Real, saturates
// through valueToInt32Clamped.
int32_t substrArgument(const Value& v) {
    if (v.type == Value::Text && !v.s.empty()) {
        DigitRun r = readDigitRun(v.s.c_str());
        if (r.any && *r.end == 0 && r.magnitude < kTwoTo63 && !r.beyond) return low32(r);
    }
    return valueToInt32Clamped(v);
}

// Stores the magnitude, or UINT64_MAX once it passes 2^63. Returns the low 32 bits of the number
// after it is clamped to the signed 64-bit range.
int32_t low32OfSaturated(const char* digits, size_t n, bool negative, uint64_t* magnitude) {
    std::string text;
    text.reserve(n + 1);
    if (negative) text.push_back('-');
    text.append(digits, n);
    DigitRun r = readDigitRun(text.c_str());
    *magnitude = r.beyond ? UINT64_MAX : r.magnitude;
    // A positive number saturates at 2^63 - 1, a negative one at -2^63.
    if (!r.negative && (r.beyond || r.magnitude == kTwoTo63)) return -1;
    // -2^63 and anything below it end in 32 zero bits, hence 0; the positive limit 2^63 - 1 ends
    // in 32 one bits, hence the -1 above.
    if (r.negative && r.beyond) return 0;
    return low32(r);
}

static int sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// Two numeric texts compare by the sign of their difference as doubles, so "9" < "10". A number
// sorts before any non-number, so "5" < "abc". Two non-numbers compare bytewise.
static int compareTextsNumerically(const std::string& ta, const std::string& tb) {
    bool na = looksLikeNumber(ta.c_str());
    bool nb = looksLikeNumber(tb.c_str());
    if (na && nb) return sign(textToDouble(ta.c_str()) - textToDouble(tb.c_str()));
    if (na) return -1;
    if (nb) return 1;
    int c = std::strcmp(ta.c_str(), tb.c_str());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The 32-bit path is taken only when both sides are Int, or when one is Int and textIsInt32
// accepts the other. Every other numeric pair, two Reals or two texts included, goes to
// compareTextsNumerically. The non-numeric mode compares texts with strcmp, and NULL reads as
// empty.
int compareValues(const Value& a, const Value& b, bool numeric) {
    if (numeric) {
        int32_t ia = 0, ib = 0;
        bool aInt = a.type == Value::Int;
        bool bInt = b.type == Value::Int;
        if (aInt) ia = a.i;
        if (bInt) ib = b.i;
        if ((aInt && bInt) || (aInt && b.type == Value::Text && textIsInt32(b.s.c_str(), &ib)) ||
            (bInt && a.type == Value::Text && textIsInt32(a.s.c_str(), &ia))) {
            // The library compares two integers by the sign of their difference, in 32 bits:
            // 2147483647 - (-1) wraps round, so 2147483647 < -1 holds, and so does
            // -2147483648 > 5. Rowid ranges stop on this comparison too.
            int32_t d = int32_t(uint32_t(ia) - uint32_t(ib));
            return d < 0 ? -1 : (d > 0 ? 1 : 0);
        }
        return compareTextsNumerically(valueText(a), valueText(b));
    }
    std::string ta = valueText(a), tb = valueText(b);
    int c = std::strcmp(ta.c_str(), tb.c_str());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compareSortKeys(const Value& a, const Value& b, bool numeric) {
    // NULL sorts before every other value and equals another NULL: a NULL a against a non-NULL b
    // gives 0 - 1 = -1.
    if (a.isNull() || b.isNull()) return (a.isNull() ? 0 : 1) - (b.isNull() ? 0 : 1);
    if (numeric) {
        // Two Ints compare directly here, without the 32-bit wrap of compareValues, so -1 sorts
        // before 2147483647.
        if (a.type == Value::Int && b.type == Value::Int) {
            return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
        }
        return compareTextsNumerically(valueText(a), valueText(b));
    }
    if (a.type == Value::Text && b.type == Value::Text) {
        int c = std::strcmp(a.s.c_str(), b.s.c_str());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    int c = std::strcmp(valueText(a).c_str(), valueText(b).c_str());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// --- LIKE and GLOB -----------------------------------------------------------------------

namespace {

// Reads one UTF-8 character (a lone continuation or bad lead byte counts as one character).
uint32_t readChar(const char*& z) {
    // Keeps the payload bits of the lead byte, then takes up to its count of continuation bytes.
    // It stops early at any byte that is not one, a NUL included. C3 A9 reads as 0xE9 and moves z
    // on by two.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(z);
    uint32_t c = *p++;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) c &= (0x3F >> extra);
    while (extra-- > 0 && (*p & 0xC0) == 0x80) c = (c << 6) | (*p++ & 0x3F);
    z = reinterpret_cast<const char*>(p);
    return c;
}

uint32_t foldAscii(uint32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Matches one GLOB class "[...]" starting at p (just after '['); advances p past ']'. A class
// without its ']' never matches.
bool classMatch(const char*& p, uint32_t c, bool* ok) {
    // A leading '^' negates the class. A ']' in first place is a member, not the end. A '-'
    // between members makes a range, while a '-' first or just before ']' is literal, so "[^0-9]"
    // matches 'x' and "[a-]" matches '-'.
    bool negate = false;
    if (*p == '^') {
        negate = true;
        p++;
    }
    bool found = false;
    bool first = true;
    uint32_t prev = 0;
    while (*p && (first || *p != ']')) {
        if (*p == '-' && !first && p[1] && p[1] != ']') {
            p++;
            uint32_t hi = readChar(p);
            if (c >= prev && c <= hi) found = true;
            prev = 0;
        } else {
            prev = readChar(p);
            if (prev == c) found = true;
        }
        first = false;
    }
    // Reaching the end of the pattern with no ']' sets ok to false, and the caller takes that as a
    // mismatch.
    if (*p != ']') {
        *ok = false;
        return false;
    }
    p++;
    *ok = true;
    return found != negate;
}

// Wildcard matching with one backtrack point (the most recent '*' or '%'), which is exact for
// patterns whose only repetition is "any sequence", and never recurses.
bool wildcardMatch(const char* pattern, const char* text, bool like) {
    // p and t move together while characters match. starP and starT record where the pattern
    // resumes after the latest wildcard run, and how much text that run has taken so far.
    const char many = like ? '%' : '*';
    const char one = like ? '_' : '?';
    const char* p = pattern;
    const char* t = text;
    const char* starP = nullptr;
    const char* starT = nullptr;
    for (;;) {
        // A run such as "%%" acts as one wildcard. A trailing wildcard is also consumed here,
        // before the end-of-text test, so "a%" matches "a".
        if (*p == many) {
            while (*p == many) p++;
            starP = p;
            starT = t;
            continue;
        }
        // Once the text ends, the match holds only if the pattern has ended too, so "a_" fails on
        // "a".
        if (*t == 0) {
            return *p == 0;
        }
        bool matched = false;
        const char* pNext = p;
        const char* tNext = t;
        if (*p != 0) {
            // One '_' or '?' takes a whole UTF-8 character, so "_" matches the two-byte "é".
            if (*p == one) {
                pNext++;
                readChar(tNext);
                matched = true;
            } else if (!like && *p == '[') {
                pNext++;
                uint32_t c = readChar(tNext);
                bool ok = true;
                matched = classMatch(pNext, c, &ok) && ok;
            } else {
                uint32_t pc = readChar(pNext);
                uint32_t tc = readChar(tNext);
                matched = like ? foldAscii(pc) == foldAscii(tc) : pc == tc;
            }
        }
        if (matched) {
            p = pNext;
            t = tNext;
            continue;
        }
        // With no wildcard seen, a mismatch is final. Otherwise the wildcard takes one more
        // character: "%b" on "ab" fails 'b' against 'a', then retries with t at 'b' and matches.
        if (!starP) return false;
        // Let the last "any sequence" swallow one more character and retry.
        readChar(starT);
        p = starP;
        t = starT;
    }
}

}  // namespace

bool likeMatch(const char* pattern, const char* text) { return wildcardMatch(pattern, text, true); }
bool globMatch(const char* pattern, const char* text) { return wildcardMatch(pattern, text, false); }

// --- ValueSet ----------------------------------------------------------------------------

static uint32_t setHash(const std::string& key) {
    // For "A" the byte step gives h = 65 and the NUL step gives (65 << 3) ^ 65 = 585. Bytes from
    // 0x80 up are sign-extended, so they set high bits before the final 31-bit mask.
    uint32_t h = 0;
    // The key is the text plus its NUL; bytes count as signed 8-bit values.
    for (size_t i = 0; i <= key.size(); i++) {
        int32_t c = i < key.size() ? static_cast<int32_t>(static_cast<signed char>(key[i])) : 0;
        h = (h << 3) ^ h ^ static_cast<uint32_t>(c);
    }
    return h & 0x7fffffff;
}

// Picks a bucket from the low bits of the hash, masked by buckets_ - 1. A bucket's first key goes
// to the front of order_. Later keys go just before the bucket's newest key and become the newest
// themselves, so each bucket's keys stay together, newest first.
void ValueSet::placeInHashOrder(const std::string& key) {
    size_t b = setHash(key) & (buckets_ - 1);
    if (bucketUsed_[b]) {
        newest_[b] = order_.insert(newest_[b], key);
    } else {
        newest_[b] = order_.insert(order_.begin(), key);
        bucketUsed_[b] = true;
    }
}

// Duplicates are dropped by members_ before anything else, and each new member invalidates the
// cached ordered() list. A Sorted set stops here because ordered() sorts on demand; other sets
// allocate the bucket arrays on first use.
void ValueSet::insert(const std::string& text) {
    if (!members_.insert(text).second) return;
    flatValid_ = false;
    if (kind_ == Kind::Sorted) return;
    if (bucketUsed_.empty()) {
        bucketUsed_.assign(buckets_, false);
        newest_.assign(buckets_, order_.end());
    }
    // The new key is already counted, so the fifth key into four buckets makes eight. The existing
    // keys are then replayed in their current order to rebuild order_ and newest_ for the wider
    // mask, and only then is the new key placed.
    if (members_.size() > buckets_) {
        buckets_ *= 2;
        std::vector<std::string> existing(order_.begin(), order_.end());
        order_.clear();
        bucketUsed_.assign(buckets_, false);
        newest_.assign(buckets_, order_.end());
        for (const std::string& k : existing) placeInHashOrder(k);
    }
    placeInHashOrder(text);
}

// Rebuilds flat_ only after an insert has invalidated it: in strcmp byte order for a Sorted set,
// else in order_ sequence. The result is the cached vector itself, which the next rebuild
// reassigns.
const std::vector<std::string>& ValueSet::ordered() const {
    if (!flatValid_) {
        if (kind_ == Kind::Sorted) {
            flat_.assign(members_.begin(), members_.end());
            std::sort(flat_.begin(), flat_.end(), [](const std::string& a, const std::string& b) {
                return std::strcmp(a.c_str(), b.c_str()) < 0;
            });
        } else {
            flat_.assign(order_.begin(), order_.end());
        }
        flatValid_ = true;
    }
    return flat_;
}

}  // namespace sqlite2
