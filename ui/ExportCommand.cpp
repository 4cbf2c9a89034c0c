// The export command: the main dialog's output button. It writes the chosen collection with
// everything below it as one pss-db file into a new folder on the desktop named after the
// collection's path, asking before it writes and again before it replaces an existing folder.
//
// The folder's name comes from the database, and an existing folder of that name is deleted, so
// the name is made safe first (prepareFolderName): whatever the collection is called, the command
// only ever touches one direct child of the desktop folder.
#include <windows.h>

#include <direct.h>
#include <shlobj.h>

#include <string>

#include "export/ExportFiles.h"
#include "export/PssDbWriter.h"
#include "model/FolderHierarchy.h"
#include "platform/WideFormat.h"
#include "ui/ExportApp.h"
#include "ui/ExportDlg.h"
#include "ui/framework/Application.h"

namespace {

// The root folder has no name; its export gets this one (the tree's label for it).
const wchar_t kRootFolderName[] = L"ルートフォルダ";

const wchar_t kAskExport[] = L"問題集\n \"%s\"\nを\n \"%s\"\nに出力しますか？";
const wchar_t kAskOverwrite[] = L"既にフォルダが存在します。上書きしますか？";
const wchar_t kRemoveFailed[] = L"ディレクトリの削除に失敗しました";
const wchar_t kExportDone[] = L"エクスポートが完了しました";
const wchar_t kExportFailed[] = L"ファイルの出力に失敗しました";

const wchar_t kNothingChosen[] = L"出力する問題集が選択されていません。";
const wchar_t kNoSuchElement[] = L"選択された問題集がデータベースに見つかりません。";
const wchar_t kNoDesktop[] = L"デスクトップフォルダの場所を取得できませんでした。";
const wchar_t kPathTooLong[] = L"出力先のパスが長すぎます。問題集の名前を短くしてください。";

}  // namespace

void CExportDlg::OnOutput() {
    ConnectionRef conn = GetExportApp().m_database.createConnection();

    // Nothing chosen, or an id the database no longer knows: there is nothing to export, and the
    // empty path of such an id must not turn into a file on the desktop itself.
    if (m_nSectionId < 0) {
        ui::AppMessageBox(m_hWnd, kNothingChosen, MB_OK);
        return;
    }
    std::wstring path;
    std::wstring name;
    if (m_nSectionId == 0) {
        path = kRootFolderName;
        name = kRootFolderName;
    } else {
        std::wstring ownName;
        if (!getSqlString(conn, ownName, L"SELECT name FROM element_info WHERE eid = %d", m_nSectionId)) {
            ui::AppMessageBox(m_hWnd, kNoSuchElement, MB_OK);
            return;
        }
        path = elementPath(conn, m_nSectionId);
        name = path;
    }
    prepareFolderName(name);

    wchar_t desktop[kExportPathCapacity] = {};
    if (!getSpecialFolderPath(CSIDL_DESKTOP, desktop)) {
        ui::AppMessageBox(m_hWnd, kNoDesktop, MB_OK);
        return;
    }
    std::wstring folder = platform::formatWide(L"%s\\%s", desktop, name.c_str());
    std::wstring file = platform::formatWide(L"%s\\%s.pssdb7x", folder.c_str(), name.c_str());
    if (file.size() >= kExportPathCapacity) {
        ui::AppMessageBox(m_hWnd, kPathTooLong, MB_OK);
        return;
    }

    std::wstring question = platform::formatWide(kAskExport, path.c_str(), folder.c_str());
    if (ui::AppMessageBox(m_hWnd, question.c_str(), MB_YESNO) != IDYES) return;

    if (pathExists(folder.c_str())) {
        if (ui::AppMessageBox(m_hWnd, kAskOverwrite, MB_YESNO) != IDYES) return;
        if (removeDirectoryTree(folder.c_str(), 1) == 0) {
            ui::AppMessageBox(m_hWnd, kRemoveFailed, MB_OK);
            return;
        }
    }

    // When the folder cannot be made, opening the file fails and that failure is reported.
    _wmkdir(folder.c_str());

    PssDbWriter writer(conn);
    bool written = writer.writeFile(m_nSectionId, file);
    ui::AppMessageBox(m_hWnd, written ? kExportDone : kExportFailed, MB_OK);
}
