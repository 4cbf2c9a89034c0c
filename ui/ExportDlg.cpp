#include "ui/ExportDlg.h"

#include <shlobj.h>

#include <cstdio>

#include "export/ExportFiles.h"
#include "export/PssDbWriter.h"
#include "export/RootFolderName.h"
#include "model/FolderHierarchy.h"
#include "platform/WideFormat.h"
#include "ui/AboutDlg.h"
#include "ui/ExportApp.h"
#include "ui/ExportMessages.h"
#include "ui/SelectSectionDlg.h"
#include "ui/Version.h"
#include "ui/framework/WaitCursor.h"

namespace {

// The root folder has no name and its path is empty: the field shows its name in brackets, so that
// it does not look like nothing chosen. Display only; m_strSection stays empty.
std::wstring rootLabel() { return std::wstring(L"（") + kRootFolderName + L"）"; }

const wchar_t kBusySelect[] =
    L"P-Study System がデータベースを使用中のため、読み込めませんでした。しばらくしてからもう一度選択してください。";

// The timer that retries a lookup which met P-Study System's lock, and its period. Each try
// fails at once while the lock is held, so trying often costs nothing and finds the lock gone
// soon after P-Study System lets go.
const UINT_PTR kLookupTimer = 1;
const UINT kLookupRetryMs = 500;

// The timer of a command waiting for the lock, its period, and how long one try may wait for
// the lock on this thread: well below what a user notices as a window that does not answer.
// The whole wait lasts as long as a task of the database may wait (StudyDatabase::kLockWaitMs).
const UINT_PTR kLockWaitTimer = 2;
const UINT kLockRetryMs = 250;
const int kLockStepMs = 200;

bool isBusy(const sqliteplus::QueryFailure& failure) {
    return failure.failed && classifyReadFailure(failure.code) == WriteFailure::DatabaseBusy;
}

}  // namespace

