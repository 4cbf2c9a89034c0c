/*
 * Implements the driver's polling waits, message-based readers and posted input, the runDriven
 * harness and the tree-view walkers. The dialog waits scan visibleDialogs for the UI thread, test
 * a predicate, sleep 30 ms and throw DriverError once the deadline passes. runDriven starts the
 * script thread before running ui on the caller, and that thread keeps cancelling leftover dialogs
 * until ui returns, so the final join never waits on an open modal loop. The tree walkers follow
 * TVGN_NEXT siblings and recurse into TVGN_CHILD, which yields pre-order.
 */
#include "UiDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace uitest {

namespace {

bool isDialogClass(HWND window) {
    // A 64-character buffer holds any class name up to 63 characters, enough for "#32770".
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return std::wstring(name) == L"#32770";
}

BOOL CALLBACK collectDialog(HWND window, LPARAM param) {
    auto* out = reinterpret_cast<std::vector<HWND>*>(param);
    if (::IsWindowVisible(window) && isDialogClass(window)) out->push_back(window);
    // Returning TRUE keeps the enumeration going, so every top-level window of the thread is
    // checked.
    return TRUE;
}

void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

}  // namespace

std::vector<HWND> UiDriver::visibleDialogs() const {
    std::vector<HWND> found;
    ::EnumThreadWindows(uiThreadId, collectDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND UiDriver::waitForDialog(const std::function<bool(HWND)>& match, const std::string& what,
                             int timeoutMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The loop is do-while, so the dialogs are scanned at least once even when timeoutMs is zero
    // or negative.
    do {
        for (HWND window : visibleDialogs()) {
            if (match(window)) return window;
        }
        pause();
    } while (std::chrono::steady_clock::now() < deadline);
    throw DriverError("no window appeared: " + what);
}

HWND UiDriver::waitForCaption(const std::wstring& caption, int timeoutMs) const {
    return waitForDialog([&](HWND w) { return windowText(w) == caption; }, "caption " + narrow(caption),
                         timeoutMs);
}

HWND UiDriver::waitForNewDialog(const std::vector<HWND>& known, int timeoutMs) const {
    return waitForDialog(
        [&](HWND w) {
            for (HWND k : known) {
                // A dialog already listed in known is rejected, so only a handle missing from that
                // snapshot is returned.
                if (k == w) return false;
            }
            return true;
        },
        "a new dialog", timeoutMs);
}

void UiDriver::waitGone(HWND window, int timeoutMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A destroyed handle and a hidden window both count as gone, so a window that is already
    // closed returns at once, whatever the timeout.
    while (::IsWindow(window) && ::IsWindowVisible(window)) {
        if (std::chrono::steady_clock::now() >= deadline) throw DriverError("a window did not close");
        pause();
    }
}

void UiDriver::waitUntil(const std::function<bool()>& condition, const std::string& what,
                         int timeoutMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so a condition that already holds succeeds even
    // with a zero timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) throw DriverError("never happened: " + what);
        pause();
    }
}

HWND UiDriver::waitForNewDialogAnswering(HWND watched, const std::vector<HWND>& known, int timeoutMs,
                                         int answerMs, const std::function<void()>& each) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        DWORD_PTR answer = 0;
        // WM_NULL does nothing, so a reply only shows that the UI thread is pumping messages. With
        // answerMs 1000, a thread busy for two seconds makes this throw.
        if (!::SendMessageTimeoutW(watched, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(answerMs),
                                   &answer)) {
            throw DriverError("the window did not answer WM_NULL within " + std::to_string(answerMs) + " ms");
        }
        for (HWND window : visibleDialogs()) {
            bool old = false;
            for (HWND k : known) old = old || k == window;
            if (!old) return window;
        }
        if (each) each();
        // The deadline is checked after the scan and after each, so each runs at least once while
        // no new dialog has appeared.
        if (std::chrono::steady_clock::now() >= deadline)
            throw DriverError("no window appeared: a new dialog");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

HWND UiDriver::focusedWindow() const {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    // nullptr is returned both when the call fails and when no window of the thread has focus.
    return ::GetGUIThreadInfo(uiThreadId, &info) ? info.hwndFocus : nullptr;
}

std::wstring windowText(HWND window) {
    wchar_t buffer[1024] = {};
    ::SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

std::wstring itemText(HWND dialog, int id) {
    HWND item = ::GetDlgItem(dialog, id);
    if (!item) throw DriverError("no control " + std::to_string(id));
    return windowText(item);
}

std::wstring messageBoxText(HWND box) {
    // The message text is the static control 0xFFFF of the system's message box template.
    HWND text = ::GetDlgItem(box, 0xFFFF);
    return text ? windowText(text) : std::wstring();
}

void clickButton(HWND dialog, int id) {
    HWND button = ::GetDlgItem(dialog, id);
    if (!button) throw DriverError("no button " + std::to_string(id));
    ::PostMessageW(button, BM_CLICK, 0, 0);
}

// The notification code is 0 and lParam is 0, so the dialog sees this like a menu command with no
// control handle.
void postCommand(HWND dialog, int id) { ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

// The lParam values give a repeat count of 1. The key-up value also sets the previous-state and
// transition bits.
void postKey(HWND window, UINT virtualKey) {
    ::PostMessageW(window, WM_KEYDOWN, virtualKey, 1);
    ::PostMessageW(window, WM_KEYUP, virtualKey, 0xC0000001);
}

void runDriven(const std::function<void()>& ui, const std::function<void(UiDriver&)>& script) {
    // The driver is given the caller's thread id because ui runs on this thread.
    UiDriver driver(::GetCurrentThreadId());
    // The flag is atomic because this thread writes it and the script thread reads it.
    std::atomic<bool> uiDone{false};
    std::thread thread([&] {
        bool failed = false;
        try {
            script(driver);
        } catch (const DriverError& e) {
            ADD_FAILURE() << "driver: " << e.what();
            failed = true;
        }
        // Whatever the script left open is cancelled, so that the code under test returns: at
        // once after a failed step, else after a grace period for closing windows.
        auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(failed ? 0 : 10);
        bool reported = false;
        while (!uiDone) {
            if (std::chrono::steady_clock::now() >= grace) {
                // Only one failure is added, and none after a failed script, which has already
                // reported its own.
                if (!reported && !failed)
                    ADD_FAILURE() << "windows were still open after the script; cancelling them";
                reported = true;
                // This repeats every 300 ms while ui runs, so a dialog that opens after another is
                // cancelled gets cancelled too.
                for (HWND window : driver.visibleDialogs()) {
                    ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
                    ::PostMessageW(window, WM_CLOSE, 0, 0);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        }
    });
    ui();
    // The flag is set only after ui returns, which ends the cancel loop and lets join complete.
    uiDone = true;
    thread.join();
}

}  // namespace uitest

#include <commctrl.h>

namespace uitest {

namespace {

HTREEITEM nextItem(HWND tree, HTREEITEM item, UINT code) {
    return reinterpret_cast<HTREEITEM>(
        ::SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

void dumpLevel(HWND tree, HTREEITEM first, int depth, std::wstring& out) {
    for (HTREEITEM h = first; h; h = nextItem(tree, h, TVGN_NEXT)) {
        wchar_t text[256] = {};
        TVITEMW item = {};
        item.mask = TVIF_TEXT | TVIF_PARAM;
        item.hItem = h;
        item.pszText = text;
        // Item texts are read into 256 characters, so longer ones come back cut.
        item.cchTextMax = 256;
        ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // The indent is two blanks per depth. For example, depth 3, text "Lesson 10" and data 15
        // give six blanks, then "Lesson 10=15".
        out += std::wstring(static_cast<size_t>(depth) * 2, L' ') + text + L"=" +
               std::to_wstring(item.lParam) + L"\n";
        dumpLevel(tree, nextItem(tree, h, TVGN_CHILD), depth + 1, out);
    }
}

LPARAM itemData(HWND tree, HTREEITEM h) {
    TVITEMW item = {};
    item.mask = TVIF_PARAM;
    item.hItem = h;
    ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return item.lParam;
}

HTREEITEM findIn(HWND tree, HTREEITEM first, LPARAM data) {
    for (HTREEITEM h = first; h; h = nextItem(tree, h, TVGN_NEXT)) {
        if (itemData(tree, h) == data) return h;
        // A child subtree is searched before the later siblings, so the match found is the first
        // one in pre-order.
        if (HTREEITEM found = findIn(tree, nextItem(tree, h, TVGN_CHILD), data)) return found;
    }
    return nullptr;
}

}  // namespace

std::wstring dumpTree(HWND tree) {
    std::wstring out;
    // TVGN_ROOT with a null item yields the first top-level item. An empty tree yields null and an
    // empty string.
    dumpLevel(tree, nextItem(tree, nullptr, TVGN_ROOT), 0, out);
    return out;
}

HTREEITEM findTreeItem(HWND tree, LPARAM data) {
    return findIn(tree, nextItem(tree, nullptr, TVGN_ROOT), data);
}

LPARAM selectedTreeData(HWND tree) {
    HTREEITEM h = nextItem(tree, nullptr, TVGN_CARET);
    return h ? itemData(tree, h) : -1;
}

bool setsItsOwnCursor(HWND window) {
    DWORD_PTR answer = 0;
    // The message is built as if the mouse had moved over the client area, with the window itself
    // as the cursor window.
    if (!::SendMessageTimeoutW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), SMTO_NORMAL, 1000, &answer)) {
        throw DriverError("the window did not answer WM_SETCURSOR within 1000 ms");
    }
    return answer != 0;
}

}  // namespace uitest
