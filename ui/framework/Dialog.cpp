#include "ui/framework/Dialog.h"

#include <cassert>

#include "ui/framework/Application.h"

namespace ui {

namespace {

// Whether the dialog template places the window itself: a position other than 0,0, or a style by
// which the system places it. An unreadable template counts as placing itself: it is left alone.
bool templatePlacesItself(HINSTANCE hInstance, UINT templateId) {
    HRSRC resource =
        ::FindResourceW(hInstance, MAKEINTRESOURCEW(templateId), MAKEINTRESOURCEW(5));  // RT_DIALOG
    HGLOBAL loaded = resource ? ::LoadResource(hInstance, resource) : nullptr;
    const BYTE* bytes = loaded ? static_cast<const BYTE*>(::LockResource(loaded)) : nullptr;
    const DWORD size = resource ? ::SizeofResource(hInstance, resource) : 0;
    if (!bytes) return true;
    auto word = [bytes](size_t at) { return static_cast<WORD>(bytes[at] | bytes[at + 1] << 8); };
    // DLGTEMPLATEEX starts with version 1 and the signature 0xFFFF, then help id, extended style,
    // style, item count, x, y; the older DLGTEMPLATE with style, extended style, item count, x, y.
    const bool extended = size >= 4 && word(0) == 1 && word(2) == 0xFFFF;
    const size_t styleAt = extended ? 12 : 0;
    const size_t xAt = extended ? 18 : 10;
    if (size < xAt + 4) return true;
    const DWORD style = word(styleAt) | static_cast<DWORD>(word(styleAt + 2)) << 16;
    const bool positioned = word(xAt) != 0 || word(xAt + 2) != 0;
    return positioned || (style & (DS_CENTER | DS_CENTERMOUSE | DS_ABSALIGN)) != 0;
}

}  // namespace

Dialog::Dialog(UINT templateId, HWND parent) : m_nTemplateId(templateId), m_hWndParent(parent) {}

Dialog::~Dialog() {
    // DoModal destroys its window before returning; this only matters when a derived
    // constructor or handler left one behind.
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

HWND Dialog::FindOwner() const {
    if (m_hWndParent) return m_hWndParent;
    // Without an explicit parent the dialog belongs to the application's main window, or to the
    // popup that window currently has active (a dialog opened from another modal dialog).
    Application* app = Application::GetCurrent();
    Window* main = app ? app->GetMainWindow() : nullptr;
    HWND hMain = main ? main->GetHandle() : nullptr;
    if (!hMain || !::IsWindow(hMain)) return nullptr;
    HWND popup = ::GetLastActivePopup(hMain);
    return popup ? popup : hMain;
}

INT_PTR Dialog::DoModal() {
    assert(m_hWnd == nullptr);
    Application* app = Application::GetCurrent();
    HINSTANCE hInstance = app ? app->GetResourceInstance() : ::GetModuleHandleW(nullptr);

    HWND owner = FindOwner();
    bool reenableOwner = false;
    if (owner && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        reenableOwner = true;
    }

    m_bEnded = false;
    m_nResult = -1;
    m_bCenter = !templatePlacesItself(hInstance, m_nTemplateId);
    HWND hWnd = ::CreateDialogParamW(hInstance, MAKEINTRESOURCEW(m_nTemplateId), owner, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
    if (hWnd && !m_bEnded) {
        // Templates without WS_VISIBLE appear only now, after their initialisation.
        ::ShowWindow(hWnd, SW_SHOWNORMAL);
        ::UpdateWindow(hWnd);
    }

    MSG msg;
    while (hWnd && !m_bEnded && ::IsWindow(hWnd)) {
        BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // WM_QUIT ends the dialog and must reach the loop that owns the program.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            if (!m_bEnded) m_nResult = IDCANCEL;
            break;
        }
        if (got == -1) break;
        bool mine = msg.hwnd == hWnd || ::IsChild(hWnd, msg.hwnd);
        if (mine && PreTranslateMessage(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }

    if (hWnd && ::IsWindow(hWnd)) {
        // Hide first and give the owner back its input before destroying, so that activation
        // returns to the owner rather than to another application's window.
        ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    if (reenableOwner) ::EnableWindow(owner, TRUE);
    if (owner && ::GetActiveWindow() == hWnd) ::SetActiveWindow(owner);
    if (hWnd && ::IsWindow(hWnd)) ::DestroyWindow(hWnd);
    m_hWnd = nullptr;
    return m_nResult;
}

void Dialog::EndDialog(INT_PTR result) {
    m_nResult = result;
    m_bEnded = true;
    // EndDialog may run inside a message sent from another thread, which GetMessage handles
    // without returning; a posted message wakes the loop up so that it sees the end.
    if (m_hWnd) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
}

bool Dialog::UpdateData(bool save) {
    DoDataExchange(save);
    return true;
}

void Dialog::CenterWindow() {
    assert(::IsWindow(m_hWnd));
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (owner && (!::IsWindowVisible(owner) || ::IsIconic(owner))) owner = nullptr;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!::GetMonitorInfoW(::MonitorFromWindow(owner ? owner : m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const RECT area = monitor.rcWork;
    RECT around = area;
    if (owner) ::GetWindowRect(owner, &around);
    RECT rect;
    ::GetWindowRect(m_hWnd, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    int x = (around.left + around.right) / 2 - width / 2;
    int y = (around.top + around.bottom) / 2 - height / 2;
    // An owner near the edge of the screen must not push the dialog off it.
    if (x + width > area.right) x = area.right - width;
    if (x < area.left) x = area.left;
    if (y + height > area.bottom) y = area.bottom - height;
    if (y < area.top) y = area.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Dialog::PreTranslateMessage(MSG& msg) { return ::IsDialogMessageW(m_hWnd, &msg) != FALSE; }

void Dialog::DoDataExchange(bool) {}

BOOL Dialog::OnInitDialog() {
    UpdateData(false);
    return TRUE;
}

void Dialog::OnOK() {
    if (!UpdateData(true)) return;
    EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::ExchangeText(bool save, int id, std::wstring& value) {
    HWND control = GetDlgItem(id);
    assert(control != nullptr);
    if (save) {
        int length = ::GetWindowTextLengthW(control);
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        int copied = ::GetWindowTextW(control, &text[0], length + 1);
        text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
        value = text;
    } else {
        ::SetWindowTextW(control, value.c_str());
    }
}

void Dialog::ExchangeControl(int id, Window& control) {
    if (control.IsAttached()) return;
    HWND hControl = GetDlgItem(id);
    assert(hControl != nullptr);
    control.Attach(hControl);
}

bool Dialog::ProcessMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
    switch (msg) {
    case WM_INITDIALOG:  // BOOL OnInitDialog()
        result = OnInitDialog();
        return true;
    case WM_COMMAND:
        // Commands come from buttons (BN_CLICKED, 0), menus (0) and accelerators (1).
        if (HIWORD(wParam) > 1) return false;
        switch (LOWORD(wParam)) {
        case IDOK:  // void OnOK()
            OnOK();
            return true;
        case IDCANCEL:  // void OnCancel()
            OnCancel();
            return true;
        }
        return false;
    case WM_NCDESTROY: {
        Application* app = Application::GetCurrent();
        if (app && app->GetMainWindow() == this) app->SetMainWindow(nullptr);
        return false;
    }
    }
    return false;
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Dialog* self;
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<Dialog*>(lParam);
        ::SetWindowLongPtrW(hWnd, DWLP_USER, lParam);
        self->m_hWnd = hWnd;
    } else {
        self = reinterpret_cast<Dialog*>(::GetWindowLongPtrW(hWnd, DWLP_USER));
    }
    // Messages before WM_INITDIALOG (WM_SETFONT) belong to the system alone.
    if (!self) return FALSE;
    // Placed before the initialisation, so that what it does (a message box over the dialog)
    // already sees the dialog where it will show; the window is still hidden then.
    if (msg == WM_INITDIALOG && self->m_bCenter) self->CenterWindow();

    LRESULT result = 0;
    bool handled = self->ProcessMessage(msg, wParam, lParam, result);
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hWnd, DWLP_USER, 0);
        self->m_hWnd = nullptr;
    }
    if (!handled) return FALSE;
    switch (msg) {
    // These return their result directly from the dialog procedure.
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return static_cast<INT_PTR>(result);
    }
    ::SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}

}  // namespace ui