CExportDlg::CExportDlg(HWND parent) : ui::Dialog(IDD, parent), m_nSectionId(-1), m_bLookupPending(false) {
    m_hIcon = ::LoadIconW(GetExportApp().GetResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

CExportDlg::~CExportDlg() = default;

void CExportDlg::DoDataExchange(bool save) {
    // The field is read-only and may show the root's label rather than the path: it is written
    // from the members, never read back into them.
    if (save) return;
    std::wstring shown = m_nSectionId == 0 && m_strSection.empty() ? rootLabel() : m_strSection;
    ExchangeText(false, IDC_EDIT_SECTION, shown);
}

bool CExportDlg::ProcessMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (msg) {
    case WM_SYSCOMMAND:  // bool OnSysCommand(UINT id)
        if (OnSysCommand(static_cast<UINT>(wParam))) return true;
        break;
    case WM_PAINT:  // bool OnPaint()
        if (OnPaint()) return true;
        break;
    case WM_QUERYDRAGICON:  // HICON OnQueryDragIcon()
        result = reinterpret_cast<LRESULT>(OnQueryDragIcon());
        return true;
    case WM_DESTROY:  // void OnDestroy(); the system's own destroy handling runs as well
        OnDestroy();
        return false;
    case WM_TIMER:  // void OnTimer(UINT_PTR id)
        OnTimer(static_cast<UINT_PTR>(wParam));
        return true;
    case WM_SETCURSOR:  // bool OnSetCursor()
        if (!OnSetCursor()) break;
        result = TRUE;
        return true;
    case WM_COMMAND:
        if (HIWORD(wParam) > 1) break;
        switch (LOWORD(wParam)) {
        case IDM_FILE_EXIT: OnFileExit(); return true;
        case IDM_HELP_ABOUT: OnHelpAbout(); return true;
        case IDM_TOOLS_OPTIONS: OnToolsOptions(); return true;
        case IDC_BUTTON_SELECT: OnSelect(); return true;
        case IDC_BUTTON_OUTPUT: OnOutput(); return true;
        }
        break;
    }
    return ui::Dialog::ProcessMessage(msg, wParam, lParam, result);
}

BOOL CExportDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();

    HMENU sysMenu = ::GetSystemMenu(m_hWnd, FALSE);
    if (sysMenu) {
        wchar_t about[256] = {};
        if (::LoadStringW(GetExportApp().GetResourceInstance(), IDS_ABOUTBOX, about, 256) > 0) {
            ::AppendMenuW(sysMenu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(sysMenu, MF_STRING, IDM_ABOUTBOX, about);
        }
    }

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    std::wstring caption = platform::formatWide(L"Quorvane Ver.%s", kAppVersion);
    SetWindowText(caption.c_str());

    // P-Study System writes this value; we only read it, to start from the collection the user
    // last worked on there.
    m_strSection = GetExportApp().m_registryKey.getString(L"config", L"last-section", L"");
    std::wprintf(L"last-section : /%ls/\n", m_strSection.c_str());
    std::fflush(stdout);
    // While P-Study System is writing, the window comes up at once all the same, showing the
    // stored path; the lookup is done when the lock goes, or when a command needs it.
    GetExportApp().m_database.startLockWait(0);
    LookUpSection();

    // An earlier run may have left a hidden folder that another program held at the time: it
    // goes now, as do the leftovers of an export that was cut off.
    wchar_t desktop[kExportPathCapacity] = {};
    if (getSpecialFolderPath(CSIDL_DESKTOP, desktop)) recoverInterruptedExports(desktop);

    ShowSection();
    return TRUE;
}

void CExportDlg::OnOK() {
    // Enter with the focus in the field would otherwise end the program. A focused button still
    // takes Enter as its click.
}

void CExportDlg::OnCancel() { ui::Dialog::OnCancel(); }

bool CExportDlg::LookUpSection() {
    ConnectionRef conn = GetExportApp().m_database.createConnection();
    conn->clearFailure();
    const int eid = resolvePath(conn, 0, m_strSection);
    if (isBusy(conn->getFailure())) {
        if (!m_bLookupPending) ::SetTimer(m_hWnd, kLookupTimer, kLookupRetryMs, nullptr);
        m_bLookupPending = true;
        return false;
    }
    // -1 when no element has that path (or another failure of the database kept it from
    // being found).
    m_nSectionId = eid;
    if (m_bLookupPending) ::KillTimer(m_hWnd, kLookupTimer);
    m_bLookupPending = false;
    return true;
}

void CExportDlg::RunCommand(LockWait what) {
    // No second try may start while this one shows a question or a dialog.
    ::KillTimer(m_hWnd, kLockWaitTimer);
    GetExportApp().m_database.startLockWait(kLockStepMs);
    bool done = true;
    switch (what) {
    case LockWait::None: break;
    case LockWait::Output: done = TryOutput(); break;
    case LockWait::Write: done = TryWrite(); break;
    case LockWait::Select: done = TrySelect(); break;
    }
    if (done) return;

    const DWORD now = ::GetTickCount();
    if (m_waitFor != what) {
        m_waitFor = what;
        m_waitStart = now;
    }
    if (now - m_waitStart >= static_cast<DWORD>(StudyDatabase::kLockWaitMs)) {
        EndLockWait();
        ui::AppMessageBox(
            m_hWnd, what == LockWait::Select ? kBusySelect : exportText(ExportMessage::DatabaseBusy), MB_OK);
        return;
    }
    ::SetTimer(m_hWnd, kLockWaitTimer, kLockRetryMs, nullptr);
    ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT, until the wait ends
}

void CExportDlg::EndLockWait() {
    ::KillTimer(m_hWnd, kLockWaitTimer);
    if (m_waitFor == LockWait::None) return;
    m_waitFor = LockWait::None;
    // The hourglass goes at once, not only when the mouse next moves over the window.
    POINT cursor;
    if (!::GetCursorPos(&cursor)) return;
    HWND under = ::WindowFromPoint(cursor);
    if (under == m_hWnd || ::IsChild(m_hWnd, under))
        ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));  // IDC_ARROW
}

