// The layout of the program's three dialogs at the display scaling the test runs under: every
// control lies inside its dialog and inside the group box it stands in, no two controls overlap,
// and every caption fits its control in the control's own font. The dialog manager scales the
// templates with the font; these checks catch a template or a font whose text would be cut off or
// run into its neighbour at some scaling. ctest runs them at 100 % and, in a Wine prefix set to
// LogPixels 144, at 150 % (QUORVANE_EXPECTED_DPI tells the test which scaling it must be seeing).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "UiDriver.h"
#include "UiTestDb.h"
#include "support/TestSupport.h"
#include "ui/ExportApp.h"
#include "ui/resource.h"

using namespace uitest;

namespace {

struct Control {
    HWND window;
    int id;
    std::wstring className;
    LONG style;
    RECT rect;  // in the dialog's client coordinates
};

std::vector<Control> controlsOf(HWND dialog) {
    std::vector<Control> controls;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(child)) continue;
        Control c;
        c.window = child;
        c.id = ::GetDlgCtrlID(child);
        wchar_t name[64] = {};
        ::GetClassNameW(child, name, 64);
        c.className = name;
        c.style = ::GetWindowLongW(child, GWL_STYLE);
        ::GetWindowRect(child, &c.rect);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&c.rect), 2);
        controls.push_back(c);
    }
    return controls;
}

bool isGroupBox(const Control& c) {
    return _wcsicmp(c.className.c_str(), L"Button") == 0 && (c.style & 0xF) == BS_GROUPBOX;
}

bool inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string describe(const Control& c) { return narrow(c.className) + " " + std::to_string(c.id); }

// The size of the control's caption in its own font, as DrawText lays out one line.
SIZE captionSize(const Control& c, UINT format) {
    std::wstring text = windowText(c.window);
    HDC dc = ::GetDC(c.window);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(c.window, WM_GETFONT, 0, 0)));
    RECT r = {0, 0, 0, 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT | DT_SINGLELINE);
    TEXTMETRICW metrics = {};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(c.window, dc);
    if (text.empty()) r.bottom = metrics.tmHeight;
    return SIZE{r.right - r.left, r.bottom - r.top};
}

void checkLayout(HWND dialog, const char* name) {
    SCOPED_TRACE(name);
    RECT client;
    ::GetClientRect(dialog, &client);
    std::vector<Control> controls = controlsOf(dialog);
    ASSERT_FALSE(controls.empty());
    int edge = ::GetSystemMetrics(SM_CXEDGE);

    for (const Control& c : controls) {
        EXPECT_TRUE(inside(c.rect, client)) << describe(c) << " reaches outside the dialog";

        std::wstring cls = c.className;
        LONG type = c.style & 0xF;
        if (_wcsicmp(cls.c_str(), L"Static") == 0 && type != SS_ICON) {
            UINT format = (c.style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
            SIZE text = captionSize(c, format);
            RECT inner;  // inside a static edge, where there is one
            ::GetClientRect(c.window, &inner);
            EXPECT_LE(text.cx, inner.right - inner.left) << describe(c) << " cuts off its text";
            EXPECT_LE(text.cy, inner.bottom - inner.top) << describe(c) << " cuts off its text";
        } else if (_wcsicmp(cls.c_str(), L"Button") == 0 && !isGroupBox(c)) {
            // A push button draws its caption inside a 3-D edge and a focus rectangle.
            SIZE text = captionSize(c, 0);
            EXPECT_LE(text.cx + 4 * edge, c.rect.right - c.rect.left)
                << describe(c) << " cuts off its caption";
            EXPECT_LE(text.cy + 2 * edge, c.rect.bottom - c.rect.top)
                << describe(c) << " cuts off its caption";
        } else if (_wcsicmp(cls.c_str(), L"Edit") == 0) {
            SIZE line = captionSize(c, 0);
            RECT inner;
            ::GetClientRect(c.window, &inner);
            EXPECT_LE(line.cy, inner.bottom - inner.top)
                << describe(c) << " is lower than a line of its text";
        } else if (isGroupBox(c)) {
            SIZE text = captionSize(c, 0);
            EXPECT_LE(text.cx + 4 * edge, c.rect.right - c.rect.left)
                << describe(c) << " cuts off its caption";
        }
    }

    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const Control& a = controls[i];
            const Control& b = controls[j];
            RECT overlap;
            if (isGroupBox(a) || isGroupBox(b)) {
                // A control in a group box lies wholly inside it, below its caption line.
                const Control& box = isGroupBox(a) ? a : b;
                const Control& other = isGroupBox(a) ? b : a;
                if (isGroupBox(other) || !::IntersectRect(&overlap, &box.rect, &other.rect)) continue;
                RECT body = box.rect;
                body.top += captionSize(box, 0).cy;
                EXPECT_TRUE(inside(other.rect, body))
                    << describe(other) << " crosses the frame of " << describe(box);
            } else {
                EXPECT_FALSE(::IntersectRect(&overlap, &a.rect, &b.rect))
                    << describe(a) << " and " << describe(b) << " overlap";
            }
        }
    }
}

