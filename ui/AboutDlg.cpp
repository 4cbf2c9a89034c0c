/*
 * Writes the application version, formatted after "Quorvane  Version", into the about box's
 * version text once the base dialog has initialized.
 */
#include "ui/AboutDlg.h"

#include "platform/WideFormat.h"
#include "ui/Version.h"

BOOL CAboutDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    std::wstring text = platform::formatWide(L"Quorvane  Version %s", kAppVersion);
    ::SetDlgItemTextW(m_hWnd, IDC_VERSION_TEXT, text.c_str());
    return TRUE;
}
