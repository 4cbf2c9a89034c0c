/*
 * Registers one application object as the current one, named after its executable, and runs its
 * message loop once OnInitInstance succeeds. AppMessageBox reaches it through s_current and uses
 * that name as every message box's caption.
 */
#include "ui/framework/Application.h"

#include <cassert>

namespace ui {

Application* Application::s_current = nullptr;

namespace {

// The executable's file name without folder and extension ("Quorvane" for ...\Quorvane.exe).
std::wstring moduleBaseName(HINSTANCE hInstance) {
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(hInstance, path, MAX_PATH);
    // Zero means the call failed, and a length of MAX_PATH means the path was cut off; either
    // gives an empty name.
    if (length == 0 || length >= MAX_PATH) return std::wstring();
    std::wstring name(path, length);
    size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
    size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos) name.erase(dot);
    return name;
}

}  // namespace

Application::Application() : m_hInstance(::GetModuleHandleW(nullptr)), m_name(moduleBaseName(m_hInstance)) {
    // Only one application object may exist at a time.
    assert(s_current == nullptr);
    s_current = this;
}

Application::~Application() {
    if (s_current == this) s_current = nullptr;
}

int Application::Run() {
    if (!OnInitInstance()) return 0;
    MSG msg;
    BOOL got;
    while ((got = ::GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        // GetMessageW returns -1 on error and 0 only for WM_QUIT.
        if (got == -1) return -1;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // The loop ends on WM_QUIT, whose wParam carries the code given to PostQuitMessage.
    return static_cast<int>(msg.wParam);
}

int AppMessageBox(HWND owner, const wchar_t* text, UINT type) {
    Application* app = Application::GetCurrent();
    // Without a current application the caption is empty.
    return ::MessageBoxW(owner, text, app ? app->GetName().c_str() : L"", type);
}

}  // namespace ui
