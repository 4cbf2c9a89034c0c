#include "ui/SelectSectionDlg.h"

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
    m_tree.Fill(*m_pConnection);
    m_tree.SelectItemById(m_nSelectedId);  // an id no item carries leaves nothing selected
    UpdateData(false);
    return TRUE;
}

void CSelectSectionDlg::OnOK() {
    m_nSelectedId = m_tree.GetSelectedId();
    ui::Dialog::OnOK();
}
