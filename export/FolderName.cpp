// Windows' rules for names, applied as plain text work: the result is the same on whichever
// platform the export runs or is tested.
#include "export/FolderName.h"

#include "export/DisplayText.h"

namespace {

void replaceAll(std::wstring& text, wchar_t from, wchar_t to) {
    for (wchar_t& c : text) {
        if (c == from) c = to;
    }
}

bool equalsAsciiNoCase(const std::wstring& text, const wchar_t* ascii) {
    size_t i = 0;
    for (; ascii[i]; ++i) {
        if (i >= text.size()) return false;
        wchar_t c = text[i];
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
        if (c != ascii[i]) return false;
    }
    return i == text.size();
}

// The digits Windows accepts after COM and LPT in a device name: 0-9 and the superscripts 1-3.
bool isDeviceDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || c == 0x00B9 || c == 0x00B2 || c == 0x00B3;
}

// CON, PRN, AUX, NUL, COM0-9 and LPT0-9 (also with a superscript 1, 2 or 3) name devices whatever
// extension follows them.
bool isReservedDeviceName(const std::wstring& name) {
    std::wstring base = name.substr(0, name.find(L'.'));
    // Windows also ignores trailing spaces of the base name when it looks for a device.
    while (!base.empty() && base.back() == L' ') base.pop_back();
    static const wchar_t* const kPlain[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    for (const wchar_t* device : kPlain) {
        if (equalsAsciiNoCase(base, device)) return true;
    }
    if (base.size() == 4 && isDeviceDigit(base[3])) {
        std::wstring stem = base.substr(0, 3);
        if (equalsAsciiNoCase(stem, L"COM") || equalsAsciiNoCase(stem, L"LPT")) return true;
    }
    return false;
}

// A letter or digit in its full-width form (U+FF01..U+FF5E mirror U+0021..U+007E).
wchar_t fullWidth(wchar_t c) {
    return (c >= 0x21 && c <= 0x7E) ? static_cast<wchar_t>(c - 0x21 + 0xFF01) : c;
}

}  // namespace

void prepareFolderName(std::wstring& name) {
    // The look-alike passes, in this order; none of the replacements is touched by a later pass.
    replaceAll(name, L'\\', 0xFFE5);
    replaceAll(name, L'/', 0xFF0F);
    replaceAll(name, L':', 0xFF1A);
    replaceAll(name, L'*', 0xFF0A);
    replaceAll(name, L'?', 0xFF1F);
    replaceAll(name, L'"', 0x201D);
    replaceAll(name, L'<', 0xFF1C);
    replaceAll(name, L'>', 0xFF1E);
    replaceAll(name, L'|', 0xFF5C);

    // Names that would address something other than a new folder on the desktop.
    for (wchar_t& c : name) c = controlPicture(c);
    // Windows drops dots and spaces at the end of a name, so "A." would be "A" and ".." the parent.
    for (size_t i = name.size(); i > 0; --i) {
        wchar_t& c = name[i - 1];
        if (c == L'.') {
            c = 0xFF0E;
        } else if (c == L' ') {
            c = 0x3000;
        } else {
            break;
        }
    }
    if (isReservedDeviceName(name)) name[0] = fullWidth(name[0]);
    if (name.empty()) name = L"_";
}
