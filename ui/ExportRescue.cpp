// The export of a damaged database: when 出力 meets a damaged page, the message says so and asks
// whether to write what can still be read (いいえ is the default). はい makes a repaired copy in a
// temporary folder of our own (export/RescueExport.h), exports the chosen element from the copy
// through the normal steps (the same questions where they were not answered yet for the same
// folder, the same document), removes the copy and says how many questions were written and what
// was lost. The database file is never changed.
#include <windows.h>

#include <string>

#include "export/DisplayText.h"
#include "export/ExportJob.h"
#include "export/RescueExport.h"
#include "model/StudyDatabase.h"
#include "platform/WideFormat.h"
#include "ui/ExportApp.h"
#include "ui/ExportDlg.h"
#include "ui/ExportMessages.h"
#include "ui/framework/Application.h"
#include "ui/framework/WaitCursor.h"

namespace {

// What the document holds and what the damage took, added to the closing message.
std::wstring rescuedText(const RescueTally& tally, const sqlite2::RepairSummary& summary) {
    std::wstring text = platform::formatWide(exportText(ExportMessage::RescuedQuestions),
                                             std::to_wstring(tally.questions).c_str());
    if (tally.hitCount > 0) {
        text += platform::formatWide(exportText(ExportMessage::RescueHitCollections),
                                     std::to_wstring(tally.hitCount).c_str(),
                                     std::to_wstring(tally.questionsWithoutRow).c_str());
        for (const std::wstring& path : tally.hitPaths)
            text += platform::formatWide(exportText(ExportMessage::RescueHitPath), displaySafe(path).c_str());
        if (tally.hitCount > int64_t(tally.hitPaths.size()))
            text += platform::formatWide(
                exportText(ExportMessage::RescueHitMore),
                std::to_wstring(tally.hitCount - int64_t(tally.hitPaths.size())).c_str());
    }
    if (tally.lostWhole > 0)
        text += platform::formatWide(exportText(ExportMessage::RescueLostWhole),
                                     std::to_wstring(tally.lostWhole).c_str());
    for (const std::string& table : summary.tablesHit) {
        if (table == "folder" || table == "section") {
            text += exportText(ExportMessage::RescueLinksLost);
            break;
        }
    }
    return text;
}

}  // namespace

void CExportDlg::OfferRescue(const std::wstring& desktop, const ExportTarget* planned, bool replace) {
    if (ui::AppMessageBox(m_hWnd, exportText(ExportMessage::AskRescue), MB_YESNO | MB_DEFBUTTON2) != IDYES)
        return;
    // Declared first, removed last: the copy outlives every connection to it.
    RescueCopy copy;
    bool made;
    {
        ui::WaitCursor wait;
        made = copy.make(GetExportApp().m_databasePath);
    }
    StudyDatabase database;
    if (!made || !database.open(copy.path().c_str())) {
        ui::AppMessageBox(m_hWnd, exportText(ExportMessage::RescueFailed), MB_OK);
        return;
    }
    ConnectionRef conn = database.createConnection();
    ExportTarget target;
    ExportPlaces places;
    ExportStatus status = planExport(conn, m_nSectionId, desktop, target);
    if (status == ExportStatus::NoSuchElement) {
        ui::AppMessageBox(m_hWnd, exportText(ExportMessage::RescueTargetLost), MB_OK);
        return;
    }
    if (status != ExportStatus::Ready) return ShowOutcome(status, ExportTarget(), places);
    // The answers given hold for the folder they were given for. What the copy can read may put
    // the collection elsewhere (a folder above it lost): then the questions are asked again.
    if (planned == nullptr || planned->folder != target.folder) {
        if (!AskExport(target) || !AskReplace(target, &replace)) return;
    }
    RescueTally tally;
    {
        ui::WaitCursor wait;
        status = writeExport(conn, target, replace, &places, m_hWnd);
        if (!tallyRescue(conn, target.eid, copy.summary(), &tally)) tally = RescueTally();
    }
    ShowOutcome(status, target, places, rescuedText(tally, copy.summary()));
}
