// CExportDlg: the main dialog (template 102), the program's only top-level window. It shows the
// chosen question collection, opens the selection dialog, starts the export and offers the menu
// with exit, options and the about box. Its handlers are in ExportDlg.cpp; the export command's
// steps, which the handler of 出力 starts, in ExportCommand.cpp and ExportRescue.cpp, with every
// text of the command in ExportMessages.h.
#pragma once

#include <string>

#include "export/ExportJob.h"
#include "ui/framework/Dialog.h"
#include "ui/resource.h"

class CExportDlg : public ui::Dialog {
public:
    enum { IDD = IDD_EXPORT_DIALOG };

    explicit CExportDlg(HWND parent = nullptr);
    ~CExportDlg() override;

    std::wstring m_strSection;  // path of the chosen collection, shown in edit 1015
    int m_nSectionId;           // eid of the chosen collection: 0 = root folder, -1 = nothing resolved
    // True while m_strSection is not resolved because P-Study System held the database's write
    // lock; m_nSectionId is -1 meanwhile. A timer tries again, without waiting on the lock, and
    // the commands that need the choice try again before they run.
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
    void OnTimer(UINT_PTR id);   // WM_TIMER: the pending lookup or a waiting command tried again
    bool OnSetCursor();          // WM_SETCURSOR: the hourglass while a command waits; false = default
    void OnSelect();             // command 1009
    void OnOutput();             // command 1001: the export

private:
    // A command that P-Study System's write lock keeps from reading. It is tried again on a
    // timer, so that the window goes on answering while it waits (Windows calls a window hung
    // after five seconds without an answer); each try waits for the lock only a moment.
    enum class LockWait {
        None,    // no command waits
        Output,  // 出力, before its questions
        Write,   // 出力, after its questions: the document to be written (m_target, m_bReplace)
        Select,  // 選択
    };

    // Resolves m_strSection into m_nSectionId, waiting for the lock as long as the database's
    // current budget allows. False when the lock kept it from reading; m_bLookupPending then
    // says so and the lookup timer runs.
    bool LookUpSection();
    // One try of what. When the lock stops it, the wait starts (hourglass, timer) or goes on; it
    // ends after about three seconds in all with the command's busy message.
    void RunCommand(LockWait what);
    // The tries: false when the lock stopped them before they showed anything. Any other outcome
    // ends the wait (EndLockWait) before its first message or dialog. TrySelect is 選択's; the
    // export command's are TryOutput, its entry (the plan and the questions), and TryWrite (the
    // writing, once they are answered), in ExportCommand.cpp.
    bool TrySelect();
    bool TryOutput();
    bool TryWrite();
    void EndLockWait();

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

    LockWait m_waitFor = LockWait::None;
    DWORD m_waitStart = 0;    // GetTickCount() of the first try that met the lock
    ExportTarget m_target;    // the export whose questions were answered, while Write waits
    bool m_bReplace = false;  // the answer to the overwrite question, while Write waits
};
