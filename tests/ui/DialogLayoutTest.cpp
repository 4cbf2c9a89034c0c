// The layout of the program's three dialogs at the display scaling the test runs under: every
// control lies inside its dialog and inside the group box it stands in, no two controls overlap,
// and every caption fits its control in the control's own font. The dialog manager scales the
// templates with the font; these checks catch a template or a font whose text would be cut off or
// run into its neighbour at some scaling. ctest runs them at 100 % and, in a Wine prefix set to
// LogPixels 144, at 150 % (QUORVANE_EXPECTED_DPI tells the test which scaling it must be seeing).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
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
    if (const char* expected = std::getenv("QUORVANE_EXPECTED_DPI")) {
        HDC screen = ::GetDC(nullptr);
        int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
        ASSERT_EQ(dpi, std::atoi(expected)) << "the display is not at the scaling this run is for";
    }
    std::string db = testsupport::buildTestDb(dir, kSchema + kTreeRows);
    ASSERT_FALSE(db.empty());
    ASSERT_TRUE(setPssValue(L"database-path", widen(db)));
    // A long path in the edit: it scrolls rather than growing or overlapping the button.
    ASSERT_TRUE(setPssValue(L"last-section", L"英語/単語/Lesson 10"));

    runDriven(
        [] {
            CExportApp app;
            app.Run();
        },
        [&](UiDriver& driver) {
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
