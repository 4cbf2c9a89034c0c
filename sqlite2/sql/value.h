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
// Truth of a WHERE result: NULL is false, numbers by value, text by its leading number.
bool valueIsTrue(const Value& v);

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
