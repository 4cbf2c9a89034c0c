// Resource identifiers of Quorvane.rc. The numbers are fixed: other tools and the tests find the
// dialogs and controls by them.
#pragma once

// Dialogs
#define IDD_ABOUTBOX 100
#define IDD_EXPORT_DIALOG 102
#define IDD_SELECT_SECTION 130

// Icon and menu
#define IDR_MAINFRAME 128
#define IDR_MAIN_MENU 129

// Strings
#define IDS_ABOUTBOX 101
#define IDS_COPYTIME_HISTORY 1007

// Controls of the main dialog (102)
#define IDC_BUTTON_OUTPUT 1001
#define IDC_BUTTON_SELECT 1009
#define IDC_EDIT_SECTION 1015

// Controls of the about box (100)
#define IDC_VERSION_TEXT 1002

// Controls of the selection dialog (130)
#define IDC_STATIC_PROMPT 1098
#define IDC_FOLDER_TREE 1211

// Menu commands
#define IDM_FILE_EXIT 32773
#define IDM_HELP_ABOUT 32774
#define IDM_TOOLS_OPTIONS 32776

// The about item of the system menu. System commands keep their low four bits free for the system.
#define IDM_ABOUTBOX 0x0010

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
