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
#include "ui/ExportApp.h"
#include "ui/ExportDlg.h"
#include "ui/framework/Application.h"
#include "ui/framework/WaitCursor.h"

namespace {

const wchar_t kAskRescue[] =
    L"データベースファイルが壊れているため、出力を中止しました。\n\n"
    L"まだ読める問題だけを出力しますか？\n\n"
    L"「はい」を押すと、データベースを修復したコピーを一時フォルダに作り、そこから出力します。"
    L"データベースファイルそのものは変更しません。";
const wchar_t kRescueFailed[] = L"データベースを修復したコピーを作れなかったため、出力を中止しました。";
const wchar_t kRescueTargetLost[] =
    L"選択された問題集はデータベースの壊れた部分にあったため、読み出せませんでした。何も出力していません。";

// What the document holds and what the damage took, added to the closing message.
std::wstring rescuedText(const RescueTally& tally, const sqlite2::RepairSummary& summary) {
    std::wstring text =
        L"\n\n壊れたデータベースから読めた問題 " + std::to_wstring(tally.questions) + L" 問を出力しました。";
    if (tally.hitCount > 0) {
        text += L"\n\n問題の内容が失われた問題集（" + std::to_wstring(tally.hitCount) +
                L" 件、失われた問題 " + std::to_wstring(tally.questionsWithoutRow) + L" 問）:";
        for (const std::wstring& path : tally.hitPaths) text += L"\n " + displaySafe(path);
        if (tally.hitCount > int64_t(tally.hitPaths.size()))
            text += L"\n ほか " + std::to_wstring(tally.hitCount - int64_t(tally.hitPaths.size())) + L" 件";
    }
    if (tally.lostWhole > 0)
        text += L"\n\n丸ごと失われたフォルダ・問題集: " + std::to_wstring(tally.lostWhole) + L" 件";
    for (const std::string& table : summary.tablesHit) {
        if (table == "folder" || table == "section") {
            text +=
                L"\n\n問題集と問題のつながりの一部も読めなかったため、ほかにも失われた問題や問題集があるかもしれません。";
            break;
        }
    }
    return text;
}

}  // namespace

void CExportDlg::OfferRescue(const std::wstring& desktop, const ExportTarget* planned, bool replace) {
    if (ui::AppMessageBox(m_hWnd, kAskRescue, MB_YESNO | MB_DEFBUTTON2) != IDYES) return;
    // Declared first, removed last: the copy outlives every connection to it.
    RescueCopy copy;
    bool made;
    {
        ui::WaitCursor wait;
        made = copy.make(GetExportApp().m_databasePath);
    }
    StudyDatabase database;
    if (!made || !database.open(copy.path().c_str())) {
        ui::AppMessageBox(m_hWnd, kRescueFailed, MB_OK);
        return;
    }
    ConnectionRef conn = database.createConnection();
    ExportTarget target;
    ExportPlaces places;
    ExportStatus status = planExport(conn, m_nSectionId, desktop, target);
    if (status == ExportStatus::NoSuchElement) {
        ui::AppMessageBox(m_hWnd, kRescueTargetLost, MB_OK);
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
