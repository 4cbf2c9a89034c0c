#include "settings/RegistryKey.h"

#include <cwchar>

RegistryKey::~RegistryKey() { close(); }

void RegistryKey::close() {
    if (handle) RegCloseKey(handle);
    handle = nullptr;
}

void RegistryKey::open(const wchar_t* company, const wchar_t* product) {
    close();
    // Built as a string rather than in a fixed buffer, so a long name cannot be cut into the
    // path of some other key; the registry itself rejects paths that are too long.
    std::wstring path = L"Software\\";
    path += company ? company : L"";
    path += L'\\';
    path += product ? product : L"";

    HKEY key = nullptr;
    // Full access and creation match the owner program's own use of its key; we only ever read.
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, const_cast<wchar_t*>(L""), 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr);
    handle = (rc == ERROR_SUCCESS) ? key : nullptr;
}

std::wstring RegistryKey::getString(const wchar_t* section, const wchar_t* key, const wchar_t* def) {
    std::wstring out;
    readString(section, key, def, out);
    return out;
}

bool RegistryKey::readString(const wchar_t* section, const wchar_t* key, const wchar_t* def,
                             std::wstring& out) {
    out = def ? def : L"";
    if (!handle) return false;

    HKEY sub = nullptr;
    // Reading needs no more than query rights, so a key we may read but not write still reads.
    if (RegOpenKeyExW(handle, section ? section : L"", 0, KEY_QUERY_VALUE, &sub) != ERROR_SUCCESS || !sub)
        return false;

    // The buffer is twice the byte budget and starts zeroed, and the length is taken from the
    // byte count the call reports: a value stored without its terminating null still ends here.
    wchar_t buffer[kValueBudgetBytes] = {};
    DWORD type = REG_NONE;
    DWORD bytes = kValueBudgetBytes;
    LONG rc = RegQueryValueExW(sub, key, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(sub);

    // A value of another type would come out as arbitrary bytes taken for text.
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    if (bytes > kValueBudgetBytes) bytes = kValueBudgetBytes;
    size_t count = bytes / sizeof(wchar_t);
    out.assign(buffer, wcsnlen(buffer, count));
    return true;
}
