// Drives the program's real windows from a second thread of the test process: the code under
// test runs its modal dialogs on the test's main thread, while a script on the driver thread
// finds those dialogs, reads them and clicks them, all through window messages. Tree-view item
// messages work here because both threads share one address space.
//
// Every run ends: when the script fails (a window did not appear in time) or the dialogs outlive
// the script, the driver cancels every window of the UI thread until the code under test returns.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace uitest {

// A script step that could not be done; the run reports it as a test failure.
struct DriverError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class UiDriver {
public:
    explicit UiDriver(DWORD uiThreadId) : uiThreadId(uiThreadId) {}

    // Visible dialog windows (class #32770) of the UI thread, message boxes included.
    std::vector<HWND> visibleDialogs() const;
    // Waits for a visible dialog that match accepts; throws DriverError after timeoutMs.
    HWND waitForDialog(const std::function<bool(HWND)>& match, const std::string& what,
                       int timeoutMs = 10000) const;
    HWND waitForCaption(const std::wstring& caption, int timeoutMs = 10000) const;
    // Waits for a visible dialog other than the ones in known.
    HWND waitForNewDialog(const std::vector<HWND>& known, int timeoutMs = 10000) const;
    // Waits until window is gone or hidden; throws DriverError after timeoutMs.
    void waitGone(HWND window, int timeoutMs = 10000) const;
    // Waits until condition holds; throws DriverError naming what after timeoutMs.
    void waitUntil(const std::function<bool()>& condition, const std::string& what,
                   int timeoutMs = 10000) const;
    // Like waitForNewDialog, while watched is sent WM_NULL every 100 ms: every one must be
    // answered within answerMs, else DriverError says how long the window did not answer. each,
    // when given, runs between two of them.
    HWND waitForNewDialogAnswering(HWND watched, const std::vector<HWND>& known, int timeoutMs,
                                   int answerMs = 1000, const std::function<void()>& each = nullptr) const;
    // The window of the UI thread that has the keyboard focus; null when none.
    HWND focusedWindow() const;

    DWORD uiThreadId;
};

// Window reading and input helpers (posted, so the driver never waits on a modal loop).
std::wstring windowText(HWND window);
std::wstring itemText(HWND dialog, int id);
std::wstring messageBoxText(HWND box);
void clickButton(HWND dialog, int id);
void postCommand(HWND dialog, int id);
void postKey(HWND window, UINT virtualKey);
// Whether window's own handler answers WM_SETCURSOR over its client area (with TRUE): the program
// does so only to show its hourglass.
bool setsItsOwnCursor(HWND window);

// Runs ui on the calling thread and script on a driver thread; see the file comment.
void runDriven(const std::function<void()>& ui, const std::function<void(UiDriver&)>& script);

// The UTF-8 texts of the tests as wide strings, and back for messages.
using testsupport::narrow;
using testsupport::widen;

}  // namespace uitest

namespace uitest {

// The items of a tree-view control in pre-order, one line each: two blanks per level, the text,
// "=" and the item data ("ルートフォルダ=0\n  A=1\n").
std::wstring dumpTree(HWND tree);
// The first item in pre-order whose data is data; null when none.
HTREEITEM findTreeItem(HWND tree, LPARAM data);
// The data of the selected item, or -1 when nothing is selected.
LPARAM selectedTreeData(HWND tree);

}  // namespace uitest
