// ToolTip: wrapper of a tooltip common control that the wrapper creates and owns: the window is
// destroyed with the wrapper (or earlier, with its owner window). One message per method.
//
// Classes in this file: ToolTip.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "ui/framework/Window.h"

namespace ui {

class ToolTip : public Window {
public:
    ToolTip() = default;
    ~ToolTip() override {
        if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    }

    // Operations
    // A popup tooltip window owned by owner, with style added to WS_POPUP.
    bool Create(HWND owner, DWORD style = 0);
    bool Activate(bool active) { return SendMessage(TTM_ACTIVATE, active ? TRUE : FALSE) != 0; }
    // Lets the tooltip see a mouse message meant for one of its tools.
    void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
};

}  // namespace ui