bool CExportDlg::OnSetCursor() {
    // While a dialog of the command is open this window is disabled, and the wait is not what
    // the user waits for.
    if (m_waitFor == LockWait::None || !::IsWindowEnabled(m_hWnd)) return false;
    ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
    return true;
}

void CExportDlg::OnTimer(UINT_PTR id) {
    if (id == kLockWaitTimer) {
        RunCommand(m_waitFor);
        return;
    }
    if (id != kLookupTimer) return;
    GetExportApp().m_database.startLockWait(0);
    if (m_bLookupPending) LookUpSection();
}

void CExportDlg::ShowSection() {
    UpdateData(false);
    // A long path is cut off on the right; its end names the collection itself. The caret at the
    // end scrolls the text so that the end is in view (the text is unchanged).
    HWND edit = GetDlgItem(IDC_EDIT_SECTION);
    const LPARAM length = ::GetWindowTextLengthW(edit);
    ::SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(length), length);
    ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

bool CExportDlg::OnSysCommand(UINT id) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
        return true;
    }
    // Everything else, the close command included (which ends the dialog through OnCancel), is
    // the system's.
    return false;
}

bool CExportDlg::OnPaint() {
    if (!::IsIconic(m_hWnd)) return false;
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    int cxIcon = ::GetSystemMetrics(SM_CXICON);
    int cyIcon = ::GetSystemMetrics(SM_CYICON);
    RECT rect;
    ::GetClientRect(m_hWnd, &rect);
    int x = (rect.right - rect.left - cxIcon + 1) / 2;
    int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    ::DrawIcon(dc, x, y, m_hIcon);
    ::EndPaint(m_hWnd, &ps);
    return true;
}

HICON CExportDlg::OnQueryDragIcon() { return m_hIcon; }

void CExportDlg::OnFileExit() { EndDialog(0); }

void CExportDlg::OnHelpAbout() {
    CAboutDlg about;
    about.DoModal();
}

void CExportDlg::OnToolsOptions() { ui::AppMessageBox(m_hWnd, L"まだオプションはないのです", MB_OK); }

void CExportDlg::OnDestroy() {
    ::KillTimer(m_hWnd, kLockWaitTimer);
    ::KillTimer(m_hWnd, kLookupTimer);
    m_waitFor = LockWait::None;
    // The history items are saved by the application object after the dialog has ended; they
    // always go out as -1.
    AppSettings& settings = GetExportApp().m_settings;
    for (int i = 0; i < AppSettings::kHistoryCount; ++i) settings.clipboardCopytimeHistory[i].value = -1;
}

void CExportDlg::OnOutput() {
    // A command that waits already has the user's press; the next one waits its turn.
    if (m_waitFor != LockWait::None) return;
    RunCommand(LockWait::Output);
}

void CExportDlg::OnSelect() {
    // A command that waits already has the user's press; the next one waits its turn.
    if (m_waitFor != LockWait::None) return;
    RunCommand(LockWait::Select);
}

bool CExportDlg::TrySelect() {
    // The tree opens on the current choice: one that waits for the lock is looked up first.
    if (m_bLookupPending && !LookUpSection()) return false;
    ConnectionRef conn = GetExportApp().m_database.createConnection();
    CSelectSectionDlg dlg(&conn);
    dlg.m_strPrompt = L"解析する問題集を選択してください";
    dlg.m_nSelectedId = m_nSectionId;
    const INT_PTR result = dlg.DoModal();
    // The tree could not be read: the dialog did not show, and the choice stays.
    if (dlg.m_fillResult == CFolderTreeCtrl::FillResult::Busy) return false;
    EndLockWait();
    if (result == IDOK) {
        m_nSectionId = dlg.m_nSelectedId;
        std::wstring path;
        GetExportApp().m_database.startLockWait(kLockStepMs);
        buildPath(conn, path, m_nSectionId);  // a partial path is shown as it is
        m_strSection = path;
        ShowSection();
    }
    return true;
}
