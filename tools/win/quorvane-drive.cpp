// quorvane-drive: exports the collection that a running Quorvane has preselected, by driving its
// windows from outside the way a user would: the output button, Yes to the questions, OK to the
// final message, then closes the program. Used by scripts/run where there is no one to click.
//
//   quorvane-drive [TIMEOUT_SECONDS]
//
// Prints each message box's text, and exits 0 when the export was reported complete.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The build hands over the project version (QUORVANE_VERSION), so the caption follows it.
const wchar_t kMainCaption[] = L"Quorvane Ver." QUORVANE_VERSION;
const wchar_t kExportDone[] = L"エクスポートが完了しました";
constexpr int kOutputButton = 1001;

void printLine(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(n > 0 ? n : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &utf8[0], n, nullptr, nullptr);
    std::fwrite(utf8.c_str(), 1, utf8.size() - 1, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::wstring windowText(HWND window) {
    wchar_t buffer[2048] = {};
    SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000,
                        nullptr);
    return buffer;
}

// A visible dialog window (message boxes are dialogs too) of process pid, other than main.
struct Search {
    DWORD pid;
    HWND exclude;
    HWND found;
};

BOOL CALLBACK findDialog(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (pid == search->pid && window != search->exclude && IsWindowVisible(window) &&
        lstrcmpW(className, L"#32770") == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND waitForBox(DWORD pid, HWND main, DWORD deadline) {
    while (GetTickCount() < deadline) {
        Search search{pid, main, nullptr};
        EnumWindows(findDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        Sleep(100);
    }
    return nullptr;
}

// The message box's own text: its static control (id 0xFFFF).
std::wstring boxText(HWND box) {
    HWND text = GetDlgItem(box, 0xFFFF);
    return text ? windowText(text) : windowText(box);
}

void waitGone(HWND window, DWORD deadline) {
    while (IsWindow(window) && IsWindowVisible(window) && GetTickCount() < deadline) Sleep(50);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    DWORD timeoutMs = (argc > 1 ? static_cast<DWORD>(_wtoi(argv[1])) : 60) * 1000;
    DWORD deadline = GetTickCount() + timeoutMs;

    HWND main = nullptr;
    while (!main && GetTickCount() < deadline) {
        main = FindWindowW(L"#32770", kMainCaption);
        if (!main) Sleep(200);
    }
    if (!main) {
        std::fputs("quorvane-drive: the main dialog did not appear\n", stderr);
        return 1;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    printLine(L"collection: " + windowText(GetDlgItem(main, 1015)));

    PostMessageW(main, WM_COMMAND, MAKEWPARAM(kOutputButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(main, kOutputButton)));
    bool done = false;
    // Questions are answered Yes; the first message with only an OK button ends the command.
    for (;;) {
        HWND box = waitForBox(pid, main, deadline);
        if (!box) {
            std::fputs("quorvane-drive: no message appeared\n", stderr);
            return 1;
        }
        std::wstring text = boxText(box);
        printLine(L"message: " + text);
        bool question = GetDlgItem(box, IDYES) != nullptr;
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(question ? IDYES : IDOK, BN_CLICKED), 0);
        waitGone(box, deadline);
        if (!question) {
            done = (text == kExportDone);
            break;
        }
    }
    // Close the program the way its close box does.
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    waitGone(main, deadline);
    return done ? 0 : 1;
}
