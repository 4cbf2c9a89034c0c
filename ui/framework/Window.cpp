/*
 * Reads a window's caption into a string.
 */
#include "ui/framework/Window.h"

namespace ui {

std::wstring Window::GetWindowText() const {
    assert(::IsWindow(m_hWnd));
    int length = ::GetWindowTextLengthW(m_hWnd);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int copied = ::GetWindowTextW(m_hWnd, &text[0], length + 1);
    // The string is trimmed to the characters actually copied, or emptied when nothing was copied.
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

}  // namespace ui
