// The version resource and the application manifest of the built programs, read back the way
// Windows reads them: Explorer's Properties through the version API, the loader through the
// manifest resource. test_ui is built with the programs' manifest, so the last test sees it take
// effect in a running process.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <string>
#include <vector>

#include "support/TestSupport.h"

using testsupport::narrow;
using testsupport::widen;

namespace {

const char* const kPrograms[] = {"Quorvane.exe", "pssdb-export.exe", "sqlite2-query.exe"};

std::wstring programPath(const char* name) { return widen(testsupport::binDir() + "/" + name); }

std::wstring versionString(const std::vector<char>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    std::wstring key = std::wstring(L"\\StringFileInfo\\041104b0\\") + name;
    if (!::VerQueryValueW(info.data(), key.c_str(), &value, &length) || !value) return L"<absent>";
    return static_cast<const wchar_t*>(value);
}

// The manifest as the loader finds it: resource 1 of type RT_MANIFEST.
std::string manifestOf(const std::wstring& path) {
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return "<not loadable>";
    std::string text = "<absent>";
    if (HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        const char* bytes = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
        if (bytes) text.assign(bytes, ::SizeofResource(module, found));
    }
    ::FreeLibrary(module);
    return text;
}

bool hasJapanese(const std::wstring& text) {
    for (wchar_t c : text) {
        if (c >= 0x3040 && c <= 0x9FFF) return true;
    }
    return false;
}

}  // namespace

TEST(ProgramResources, VersionInformationCarriesTheProjectVersion) {
    const std::wstring version = L"" QUORVANE_VERSION;
    unsigned major = 0, minor = 0, patch = 0;
    ASSERT_EQ(swscanf(version.c_str(), L"%u.%u.%u", &major, &minor, &patch), 3);
    for (const char* name : kPrograms) {
        SCOPED_TRACE(name);
        std::wstring path = programPath(name);
        DWORD ignored = 0;
        DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version resource";
        std::vector<char> info(size);
        ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), major);
        EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), minor);
        EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), patch);
        EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);

        // Explorer shows the strings of the language the translation table names: Japanese.
        WORD* translation = nullptr;
        ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                                     reinterpret_cast<void**>(&translation), &length));
        ASSERT_GE(length, 4u);
        EXPECT_EQ(translation[0], 0x0411);
        EXPECT_EQ(translation[1], 1200);

        EXPECT_EQ(versionString(info, L"ProductName"), L"Quorvane");
        EXPECT_EQ(versionString(info, L"CompanyName"), L"Quorvane developers");
        EXPECT_EQ(versionString(info, L"FileVersion"), version);
        EXPECT_EQ(versionString(info, L"ProductVersion"), version);
        EXPECT_EQ(versionString(info, L"OriginalFilename"), widen(name));
        std::wstring description = versionString(info, L"FileDescription");
        EXPECT_TRUE(hasJapanese(description)) << narrow(description);
    }
}

TEST(ProgramResources, ManifestAsksForCommonControlsScalingAndTheUsersRights) {
    const char* arch =
        sizeof(void*) == 4 ? "processorArchitecture=\"x86\"" : "processorArchitecture=\"amd64\"";
    for (const char* name : kPrograms) {
        SCOPED_TRACE(name);
        std::string manifest = manifestOf(programPath(name));
        for (const char* part :
             {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
              "<requestedExecutionLevel level=\"asInvoker\"",
              "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm<",
              ">PerMonitorV2, PerMonitor</dpiAwareness>",
              "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",  // Windows 7
              "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",  // 10 and 11
              arch}) {
            EXPECT_NE(manifest.find(part), std::string::npos) << part << "\n" << manifest;
        }
    }
}

TEST(ProgramResources, ManifestTakesEffect) {
    // Common Controls 6: the loader bound the comctl32 of the manifest's dependency, which lives
    // in the side-by-side store, not the version 5 of the system folder. (Its DllGetVersion is
    // no witness: Wine's answers 5.81 for both.)
    HMODULE comctl = ::GetModuleHandleW(L"comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    wchar_t path[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(comctl, path, MAX_PATH), 0u);
    std::wstring lower = path;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
    EXPECT_NE(lower.find(L"\\winsxs\\"), std::wstring::npos) << narrow(path);
    EXPECT_NE(lower.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6."), std::wstring::npos)
        << narrow(path);
    // The dialogs are laid out at the display's scale, not stretched by the system.
    EXPECT_TRUE(::IsProcessDPIAware());
}
