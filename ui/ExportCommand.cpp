// The export command: the main dialog's output button. It writes the chosen collection with
// everything below it as one pss-db file into a new folder on the desktop named after the
// collection's path, asking before it writes and again before it replaces an existing folder.
// The work itself is in export/ExportJob.h; this handler asks the questions, shows the messages
// and keeps the wait cursor up while the document is written.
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
#include "ui/framework/Application.h"
#include "ui/framework/WaitCursor.h"

namespace {

const wchar_t kAskExport[] = L"問題集\n \"%s\"\nを\n \"%s\"\nに出力しますか？";
const wchar_t kAskOverwrite[] =
    L"既にフォルダ\n \"%s\"\nが存在します。上書きしますか？\n\n"
    L"「はい」を押すと、新しいファイルを書き終えてから、今のフォルダを中身ごとごみ箱に移します。";
const wchar_t kRemoveFailed[] =
    L"ディレクトリの削除に失敗しました\n\n既にあるフォルダ\n \"%s\"\nを移動できなかったため、何も変更していません。"
    L"フォルダやその中のファイルを開いているプログラムを閉じてから、もう一度出力してください。"
    L"（リンクやファイルは置き換えません。）";
const wchar_t kExportDone[] = L"エクスポートが完了しました";
const wchar_t kDoneOldKept[] =
    L"エクスポートが完了しました\n\n前のフォルダはごみ箱に移せなかったため、\n \"%s\"\nとして残しました。"
    L"要らなければ削除してください。";
const wchar_t kExportFailed[] = L"ファイルの出力に失敗しました";
const wchar_t kNewKept[] =
    L"ファイルの出力に失敗しました\n\n書き出したフォルダに\n \"%s\"\nの名前を付けられませんでした"
    L"（ほかのプログラムがフォルダを使用中です）。新しく書き出したファイルは\n \"%s\"\nにあります。";
const wchar_t kOldIsAt[] = L"前のフォルダは\n \"%s\"\nにあります。";

const wchar_t kNothingChosen[] = L"出力する問題集が選択されていません。";
const wchar_t kNoSuchElement[] = L"選択された問題集がデータベースに見つかりません。";
const wchar_t kNoDesktop[] = L"デスクトップフォルダの場所を取得できませんでした。";
const wchar_t kPathTooLong[] = L"出力先のパスが長すぎます。問題集の名前を短くしてください。";
const wchar_t kDifferentFolder[] =
    L"同じ名前で別のフォルダ\n \"%s\"\nが見つかりました。このフォルダは上書きできないため、出力を中止しました。";
const wchar_t kDatabaseDamaged[] = L"データベースファイルが壊れているため、出力を中止しました。";
const wchar_t kDatabaseIoError[] = L"データベースファイルを読み込めなかったため、出力を中止しました。";
const wchar_t kOutOfMemory[] = L"メモリが不足したため、出力を中止しました。";
const wchar_t kDatabaseError[] = L"データベースを読み込めなかったため、出力を中止しました。";
const wchar_t kTooManyBlocks[] =
    L"フォルダの中に同じフォルダが何重にも入っていて出力が終わらないため、出力を中止しました。";

// The message of an outcome that ends the command; null for Ready.
const wchar_t* messageOf(ExportStatus status) {
    switch (status) {
    case ExportStatus::Ready: return nullptr;
    case ExportStatus::Done: return kExportDone;
    case ExportStatus::DoneOldKept: return kDoneOldKept;
    case ExportStatus::NewKept: return kNewKept;
    case ExportStatus::NothingChosen: return kNothingChosen;
    case ExportStatus::NoSuchElement: return kNoSuchElement;
    case ExportStatus::PathTooLong: return kPathTooLong;
    case ExportStatus::DifferentFolder: return kDifferentFolder;
    case ExportStatus::RemoveFailed: return kRemoveFailed;
    case ExportStatus::FileFailed: return kExportFailed;
    case ExportStatus::DatabaseBusy: return CExportDlg::kDatabaseBusyText;
    case ExportStatus::DatabaseDamaged: return kDatabaseDamaged;
    case ExportStatus::DatabaseIoError: return kDatabaseIoError;
    case ExportStatus::OutOfMemory: return kOutOfMemory;
    case ExportStatus::DatabaseError: return kDatabaseError;
    case ExportStatus::TooManyBlocks: return kTooManyBlocks;
    }
    return kExportFailed;
}

}  // namespace

const wchar_t CExportDlg::kDatabaseBusyText[] =
    L"P-Study System がデータベースを使用中のため、読み込めませんでした。しばらくしてからもう一度出力してください。";

void CExportDlg::OnOutput() {
    ConnectionRef conn = GetExportApp().m_database.createConnection();
    auto report = [this](ExportStatus status, const std::wstring& path = std::wstring()) {
        std::wstring text = platform::formatWide(messageOf(status), displaySafe(path).c_str());
        ui::AppMessageBox(m_hWnd, text.c_str(), MB_OK);
    };

    if (m_nSectionId == -1) {
        report(ExportStatus::NothingChosen);
        return;
    }
    wchar_t desktop[kExportPathCapacity] = {};
    if (!getSpecialFolderPath(CSIDL_DESKTOP, desktop)) {
        ui::AppMessageBox(m_hWnd, kNoDesktop, MB_OK);
        return;
    }
    ExportTarget target;
    ExportStatus status;
    {
        ui::WaitCursor wait;  // the lookup waits while P-Study System is writing
        status = planExport(conn, m_nSectionId, desktop, target);
    }
    if (status == ExportStatus::DatabaseDamaged) return OfferRescue(desktop, nullptr, false);
    if (status != ExportStatus::Ready) {
        report(status);
        return;
    }

    if (!AskExport(target)) return;
    bool replace = false;
    if (!AskReplace(target, &replace)) return;
    ExportPlaces places;
    {
        ui::WaitCursor wait;
        status = writeExport(conn, target, replace, &places, m_hWnd);
    }
    if (status == ExportStatus::DatabaseDamaged) return OfferRescue(desktop, &target, replace);
    ShowOutcome(status, target, places);
}

bool CExportDlg::AskExport(const ExportTarget& target) {
    std::wstring question = platform::formatWide(kAskExport, displaySafe(target.path).c_str(),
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
    case ExistingEntry::Other: {
        std::wstring text = platform::formatWide(kDifferentFolder, displaySafe(existing).c_str());
        ui::AppMessageBox(m_hWnd, text.c_str(), MB_OK);
        return false;
    }
    case ExistingEntry::SameName: {
        // いいえ is the default: one Enter must not replace anything.
        std::wstring question = platform::formatWide(kAskOverwrite, displaySafe(existing).c_str());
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
        text = platform::formatWide(kDoneOldKept, displaySafe(places.oldFolder).c_str());
        break;
    case ExportStatus::NewKept:
        text = platform::formatWide(kNewKept, displaySafe(target.folder).c_str(),
                                    displaySafe(places.newFolder).c_str());
        if (!places.oldFolder.empty() && places.oldFolder != target.folder)
            text += platform::formatWide(kOldIsAt, displaySafe(places.oldFolder).c_str());
        break;
    default: text = platform::formatWide(messageOf(status), displaySafe(target.folder).c_str()); break;
    }
    if (status == ExportStatus::Done || status == ExportStatus::DoneOldKept) text += rescued;
    ui::AppMessageBox(m_hWnd, text.c_str(), MB_OK);
}
