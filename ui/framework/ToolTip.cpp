/*
 * Creates the popup tooltip window that a ToolTip wraps, using the application object's resource
 * module when one exists.
 */
#include "ui/framework/ToolTip.h"

#include "ui/framework/Application.h"

namespace ui {

bool ToolTip::Create(HWND owner, DWORD style) {
    Application* app = Application::GetCurrent();
    // Without an application object, the executable's own module is used.
    HINSTANCE hInstance = app ? app->GetResourceInstance() : ::GetModuleHandleW(nullptr);
    m_hWnd = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | style, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, hInstance, nullptr);
    return m_hWnd != nullptr;
}

}  // namespace ui
