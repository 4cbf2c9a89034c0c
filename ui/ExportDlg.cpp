#include "ui/ExportDlg.h"

#include <cstdio>

#include "model/FolderHierarchy.h"
#include "platform/WideFormat.h"
#include "ui/AboutDlg.h"
#include "ui/ExportApp.h"
#include "ui/SelectSectionDlg.h"
#include "ui/Version.h"

CExportDlg::CExportDlg(HWND parent) : ui::Dialog(IDD, parent), m_nSectionId(-1) {
    m_hIcon = ::LoadIconW(GetExportApp().GetResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

CExportDlg::~CExportDlg() = default;

void CExportDlg::DoDataExchange(bool save) { ExchangeText(save, IDC_EDIT_SECTION, m_strSection); }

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

    CExportApp& app = GetExportApp();
    ConnectionRef conn = app.m_database.createConnection();
    // P-Study System writes this value; we only read it, to start from the collection the user
    // last worked on there.
    m_strSection = app.m_registryKey.getString(L"config", L"last-section", L"");
    std::wprintf(L"last-section : /%ls/\n", m_strSection.c_str());
    std::fflush(stdout);
    m_nSectionId = resolvePath(conn, 0, m_strSection);

    UpdateData(false);
    return TRUE;
}

void CExportDlg::OnCancel() { ui::Dialog::OnCancel(); }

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
    // The history items are saved by the application object after the dialog has ended; they
    // always go out as -1.
    AppSettings& settings = GetExportApp().m_settings;
    for (int i = 0; i < AppSettings::kHistoryCount; ++i) settings.clipboardCopytimeHistory[i].value = -1;
}

void CExportDlg::OnSelect() {
    ConnectionRef conn = GetExportApp().m_database.createConnection();
    CSelectSectionDlg dlg(&conn);
    dlg.m_strPrompt = L"解析する問題集を選択してください";
    dlg.m_nSelectedId = m_nSectionId;
    if (dlg.DoModal() == IDOK) {
        m_nSectionId = dlg.m_nSelectedId;
        std::wstring path;
        buildPath(conn, path, m_nSectionId);  // a partial path is shown as it is
        m_strSection = path;
        UpdateData(false);
    }
}
