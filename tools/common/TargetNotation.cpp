// Reading and writing the command line's ids and escaped element paths.
#include "tools/common/TargetNotation.h"

#include "tools/common/TreeOrder.h"

namespace targetnotation {

IdParse parseElementId(const std::wstring& text, int& out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == L'-') {
        negative = true;
        ++i;
    }
    // An empty text or a lone "-" has no digits and is NotANumber.
    if (i == text.size()) return IdParse::NotANumber;
    long long value = 0;
    bool tooLarge = false;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return IdParse::NotANumber;
        // Past 2147483648 the value stops growing, so a long run of digits cannot overflow long
        // long, while every later character is still checked to be a digit.
        if (!tooLarge) {
            value = value * 10 + (text[i] - L'0');
            if (value > 2147483648LL) tooLarge = true;
        }
    }
    if (negative) value = -value;
    // Only with a minus does 2147483648 fit: "-2147483648" gives the lowest int, while
    // "2147483648" is OutOfRange.
    if (tooLarge || value > 2147483647LL || value < -2147483647LL - 1) return IdParse::OutOfRange;
    out = static_cast<int>(value);
    return IdParse::Id;
}

std::vector<std::wstring> splitPath(const std::wstring& path) {
    // The list starts with one empty name, so an empty path gives one empty name and "a/" gives
    // "a" and "".
    std::vector<std::wstring> names(1);
    for (size_t i = 0; i < path.size(); ++i) {
        // A backslash escapes only when a character follows it; a final backslash falls to the
        // last branch and is kept.
        if (path[i] == L'\\' && i + 1 < path.size()) {
            names.back() += path[++i];
        } else if (path[i] == L'/') {
            names.emplace_back();
        } else {
            names.back() += path[i];
        }
    }
    return names;
}

void appendName(std::wstring& path, const std::wstring& name, bool topLevel) {
    if (!topLevel) path += L'/';
    for (wchar_t c : name) {
        if (c == L'/' || c == L'\\') path += L'\\';
        path += c;
    }
}

std::wstring asTarget(const std::wstring& path) {
    int id = 0;
    // Only NotANumber stays bare: an OutOfRange digit run such as "99999999999" also gets the
    // backslash.
    if (parseElementId(path, id) == IdParse::NotANumber) return path;
    return L'\\' + path;
}

std::wstring joinPath(const std::vector<std::wstring>& names) {
    std::wstring path;
    for (size_t n = 0; n < names.size(); ++n) appendName(path, names[n], n == 0);
    return asTarget(path);
}

}  // namespace targetnotation

ElementNaming targetnotation::listNaming() {
    ElementNaming naming;
    naming.appendName = appendName;
    naming.asTarget = asTarget;
    // Elsewhere order is left as ElementNaming sets it.
    if (treeorder::sortsLikeTheTree()) naming.order = treeorder::treeOrder;
    return naming;
}
