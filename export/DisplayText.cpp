// Makes names display-safe for the export's questions. A right-to-left override (U+202E) in a
// collection's name would make the question read differently from what is written to disk; a
// line break would make one path look like two.
#include "export/DisplayText.h"

namespace {

// Characters shown as their code: invisible, or changing the order or lines of what follows.
bool isHiddenFormatCharacter(wchar_t c) {
    return (c >= 0x80 && c <= 0x9F)          // C1 controls (U+0085 breaks lines)
           || c == 0x061C                    // Arabic letter mark
           || (c >= 0x200B && c <= 0x200F)   // zero-width spaces and joiners, LRM, RLM
           || (c >= 0x2028 && c <= 0x202E)   // line and paragraph separators, embeddings, overrides
           || (c >= 0x2060 && c <= 0x206F)   // word joiner, invisible operators, isolates
           || c == 0xFEFF                    // zero-width no-break space
           || (c >= 0xFFF9 && c <= 0xFFFB);  // interlinear annotation
}

void appendCode(std::wstring& out, wchar_t c) {
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    out += L"<U+";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    out += L'>';
}

}  // namespace

wchar_t controlPicture(wchar_t c) {
    if (c < 0x20) return static_cast<wchar_t>(0x2400 + c);
    if (c == 0x7F) return static_cast<wchar_t>(0x2421);
    return c;
}

std::wstring displaySafe(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (isHiddenFormatCharacter(c)) {
            appendCode(out, c);
        } else {
            out += controlPicture(c);
        }
    }
    return out;
}
