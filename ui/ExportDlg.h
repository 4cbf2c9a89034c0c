// CExportDlg: the main dialog (template 102), the program's only top-level window. It shows the
// chosen question collection, opens the selection dialog, starts the export (ExportCommand.cpp)
// and offers the menu with exit, options and the about box.
#pragma once

#include <string>

#include "ui/framework/Dialog.h"
#include "ui/resource.h"

class CExportDlg : public ui::Dialog {
public:
    enum { IDD = IDD_EXPORT_DIALOG };

    explicit CExportDlg(HWND parent = nullptr);
    ~CExportDlg() override;

    std::wstring m_strSection;  // path of the chosen collection, shown in edit 1015
    int m_nSectionId;           // eid of the chosen collection: 0 = root folder, -1 = nothing resolved
    HICON m_hIcon;              // icon 128 (shared resource, not destroyed)

protected:
    bool ProcessMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void DoDataExchange(bool save) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;

    bool OnSysCommand(UINT id);  // WM_SYSCOMMAND; false = default handling
    bool OnPaint();              // WM_PAINT; false = default painting
    HICON OnQueryDragIcon();     // WM_QUERYDRAGICON
    void OnFileExit();           // command 32773
    void OnHelpAbout();          // command 32774
    void OnToolsOptions();       // command 32776
    void OnDestroy();            // WM_DESTROY
    void OnSelect();             // command 1009
    void OnOutput();             // command 1001: the export (ExportCommand.cpp)
};