RECT windowRect(HWND window) {
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    return rect;
}

RECT workAreaOf(HWND window) {
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcWork;
}

// Window lies within around's centre by a pixel of rounding, and inside the work area.
void expectCentred(const RECT& window, const RECT& around, const RECT& area, const char* name) {
    SCOPED_TRACE(name);
    // Doubled centres, so that odd sizes compare exactly.
    EXPECT_NEAR(window.left + window.right, around.left + around.right, 2);
    EXPECT_NEAR(window.top + window.bottom, around.top + around.bottom, 2);
    EXPECT_TRUE(inside(window, area)) << "reaches outside the work area";
}

// What the field shows of its text: the index of the first character in view, and whether the
// last character lies wholly inside the field's text area.
struct FieldView {
    std::wstring text;
    int firstVisible = -1;
    bool endVisible = false;
};

FieldView viewOf(HWND edit) {
    FieldView view;
    view.text = windowText(edit);
    view.firstVisible = static_cast<int>(::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
    if (view.text.empty()) return view;
    const size_t last = view.text.size() - 1;
    LRESULT at = ::SendMessageW(edit, EM_POSFROMCHAR, last, 0);
    if (at == -1) return view;
    RECT area = {};
    ::SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    HDC dc = ::GetDC(edit);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(edit, WM_GETFONT, 0, 0)));
    SIZE size = {};
    ::GetTextExtentPoint32W(dc, &view.text[last], 1, &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(edit, dc);
    const int x = static_cast<short>(LOWORD(at));
    view.endVisible = x >= area.left && x + size.cx <= area.right;
    return view;
}

void expectDpiOfThisRun() {
    if (const char* expected = std::getenv("QUORVANE_EXPECTED_DPI")) {
        HDC screen = ::GetDC(nullptr);
        int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
        ASSERT_EQ(dpi, std::atoi(expected)) << "the display is not at the scaling this run is for";
    }
}

void runProgram(const std::function<void(UiDriver&)>& script) {
    runDriven(
        [] {
            CExportApp app;
            app.Run();
        },
        script);
}

class DialogLayout : public ::testing::Test {
protected:
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kPssKey);
        ::DeleteFileW(pathBesideExecutable(L"option.ini").c_str());
    }
    void TearDown() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kPssKey);
        ::DeleteFileW(pathBesideExecutable(L"option.ini").c_str());
    }
    testsupport::TempDir dir;
};

}  // namespace

TEST_F(DialogLayout, NothingClippedOrOverlapping) {
    expectDpiOfThisRun();
    std::string db = testsupport::buildTestDb(dir, kSchema + kTreeRows);
    ASSERT_FALSE(db.empty());
    ASSERT_TRUE(setPssValue(L"database-path", widen(db)));
    // A long path in the edit: it scrolls rather than growing or overlapping the button.
    ASSERT_TRUE(setPssValue(L"last-section", L"英語/単語/Lesson 10"));

    runProgram([&](UiDriver& driver) {
        // The run at 150 % is the first in a new prefix, where Wine first gathers its fonts.
        HWND main = driver.waitForCaption(kMainCaption, 60000);
        checkLayout(main, "main dialog");
        clickButton(main, IDC_BUTTON_SELECT);
        HWND select = driver.waitForCaption(kSelectCaption);
        checkLayout(select, "selection dialog");
        clickButton(select, IDCANCEL);
        driver.waitGone(select);
        postCommand(main, IDM_HELP_ABOUT);
        HWND about = driver.waitForCaption(L"バージョン情報 Quorvane");
        checkLayout(about, "about box");
        clickButton(about, IDOK);
        driver.waitGone(about);
        postCommand(main, IDM_FILE_EXIT);
    });
}

