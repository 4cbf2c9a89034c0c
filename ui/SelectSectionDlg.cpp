#include "ui/SelectSectionDlg.h"

#include "ui/framework/Application.h"
#include "ui/framework/WaitCursor.h"

namespace {

const wchar_t kTreeCut[] =
    L"フォルダの中に同じフォルダが何重にも入っているため、フォルダツリーを途中までしか表示できません。";
const wchar_t kTreeUnread[] =
    L"データベースを読み込めなかったため、フォルダツリーを途中までしか表示できません。";

}  // namespace

CSelectSectionDlg::CSelectSectionDlg(ConnectionRef* pConnection, HWND parent)
    : ui::Dialog(IDD, parent),
      m_nSelectedId(0),
      m_fillResult(CFolderTreeCtrl::FillResult::Complete),
      m_pConnection(pConnection) {}

CSelectSectionDlg::~CSelectSectionDlg() = default;

void CSelectSectionDlg::DoDataExchange(bool save) {
    ExchangeText(save, IDC_STATIC_PROMPT, m_strPrompt);
    ExchangeControl(IDC_FOLDER_TREE, m_tree);
}

BOOL CSelectSectionDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    {
        // Filled at every opening, so the dialog always shows the database as it is now. A lock
        // of P-Study System's is waited for a few seconds first.
        ui::WaitCursor wait;
        m_fillResult = m_tree.Fill(*m_pConnection);
    }
    switch (m_fillResult) {
    case CFolderTreeCtrl::FillResult::Busy:
        // What could be read is not the tree: choosing from it would replace the user's choice by
        // whatever it happened to hold. The dialog never shows.
        EndDialog(IDCANCEL);
        return FALSE;
    case CFolderTreeCtrl::FillResult::Failed:
        // The items that could be read are shown; the user learns why the rest is missing.
        ui::AppMessageBox(m_hWnd, kTreeUnread, MB_OK);
        break;
    case CFolderTreeCtrl::FillResult::TooManyItems: ui::AppMessageBox(m_hWnd, kTreeCut, MB_OK); break;
    case CFolderTreeCtrl::FillResult::Complete:
    case CFolderTreeCtrl::FillResult::NoTables: break;
    }
    const bool preselected = m_tree.SelectItemById(m_nSelectedId);
    UpdateData(false);
    // The keyboard starts in the tree, on the current choice, so that the arrow keys move through
    // the collections rather than between the buttons.
    ::SetFocus(m_tree.GetHandle());
    // A tree-view that gets the focus without a selection selects its first item; with no choice
    // to show, nothing is to be selected (OK then hands back -1).
    if (!preselected) m_tree.SelectItem(nullptr);
    return FALSE;
}

void CSelectSectionDlg::OnOK() {
    m_nSelectedId = m_tree.GetSelectedId();
    ui::Dialog::OnOK();
}
