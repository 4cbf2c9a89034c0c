/*
** Values as SQLite 2.8 computes with them, and the rules that compare, sort and collect them.
**
** Stored values are only NULL or text. While an expression is evaluated a value may also be a
** 32-bit integer (rowids, integer literals that survive a %d round trip, integer arithmetic) or a
** double (any other arithmetic). Everything handed back to the caller is text: integers in %d
** form, doubles in %.15g form.
**
** Whether a comparison or a sort is numeric or textual is not a property of the values but of the
** expressions' datatypes, which the compiler decides (compile.cpp); the functions here take that
** decision as an argument.
*/
#ifndef QUORVANE_SQLITE2_SQL_VALUE_H
#define QUORVANE_SQLITE2_SQL_VALUE_H

#ifndef QUORVANE_LAYER_SQLITE2_SQL
#error "value.h is inside the engine: only code that links sqlite2_sql may include it"
#endif

#include <cstdint>
#include <list>
#include <string>
#include <unordered_set>
#include <vector>

namespace sqlite2 {

// One SQL value. For Text, s holds the bytes (no NUL inside in practice; stored text ends at its
// first NUL anyway).
struct Value {
    enum Type : uint8_t { Null, Int, Real, Text };
    Type type = Null;
    int32_t i = 0;  // Int
    double r = 0;   // Real
    std::string s;  // Text

    static Value null() { return Value(); }
    static Value integer(int32_t v) {
        Value x;
        x.type = Int;
        x.i = v;
        return x;
    }
    static Value real(double v) {
        Value x;
        x.type = Real;
        x.r = v;
        return x;
    }
    static Value text(std::string v) {
        Value x;
        x.type = Text;
        x.s = std::move(v);
        return x;
    }
    static Value text(const char* z, size_t n) {
        Value x;
        x.type = Text;
        x.s.assign(z, n);
        return x;
    }

    bool isNull() const { return type == Null; }
};

// The text the caller sees ("" for NULL; check isNull first).
std::string valueText(const Value& v);
// C atof of the text form: numbers for arithmetic on stored text ('12abc' is 12).
double valueToDouble(const Value& v);
// The library's integer test for rowid lookups: integers, and text or doubles with an integral
// value in 32-bit range ('5.0' is 5). False for NULL and anything else.
bool valueToRowid(const Value& v, int32_t* out);
// Truth of a WHERE result: NULL is false, an integer unless 0, a text by valueToInt32 (so
// '1e-3' and '12abc' are true, '0.5', ' 12' and '4294967296' false), a double by its value
// truncated to an integer.
bool valueIsTrue(const Value& v);

// The 32-bit integer the library makes of a value for the bit operators (& | ~ << >>) and for
// truth. An integer is itself. A text is read as an optional minus sign and decimal digits,
// stopping at anything else, and the digits wrap in 32 bits: '4294967297' is 1,
// '9223372036854775808' is 0, '1.5' is 1, '1e3' is 1, ' 12' and 'abc' are 0. Where no recorded
// answer shows the library (a double, a text that begins with '+', digits beyond 2^63), the value
// is its number clamped to 32 bits, as the engine has always read it.
int32_t valueToInt32(const Value& v);
// The number of a value clamped to 32 bits (an integer is itself): the engine's reading wherever no
// recorded answer shows the library's (the operands of %, for one).
int32_t valueToInt32Clamped(const Value& v);
// The same for an argument of substr(): a text wraps only when it is a whole integer of at most
// 2^63 - 1 in magnitude ('4294967297' is 1); anything else keeps the clamped reading.
int32_t substrArgument(const Value& v);
// The low 32 bits of the digits digits[0..n) (with a minus before them when negative) read as a
// signed 64-bit number that saturates: 4294967297 is 1, -2147483649 is 2147483647,
// 9223372036854775808 is 2^63 - 1, so -1. This is how the library reads a column number of
// ORDER BY, a LIMIT or an OFFSET, and a negative literal. *magnitude is the number's magnitude,
// or UINT64_MAX beyond 2^63, where no recorded answer shows what the library does.
int32_t low32OfSaturated(const char* digits, size_t n, bool negative, uint64_t* magnitude);

// Compares two non-NULL values. numeric: at least one operand has a numeric datatype (then
// integers compare as integers, number-looking texts by value, a number before a non-number);
// otherwise both are compared as text, byte by byte. Returns <0, 0 or >0.
int compareValues(const Value& a, const Value& b, bool numeric);

// Compares two sort keys of one ORDER BY term (ascending). NULL first; numeric terms put
// number-looking values first, by value, then other texts in byte order.
int compareSortKeys(const Value& a, const Value& b, bool numeric);

// LIKE (ASCII case folding, % and _ over UTF-8 characters, no escape) and GLOB (* ? [..] [^..]).
bool likeMatch(const char* pattern, const char* text);
bool globMatch(const char* pattern, const char* text);

// The set behind "x IN (v1, v2, ...)" and "x IN (SELECT ...)": exact text membership, and the
// order in which a lookup driven by the set visits its members.
//
// A value list keeps the library's hash-table order: each new key goes in front of the most recent
// key of its bucket, or at the front of the list, and the table doubles (re-inserting in list
// order) when it would hold more keys than buckets. A subquery's set is kept in byte order of the
// texts, without duplicates, the way the library's temporary table returns it.
class ValueSet {
public:
    enum class Kind { HashOrder, Sorted };
    explicit ValueSet(Kind kind = Kind::HashOrder) : kind_(kind) {}

    void insert(const std::string& text);
    bool contains(const std::string& text) const { return members_.count(text) != 0; }
    // Members in visiting order.
    const std::vector<std::string>& ordered() const;
    size_t size() const { return members_.size(); }

private:
    void placeInHashOrder(const std::string& key);
    Kind kind_;
    std::unordered_set<std::string> members_;
    std::list<std::string> order_;                          // HashOrder: the visiting list
    std::vector<std::list<std::string>::iterator> newest_;  // per bucket; end() when empty
    std::vector<bool> bucketUsed_;
    size_t buckets_ = 8;
    mutable std::vector<std::string> flat_;  // ordered() cache
    mutable bool flatValid_ = false;
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_SQL_VALUE_H
