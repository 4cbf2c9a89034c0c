// The export command: the main dialog's output button. It writes the chosen collection with
// everything below it as one pss-db file into a new folder on the desktop named after the
// collection's path, asking before it writes and again before it replaces an existing folder.
// The work itself is in export/ExportJob.h; this handler asks the questions, shows the messages
// and keeps the wait cursor up while the document is written. A read that meets P-Study System's
// write lock is tried again on the dialog's timer (CExportDlg::RunCommand), so the handler runs
// in two tries: up to the questions, and the writing after them.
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
// What stands at the folder's name is looked at before the overwrite question: a file or a link
// is named as what it is, and nothing is written.
const wchar_t kFileInTheWay[] =
    L"出力先と同じ名前のファイル\n \"%s\"\nがあります。ファイルは置き換えないため、何も書き出していません。\n\n"
    L"ファイルの名前を変えるか、別の場所に移してから、もう一度出力してください。";
const wchar_t kLinkInTheWay[] =
    L"出力先と同じ名前で、ほかの場所へのリンク\n \"%s\"\nがあります。リンクもリンク先も置き換えないため、"
    L"何も書き出していません。\n\nリンクの名前を変えるか、別の場所に移してから、もう一度出力してください。";
// A replace that could not set the old folder aside: both begin with the program's line for
// that outcome, and go on with the cause.
const wchar_t kFolderHeld[] =
    L"ディレクトリの削除に失敗しました\n\n"
    L"既にあるフォルダ\n \"%s\"\nを、ほかのプログラムが使用中のため移動できませんでした。"
    L"置き換えをやめたので、何も変更していません。\n\n"
    L"そのフォルダや中のファイルを開いているプログラムを閉じてから、もう一度出力してください。";
const wchar_t kRemoveFailed[] =
    L"ディレクトリの削除に失敗しました\n\n"
    L"既にあるフォルダ\n \"%s\"\nを移動できなかったため、置き換えをやめました。何も変更していません。";
const wchar_t kExportDone[] = L"エクスポートが完了しました";
const wchar_t kDoneOldKept[] =
    L"エクスポートが完了しました\n\n前のフォルダはごみ箱に移せなかったため、\n \"%s\"\nとして残しました。"
    L"要らなければ削除してください。";
const wchar_t kExportFailed[] = L"ファイルの出力に失敗しました";
const wchar_t kNewKept[] =
    L"ファイルの出力に失敗しました\n\n書き出したフォルダに\n \"%s\"\nの名前を付けられませんでした"
    L"（ほかのプログラムがフォルダを使用中です）。新しく書き出したファイルは\n \"%s\"\nにあります。";
// The same when the name was taken while the document was written (no program held anything).
const wchar_t kNewKeptNameTaken[] =
    L"ファイルの出力に失敗しました\n\n書き出したフォルダに\n \"%s\"\nの名前を付けられませんでした"
    L"（書き出している間に、同じ名前のものができていました）。新しく書き出したファイルは\n \"%s\"\nにあります。";
const wchar_t kOldIsAt[] = L"前のフォルダは\n \"%s\"\nにあります。";

const wchar_t kNothingChosen[] = L"出力する問題集が選択されていません。";
const wchar_t kNoSuchElement[] = L"選択された問題集がデータベースに見つかりません。";
const wchar_t kNoCollections[] =
    L"このデータベースには、まだ問題集がありません。何も書き出していません。\n\n"
    L"P-Study System で問題集を作ってから、もう一度出力してください。";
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
    case ExportStatus::NoCollections: return kNoCollections;
    case ExportStatus::PathTooLong: return kPathTooLong;
    case ExportStatus::DifferentFolder: return kDifferentFolder;
    case ExportStatus::FileInTheWay: return kFileInTheWay;
    case ExportStatus::LinkInTheWay: return kLinkInTheWay;
    case ExportStatus::FolderHeld: return kFolderHeld;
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
    // A command that waits already has the user's press; the next one waits its turn.
    if (m_waitFor != LockWait::None) return;
    RunCommand(LockWait::Output);
}

namespace {

void report(HWND owner, ExportStatus status, const std::wstring& path = std::wstring()) {
    std::wstring text = platform::formatWide(messageOf(status), displaySafe(path).c_str());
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
        ui::AppMessageBox(m_hWnd, kNoDesktop, MB_OK);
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
    case ExistingEntry::Other: report(m_hWnd, ExportStatus::DifferentFolder, existing); return false;
    case ExistingEntry::File: report(m_hWnd, ExportStatus::FileInTheWay, existing); return false;
    case ExistingEntry::Link: report(m_hWnd, ExportStatus::LinkInTheWay, existing); return false;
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
        text =
            platform::formatWide(places.newHeld ? kNewKept : kNewKeptNameTaken,
                                 displaySafe(target.folder).c_str(), displaySafe(places.newFolder).c_str());
        if (!places.oldFolder.empty() && places.oldFolder != target.folder)
            text += platform::formatWide(kOldIsAt, displaySafe(places.oldFolder).c_str());
        break;
    default: text = platform::formatWide(messageOf(status), displaySafe(target.folder).c_str()); break;
    }
    if (status == ExportStatus::Done || status == ExportStatus::DoneOldKept) text += rescued;
    ui::AppMessageBox(m_hWnd, text.c_str(), MB_OK);
}
