// CExportApp: the process's application object. It finds P-Study System's database through
// P-Study System's own registry key, opens it (read only), loads the program's options from
// "option.ini", runs the main dialog modally, saves the options and ends. There is no message
// loop of our own: everything happens inside the modal dialogs.
//
// The program defines exactly one instance with static storage duration (main.cpp); dialogs reach
// it through GetExportApp().
#pragma once

#include <string>

#include "model/StudyDatabase.h"
#include "settings/AppSettings.h"
#include "settings/RegistryKey.h"
#include "ui/framework/Application.h"

class CExportApp : public ui::Application {
public:
    // Opens (creating when missing) HKEY_CURRENT_USER\Software\Halts Presents\PSS7.
    CExportApp();
    ~CExportApp() override;

    RegistryKey m_registryKey;    // P-Study System's key; we only read from it
    AppSettings m_settings;       // the eleven items of "option.ini"
    StudyDatabase m_database;     // closed until start-up opens it; closed again at exit
    std::wstring m_databasePath;  // the path m_database was opened with (for a rescue of it)

protected:
    // Opens the database and runs the main dialog; always false, so no message loop follows.
    bool OnInitInstance() override;
};

// The running application object.
CExportApp& GetExportApp();
