// Not a test: makes the pictures of the main dialog, the selection dialog and the about box for
// docs/screenshots. Disabled, so only scripts/screenshots runs it (with
// --gtest_also_run_disabled_tests); it writes one BMP per dialog into QUORVANE_SCREENSHOT_DIR,
// copied from the screen with the frames that Wine draws.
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

// Copies the window's rectangle of the screen into a 24-bit bottom-up BMP file.
bool saveWindowPicture(HWND window, const std::wstring& path) {
    // GetWindowRect gives screen coordinates of the whole window, frame included, so the copy
    // holds the frame as it appears on screen.
    RECT r;
    if (!::GetWindowRect(window, &r)) return false;
    int width = r.right - r.left, height = r.bottom - r.top;
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    // A positive height makes the DIB bottom-up: the first row in memory is the window's bottom
    // row, which is the order the BMP file stores.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Each BMP row is padded to a multiple of 4 bytes; for example, width 301 gives 903 bytes,
    // rounded up to 904.
    int stride = ((width * 3) + 3) & ~3;
    header.biSizeImage = static_cast<DWORD>(stride * height);

    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    void* bits = nullptr;
    // CreateDIBSection hands back in bits the pixel memory that BitBlt fills once the bitmap is
    // selected into the memory DC.
    HBITMAP bitmap =
        ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    // GdiFlush after the blit makes sure the drawing has reached the pixel memory before the bytes
    // are read from it.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    ::GdiFlush();

    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    // A 24-bit BI_RGB image has no colour table, so the pixels start right after the two headers.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + header.biSizeImage;
    // The file image is copied out before DeleteObject frees the bitmap, because bits points into
    // that bitmap's memory.
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.append(static_cast<const char*>(bits), header.biSizeImage);

    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);

    HANDLE out = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    ::WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(out);
    // Success means every byte was written; a short write or a failed WriteFile leaves written
    // smaller than the buffer.
    return written == bytes.size();
}

// The type 0 rows appear as parents in folder and the type 1 rows only as children, with 0 as the
// top-level parent: three top folders holding the sections shown.
const char kPictureRows[] =
    "INSERT INTO element_info (eid, type, name) VALUES (1, 0, '英語'), (2, 0, 'TOEIC 対策'),"
    " (3, 1, '頻出単語 800'), (4, 1, '熟語・イディオム'), (5, 1, '基本動詞 300'), (6, 0, '日本史'),"
    " (7, 1, '年号暗記'), (8, 1, '人物'), (9, 0, '数学'), (10, 1, '公式集');\n"
    "INSERT INTO folder VALUES (0, 1), (1, 2), (2, 3), (2, 4), (1, 5), (0, 6), (6, 7), (6, 8), (0, 9), (9, 10);\n";

}  // namespace

TEST(DISABLED_Screenshots, Take) {
    const char* dirText = std::getenv("QUORVANE_SCREENSHOT_DIR");
    ASSERT_TRUE(dirText && *dirText) << "set QUORVANE_SCREENSHOT_DIR";
    std::wstring dir = widen(dirText) + L"\\";

    testsupport::TempDir temp;
    std::string db = testsupport::buildTestDb(temp, kSchema + kPictureRows);
    ASSERT_FALSE(db.empty());
    // last-section names a path through kPictureRows' names, and the whole key is deleted once the
    // run ends.
    const wchar_t key[] = L"Software\\Halts Presents\\PSS7\\config";
    std::wstring dbPath = widen(db), last = L"英語/TOEIC 対策/頻出単語 800";
    ::RegSetKeyValueW(HKEY_CURRENT_USER, key, L"database-path", REG_SZ, dbPath.c_str(),
                      static_cast<DWORD>((dbPath.size() + 1) * sizeof(wchar_t)));
    ::RegSetKeyValueW(HKEY_CURRENT_USER, key, L"last-section", REG_SZ, last.c_str(),
                      static_cast<DWORD>((last.size() + 1) * sizeof(wchar_t)));

    std::vector<std::wstring> saved;
    runDriven(
        [] {
            // The program runs here while the driver callback below works its windows.
            CExportApp app;
            app.Run();
        },
        [&](UiDriver& driver) {
            auto take = [&](HWND window, const wchar_t* name) {
                ::Sleep(800);  // let the window finish painting
                std::wstring path = dir + name;
                if (saveWindowPicture(window, path)) saved.push_back(path);
            };
            // The first window in a new prefix waits for Wine to gather its fonts.
            HWND main = driver.waitForCaption(kMainCaption, 60000);
            take(main, L"main-dialog.bmp");
            // Each dialog is captured, closed and waited out before the next one opens, so no
            // picture holds another dialog; posting exit last lets Run return.
            clickButton(main, IDC_BUTTON_SELECT);
            HWND select = driver.waitForCaption(L"問題集の選択");
            take(select, L"select-dialog.bmp");
            clickButton(select, IDCANCEL);
            driver.waitGone(select);
            postCommand(main, IDM_HELP_ABOUT);
            HWND about = driver.waitForCaption(L"バージョン情報 Quorvane");
            take(about, L"about-box.bmp");
            clickButton(about, IDOK);
            driver.waitGone(about);
            postCommand(main, IDM_FILE_EXIT);
        });
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Halts Presents\\PSS7");
    ::DeleteFileW(pathBesideExecutable(L"option.ini").c_str());
    // Only pictures that were saved are counted, so a failed capture or write shows up here.
    EXPECT_EQ(saved.size(), 3u);
}
