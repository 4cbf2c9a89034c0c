// Application: the process's one application object. The program defines a single global
// instance of a derived class; it registers itself here while it is constructed, before the entry
// point runs, and the entry point hands control to Run(), which calls the derived class's
// initialisation hook. The application's name, the caption of every message box shown without a
// caption of its own, is the executable's file name without its extension: the program has no
// title resource.
//
// Classes in this file: Application. Functions: AppMessageBox.
#pragma once

#include <windows.h>

#include <string>

namespace ui {

class Window;

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The object under construction or alive; null when there is none.
    static Application* GetCurrent() { return s_current; }

    // Attributes
    HINSTANCE GetResourceInstance() const { return m_hInstance; }
    const std::wstring& GetName() const { return m_name; }

    // The application's main window: the default owner of dialogs run without a parent. The
    // framework clears the registration when that window is destroyed.
    Window* GetMainWindow() const { return m_pMainWindow; }
    void SetMainWindow(Window* window) { m_pMainWindow = window; }

    // Operations
    // Called once by the entry point: runs the initialisation hook; when the hook returns true,
    // runs a message loop until WM_QUIT. Returns the process's exit code (0 when the hook returned
    // false).
    int Run();

protected:
    // The initialisation hook. Returning false skips the message loop and ends the program.
    virtual bool OnInitInstance() = 0;

private:
    static Application* s_current;
    HINSTANCE m_hInstance;            // module whose resources the program uses
    std::wstring m_name;              // executable name without extension
    Window* m_pMainWindow = nullptr;  // not owned
};

// MessageBoxW captioned with the application's name (empty when there is no application object).
int AppMessageBox(HWND owner, const wchar_t* text, UINT type);

}  // namespace ui
