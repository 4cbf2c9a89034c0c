// Window: the thin base of our Win32 wrappers. It holds one window handle and nothing else; it
// borrows the handle (Attach/Detach) unless a derived class says it owns it.
//
// Classes in this file: Window.
#pragma once

#include <windows.h>

#include <cassert>
#include <string>

namespace ui {

class Window {
public:
    Window() = default;
    explicit Window(HWND hWnd) : m_hWnd(hWnd) {}
    virtual ~Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Attributes
    HWND GetHandle() const { return m_hWnd; }
    bool IsAttached() const { return m_hWnd != nullptr; }

    std::wstring GetWindowText() const;
    void SetWindowText(const wchar_t* text) {
        assert(::IsWindow(m_hWnd));
        ::SetWindowTextW(m_hWnd, text);
    }
    HWND GetDlgItem(int id) const {
        assert(::IsWindow(m_hWnd));
        return ::GetDlgItem(m_hWnd, id);
    }

    // Operations
    // Takes over an existing window (a control made from a dialog template); the wrapper does
    // not destroy it.
    void Attach(HWND hWnd) {
        assert(m_hWnd == nullptr);
        m_hWnd = hWnd;
    }
    HWND Detach() {
        HWND h = m_hWnd;
        m_hWnd = nullptr;
        return h;
    }
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        assert(::IsWindow(m_hWnd));
        return ::SendMessageW(m_hWnd, msg, wParam, lParam);
    }

protected:
    HWND m_hWnd = nullptr;  // the window; null while not attached or after destruction
};

}  // namespace ui
