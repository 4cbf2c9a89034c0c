// CAboutDlg: the about box (template 100), opened from the Help menu and from the system menu.
#pragma once

#include "ui/framework/Dialog.h"
#include "ui/resource.h"

class CAboutDlg : public ui::Dialog {
public:
    enum { IDD = IDD_ABOUTBOX };

    explicit CAboutDlg(HWND parent = nullptr) : ui::Dialog(IDD, parent) {}
    ~CAboutDlg() override = default;

protected:
    // Puts the version into control 1002.
    BOOL OnInitDialog() override;
};
