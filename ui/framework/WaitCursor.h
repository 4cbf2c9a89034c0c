// WaitCursor: the hourglass for the lifetime of the object, for work on the user-interface thread
// that keeps the window from answering for a noticeable time (a read that waits out a lock of
// P-Study System's). The previous cursor comes back when the object goes.
//
// Classes in this file: WaitCursor.
#pragma once

#include <windows.h>

namespace ui {

class WaitCursor {
public:
    WaitCursor() : m_hPrevious(::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)))) {}  // IDC_WAIT
    ~WaitCursor() { ::SetCursor(m_hPrevious); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_hPrevious;  // shown again at the end
};

}  // namespace ui
