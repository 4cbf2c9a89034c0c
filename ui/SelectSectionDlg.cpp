#include "ui/SelectSectionDlg.h"

#include "ui/framework/Application.h"

namespace {

const wchar_t kTreeCut[] =
    L"フォルダの中に同じフォルダが何重にも入っているため、フォルダツリーを途中までしか表示できません。";

}  // namespace

CSelectSectionDlg::CSelectSectionDlg(ConnectionRef* pConnection, HWND parent)
    : ui::Dialog(IDD, parent), m_nSelectedId(0), m_pConnection(pConnection) {}

CSelectSectionDlg::~CSelectSectionDlg() = default;

void CSelectSectionDlg::DoDataExchange(bool save) {
    ExchangeText(save, IDC_STATIC_PROMPT, m_strPrompt);
    ExchangeControl(IDC_FOLDER_TREE, m_tree);
}

BOOL CSelectSectionDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // Filled at every opening, so the dialog always shows the database as it is now.
    if (m_tree.Fill(*m_pConnection) == CFolderTreeCtrl::FillResult::TooManyItems) {
        // The items that fit are shown; the user learns why the rest is missing.
        ui::AppMessageBox(m_hWnd, kTreeCut, MB_OK);
    }
    m_tree.SelectItemById(m_nSelectedId);  // an id no item carries leaves nothing selected
    UpdateData(false);
    return TRUE;
}

void CSelectSectionDlg::OnOK() {
    m_nSelectedId = m_tree.GetSelectedId();
    ui::Dialog::OnOK();
}