TEST_F(DialogLayout, DialogsAreCentred) {
    expectDpiOfThisRun();
    std::string db = testsupport::buildTestDb(dir, kSchema + kTreeRows);
    ASSERT_FALSE(db.empty());
    ASSERT_TRUE(setPssValue(L"database-path", widen(db)));
    RECT area = {}, mainRect = {}, selectRect = {}, aboutRect = {};
    runProgram([&](UiDriver& driver) {
        HWND main = driver.waitForCaption(kMainCaption, 60000);
        area = workAreaOf(main);
        mainRect = windowRect(main);
        clickButton(main, IDC_BUTTON_SELECT);
        HWND select = driver.waitForCaption(kSelectCaption);
        selectRect = windowRect(select);
        clickButton(select, IDCANCEL);
        driver.waitGone(select);
        postCommand(main, IDM_HELP_ABOUT);
        HWND about = driver.waitForCaption(L"バージョン情報 Quorvane");
        aboutRect = windowRect(about);
        clickButton(about, IDOK);
        driver.waitGone(about);
        postCommand(main, IDM_FILE_EXIT);
    });
    // The main dialog has no owner: it is centred on its monitor's work area; the others on it.
    expectCentred(mainRect, area, area, "main dialog");
    expectCentred(selectRect, mainRect, area, "selection dialog");
    expectCentred(aboutRect, mainRect, area, "about box");
}

TEST_F(DialogLayout, PathFieldShowsTheEndOfALongPath) {
    expectDpiOfThisRun();
    const std::wstring path =
        L"外国語の勉強に使うフォルダ/英語の単語と熟語をまとめたフォルダ/第十二課の問題集 最後";
    std::string db = testsupport::buildTestDb(
        dir, kSchema +
                 "INSERT INTO element_info (eid, type, name) VALUES (1, 0, '外国語の勉強に使うフォルダ'),"
                 " (2, 0, '英語の単語と熟語をまとめたフォルダ'), (3, 1, '第十二課の問題集 最後');\n"
                 "INSERT INTO folder VALUES (0, 1), (1, 2), (2, 3);\n");
    ASSERT_FALSE(db.empty());
    ASSERT_TRUE(setPssValue(L"database-path", widen(db)));
    ASSERT_TRUE(setPssValue(L"last-section", path));
    FieldView atStart, forRoot, chosen;
    runProgram([&](UiDriver& driver) {
        HWND main = driver.waitForCaption(kMainCaption, 60000);
        HWND edit = ::GetDlgItem(main, IDC_EDIT_SECTION);
        atStart = viewOf(edit);
        for (LPARAM choice : {0, 3}) {
            clickButton(main, IDC_BUTTON_SELECT);
            HWND select = driver.waitForCaption(kSelectCaption);
            HWND tree = ::GetDlgItem(select, IDC_FOLDER_TREE);
            TreeView_SelectItem(tree, findTreeItem(tree, choice));
            clickButton(select, IDOK);
            driver.waitGone(select);
            (choice == 0 ? forRoot : chosen) = viewOf(edit);
        }
        postCommand(main, IDM_FILE_EXIT);
    });
    for (const FieldView* view : {&atStart, &chosen}) {
        SCOPED_TRACE(view == &atStart ? "at start" : "after choosing");
        EXPECT_EQ(view->text, path);  // scrolled, not shortened
        EXPECT_GT(view->firstVisible, 0) << "the start of the path is in view, its end cut off";
        EXPECT_TRUE(view->endVisible) << "the collection's own name is cut off";
    }
    EXPECT_EQ(forRoot.text, L"（ルートフォルダ）");
    EXPECT_EQ(forRoot.firstVisible, 0);
    EXPECT_TRUE(forRoot.endVisible);
}
