// The export command: the main dialog's output button. It writes the chosen collection with
// everything below it as one pss-db file into a new folder on the desktop named after the
// collection's path, asking before it writes and again before it replaces an existing folder.
// The work itself is in export/ExportJob.h; the command asks the questions, shows the messages
// (all of them in ExportMessages.h) and keeps the wait cursor up while the document is written.
// The dialog's button handler (CExportDlg::OnOutput) starts it through CExportDlg::RunCommand,
// which tries again on the dialog's timer a read that meets P-Study System's write lock. So the
// command runs in two tries: TryOutput, its entry, up to the questions, and TryWrite, the
// writing after them. A damaged database leads on to the rescue (ExportRescue.cpp).
//
// Every name in a question is shown display-safe: the collection's path comes from the database,
// and a line break or a right-to-left override in it must not make the question read differently
// from what is written.
#include <windows.h>

#include <shlobj.h>

#include <string>

#include "export/DisplayText.h"
#include "export/ExportFiles.h"
#include "export/ExportJob.h"
#include "platform/WideFormat.h"
#include "ui/ExportApp.h"
#include "ui/ExportDlg.h"
#include "ui/ExportMessages.h"
#include "ui/framework/Application.h"
#include "ui/framework/WaitCursor.h"

namespace {

void report(HWND owner, ExportStatus status, const std::wstring& path = std::wstring()) {
    std::wstring text = platform::formatWide(exportText(status), displaySafe(path).c_str());
    ui::AppMessageBox(owner, text.c_str(), MB_OK);
}

}  // namespace

bool CExportDlg::TryOutput() {
    // The export reads m_nSectionId alone: a choice still waiting for the lock is resolved first.
    if (m_bLookupPending && !LookUpSection()) return false;
    ConnectionRef conn = GetExportApp().m_database.createConnection();
    if (m_nSectionId == -1) {
        EndLockWait();
        report(m_hWnd, ExportStatus::NothingChosen);
        return true;
    }
    wchar_t desktop[kExportPathCapacity] = {};
    if (!getSpecialFolderPath(CSIDL_DESKTOP, desktop)) {
        EndLockWait();
        ui::AppMessageBox(m_hWnd, exportText(ExportMessage::NoDesktop), MB_OK);
        return true;
    }
    ExportTarget target;
    const ExportStatus status = planExport(conn, m_nSectionId, desktop, target);
    if (status == ExportStatus::DatabaseBusy) return false;
    EndLockWait();
    if (status == ExportStatus::DatabaseDamaged) {
        OfferRescue(desktop, nullptr, false);
        return true;
    }
    if (status != ExportStatus::Ready) {
        report(m_hWnd, status);
        return true;
    }

    if (!AskExport(target)) return true;
    bool replace = false;
    if (!AskReplace(target, &replace)) return true;
    m_target = target;
    m_bReplace = replace;
    RunCommand(LockWait::Write);
    return true;
}

bool CExportDlg::TryWrite() {
    ConnectionRef conn = GetExportApp().m_database.createConnection();
    // The plan's few reads come first: while the lock is held, a try touches no file (the writing
    // flushes a journal to the disk, which a busy machine may take a while to do).
    ExportTarget again;
    ExportStatus status = planExport(conn, m_target.eid, m_target.desktop, again);
    if (status == ExportStatus::DatabaseBusy) return false;
    if (status != ExportStatus::Ready) {
        EndLockWait();
        if (status == ExportStatus::DatabaseDamaged) OfferRescue(m_target.desktop, &m_target, m_bReplace);
        else report(m_hWnd, status);
        return true;
    }
    ExportPlaces places;
    {
        ui::WaitCursor wait;
        status = writeExport(conn, m_target, m_bReplace, &places, m_hWnd);
    }
    // Nothing was changed: the whole export is tried again.
    if (status == ExportStatus::DatabaseBusy) return false;
    EndLockWait();
    if (status == ExportStatus::DatabaseDamaged) OfferRescue(m_target.desktop, &m_target, m_bReplace);
    else ShowOutcome(status, m_target, places);
    return true;
}

bool CExportDlg::AskExport(const ExportTarget& target) {
    std::wstring question =
        platform::formatWide(exportText(ExportMessage::AskExport), displaySafe(target.path).c_str(),
                             displaySafe(target.folder).c_str());
    return ui::AppMessageBox(m_hWnd, question.c_str(), MB_YESNO) == IDYES;
}

bool CExportDlg::AskReplace(const ExportTarget& target, bool* replace) {
    // An export that was cut off may have left the earlier folder aside: it is put back before
    // anything is asked about it.
    recoverInterruptedExports(target.desktop);
    std::wstring existing;
    *replace = false;
    switch (findExisting(target, &existing)) {
    case ExistingEntry::None: break;
    case ExistingEntry::Other: report(m_hWnd, ExportStatus::DifferentFolder, existing); return false;
    case ExistingEntry::File: report(m_hWnd, ExportStatus::FileInTheWay, existing); return false;
    case ExistingEntry::Link: report(m_hWnd, ExportStatus::LinkInTheWay, existing); return false;
    case ExistingEntry::SameName: {
        // いいえ is the default: one Enter must not replace anything.
        std::wstring question =
            platform::formatWide(exportText(ExportMessage::AskOverwrite), displaySafe(existing).c_str());
        if (ui::AppMessageBox(m_hWnd, question.c_str(), MB_YESNO | MB_DEFBUTTON2) != IDYES) return false;
        *replace = true;
        break;
    }
    }
    return true;
}

void CExportDlg::ShowOutcome(ExportStatus status, const ExportTarget& target, const ExportPlaces& places,
                             const std::wstring& rescued) {
    std::wstring text;
    switch (status) {
    case ExportStatus::DoneOldKept:
        text = platform::formatWide(exportText(ExportMessage::DoneOldKept),
                                    displaySafe(places.oldFolder).c_str());
        break;
    case ExportStatus::NewKept:
        text = platform::formatWide(
            exportText(places.newHeld ? ExportMessage::NewKept : ExportMessage::NewKeptNameTaken),
            displaySafe(target.folder).c_str(), displaySafe(places.newFolder).c_str());
        if (!places.oldFolder.empty() && places.oldFolder != target.folder)
            text += platform::formatWide(exportText(ExportMessage::OldIsAt),
                                         displaySafe(places.oldFolder).c_str());
        break;
    default: text = platform::formatWide(exportText(status), displaySafe(target.folder).c_str()); break;
    }
    if (status == ExportStatus::Done || status == ExportStatus::DoneOldKept) text += rescued;
    ui::AppMessageBox(m_hWnd, text.c_str(), MB_OK);
}
