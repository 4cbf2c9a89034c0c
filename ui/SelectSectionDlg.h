// CSelectSectionDlg: the modal dialog (template 130) in which the user picks the question
// collection to export: any item of the folder tree, the root, a folder or a section.
#pragma once

#include <string>

#include "model/QueryHelpers.h"
#include "ui/FolderTreeCtrl.h"
#include "ui/framework/Dialog.h"
#include "ui/resource.h"

class CSelectSectionDlg : public ui::Dialog {
public:
    enum { IDD = IDD_SELECT_SECTION };

    // pConnection: the caller's handle, which it keeps alive while the dialog exists.
    explicit CSelectSectionDlg(ConnectionRef* pConnection, HWND parent = nullptr);
    ~CSelectSectionDlg() override;

    // Set before DoModal
    std::wstring m_strPrompt;  // shown in static 1098
                               // Set before DoModal, read after IDOK
    int m_nSelectedId;         // before: id to preselect; after IDOK: chosen id (0 = root, -1 = none)
    // Read after DoModal: how the tree was filled. Busy means that P-Study System held its lock:
    // the dialog then ended with IDCANCEL without showing itself, and the caller says why.
    CFolderTreeCtrl::FillResult m_fillResult;

    CMyFolderTreeCtrl m_tree;      // takes over tree-view 1211
    ConnectionRef* m_pConnection;  // not owned, not copied

protected:
    void DoDataExchange(bool save) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};
