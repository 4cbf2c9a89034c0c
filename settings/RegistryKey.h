// RegistryKey: string reads below one key of HKEY_CURRENT_USER. It never writes a value; open()
// creates the key (empty) when it is missing. Every failure yields the caller's default.
#pragma once

#include <windows.h>

#include <string>

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Opens (creating when missing) HKEY_CURRENT_USER\Software\<company>\<product>. On failure the
    // key holds no handle and every read yields its default.
    void open(const wchar_t* company, const wchar_t* product);

    // Value `key` of sub-key `section` (backslashes separate levels), or def.
    virtual std::wstring getString(const wchar_t* section, const wchar_t* key, const wchar_t* def);
    // Stores the value (true) or def (false) into out. Only string values (REG_SZ, REG_EXPAND_SZ,
    // unexpanded) of at most 1024 bytes are read: 511 characters and their terminating null.
    virtual bool readString(const wchar_t* section, const wchar_t* key, const wchar_t* def,
                            std::wstring& out);

    HKEY getHandle() const { return handle; }

    // Bytes a value may occupy, terminating null included.
    static constexpr DWORD kValueBudgetBytes = 1024;

private:
    void close();

    HKEY handle = nullptr;  // the open key; null when open() failed or was not called
};
