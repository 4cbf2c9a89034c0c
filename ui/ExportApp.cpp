#include "ui/ExportApp.h"

#include <windows.h>
#include <commctrl.h>

#include <cassert>
#include <clocale>

#include "ui/ExportDlg.h"

namespace {

const wchar_t kCompany[] = L"Halts Presents";
const wchar_t kProduct[] = L"PSS7";

}  // namespace

CExportApp::CExportApp() { m_registryKey.open(kCompany, kProduct); }

CExportApp::~CExportApp() = default;

bool CExportApp::OnInitInstance() {
    ::InitCommonControls();
    // Governs the run time's own wide/narrow conversions, such as the main dialog's diagnostic
    // line on standard output.
    std::setlocale(LC_ALL, "japanese");

    m_databasePath = m_registryKey.getString(L"config", L"database-path", L"");
    if (!m_database.open(m_databasePath.c_str())) {
        // No owner and an empty caption: nothing of the program exists yet, and the message
        // speaks for P-Study System's data rather than for a window. open() has already written
        // the diagnostic to standard error.
        ::MessageBoxW(nullptr, L"P-Study System のデータベースを開けませんでした。", L"", MB_OK);
        return false;
    }

    m_settings.path = pathBesideExecutable(L"option.ini");
    m_settings.iniSection = L"Exporter";
    m_settings.loadAll();

    {
        CExportDlg dlg(nullptr);
        SetMainWindow(&dlg);
        dlg.DoModal();  // every way of ending is treated alike
    }
    // The dialog has reset the history items while it was destroyed.
    m_settings.saveAll();
    return false;
}

CExportApp& GetExportApp() {
    ui::Application* app = ui::Application::GetCurrent();
    assert(app != nullptr);
    return *static_cast<CExportApp*>(app);
}
