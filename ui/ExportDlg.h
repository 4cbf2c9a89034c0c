// CExportDlg: the main dialog (template 102), the program's only top-level window. It shows the
// chosen question collection, opens the selection dialog, starts the export (ExportCommand.cpp)
// and offers the menu with exit, options and the about box.
#pragma once

#include <string>

#include "ui/framework/Dialog.h"
#include "ui/resource.h"

enum class ExportStatus;
struct ExportTarget;
struct ExportPlaces;

class CExportDlg : public ui::Dialog {
public:
    enum { IDD = IDD_EXPORT_DIALOG };

    explicit CExportDlg(HWND parent = nullptr);
    ~CExportDlg() override;

    // The export's message for a database P-Study System keeps locked; 出力 shows it too when the
    // choice itself cannot be looked up for the lock (defined with the command's messages).
    static const wchar_t kDatabaseBusyText[];

    std::wstring m_strSection;  // path of the chosen collection, shown in edit 1015
    int m_nSectionId;           // eid of the chosen collection: 0 = root folder, -1 = nothing resolved
    // True while m_strSection is not resolved because P-Study System held the database's write
    // lock; m_nSectionId is -1 meanwhile. A timer tries again, without waiting on the lock, and
    // the commands that need the choice try again, waiting like any read, before they run.
    bool m_bLookupPending;
    HICON m_hIcon;  // icon 128 (shared resource, not destroyed)

protected:
    bool ProcessMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void DoDataExchange(bool save) override;
    BOOL OnInitDialog() override;
    void OnOK() override;  // Enter: nothing (the dialog ends by Escape, the close box or 終了)
    void OnCancel() override;

    bool OnSysCommand(UINT id);  // WM_SYSCOMMAND; false = default handling
    bool OnPaint();              // WM_PAINT; false = default painting
    HICON OnQueryDragIcon();     // WM_QUERYDRAGICON
    void OnFileExit();           // command 32773
    void OnHelpAbout();          // command 32774
    void OnToolsOptions();       // command 32776
    void OnDestroy();            // WM_DESTROY
    void OnTimer(UINT_PTR id);   // WM_TIMER: the pending lookup tried again
    void OnSelect();             // command 1009
    void OnOutput();             // command 1001: the export (ExportCommand.cpp)

private:
    // Resolves m_strSection into m_nSectionId. waitForLock false: a lock of P-Study System's
    // fails the lookup at once instead of being waited for. False when the lock kept it from
    // reading; m_bLookupPending then says so and the timer runs.
    bool LookUpSection(bool waitForLock);
    // Before a command that needs the choice: a pending lookup is tried again. False, after the
    // message busyText, when the database is still locked.
    bool ResolvePendingChoice(const wchar_t* busyText);
    // The export command's steps (ExportCommand.cpp, ExportRescue.cpp). AskExport: whether to
    // write target where it goes. AskReplace: what answers to the target's folder name, and
    // whether to replace it. Both false when the command ends there.
    bool AskExport(const ExportTarget& target);
    bool AskReplace(const ExportTarget& target, bool* replace);
    // The closing message of a written (or failed) export; rescued is added to a success.
    void ShowOutcome(ExportStatus status, const ExportTarget& target, const ExportPlaces& places,
                     const std::wstring& rescued = std::wstring());
    // The database is damaged: offers to export what can still be read, from a repaired copy.
    // planned: the target the questions were answered for (null when damage stopped the planning),
    // replace the answer to the replace question; asked again when the copy's target differs.
    void OfferRescue(const std::wstring& desktop, const ExportTarget* planned, bool replace);
    // Edit 1015 from the members, scrolled so that the end of a long path (the collection's own
    // name) is in view.
    void ShowSection();
};
