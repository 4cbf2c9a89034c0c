// Start-up, the main dialog and shutdown, run in-process: each test points P-Study System's
// registry values at a database of its own, runs the application object as the program's entry
// point would, and drives the dialogs that appear through their windows.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "UiDriver.h"
#include "UiTestDb.h"
#include "settings/AppSettings.h"
#include "support/TestSupport.h"
#include "support/WriterProcess.h"
#include "ui/ExportApp.h"
#include "ui/ExportDlg.h"
#include "ui/resource.h"

using namespace uitest;

namespace {

// The about box is found by this caption, whether it is opened from the Help menu or from the
// system menu.
const wchar_t kAboutCaption[] = L"バージョン情報 Quorvane";
// This is the busy message for the output button. It differs from kBusySelect only in the verb
// before its last clause, so comparing the whole text shows which button produced the box.
const wchar_t kBusyOutput[] =
    L"P-Study System がデータベースを使用中のため、読み込めませんでした。しばらくしてからもう一度出力してください。";
// This is the selection button's version of the busy message. A box raised by the wrong button
// fails the whole-string comparison.
const wchar_t kBusySelect[] =
    L"P-Study System がデータベースを使用中のため、読み込めませんでした。しばらくしてからもう一度選択してください。";

// option.ini lies beside the test executable. SetUp and TearDown delete it, so every test starts
// without one unless it writes one itself.
std::wstring optionIniPath() { return pathBesideExecutable(L"option.ini"); }

// The raw bytes are compared before and after a run, so even a rewrite with the same values counts
// as a change.
std::string readOptionIni() { return readFileBytes(optionIniPath()); }

// The bytes are written exactly as given, so line endings and section layout come from the
// caller's string.
void writeOptionIni(const std::string& bytes) {
    // CREATE_ALWAYS truncates any existing file, and share mode 0 keeps other openers out until
    // the handle closes.
    HANDLE file =
        ::CreateFileW(optionIniPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // A fatal assertion here returns only from this helper. The calling test goes on and still
    // runs the program.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

// The keys of section Exporter in file order, each with its value.
std::vector<std::pair<std::wstring, std::wstring>> exporterEntries() {
    // GetPrivateProfileSectionW fills the buffer with "key=value" strings, each ending in a NUL,
    // with an extra NUL at the end of the list.
    std::vector<wchar_t> buffer(32768);
    // n counts the characters copied, not the final terminator, so the walk below stops at n or at
    // the first empty string.
    DWORD n = ::GetPrivateProfileSectionW(L"Exporter", buffer.data(), static_cast<DWORD>(buffer.size()),
                                          optionIniPath().c_str());
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    // Each step moves past one string and its NUL. For example, "a=1\0b=\0\0" yields ("a","1") and
    // then ("b","").
    for (const wchar_t* p = buffer.data(); p < buffer.data() + n && *p; p += wcslen(p) + 1) {
        std::wstring line = p;
        // A line without '=' becomes a key with an empty value, because substr(0, npos) is the
        // whole line.
        size_t eq = line.find(L'=');
        entries.emplace_back(line.substr(0, eq), eq == std::wstring::npos ? L"" : line.substr(eq + 1));
    }
    return entries;
}

// Every test clears the study program's registry key and option.ini before and after it runs, so
// no test sees another's values.
class ExportAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kPssKey);
        ::DeleteFileW(optionIniPath().c_str());
    }
    void TearDown() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kPssKey);
        ::DeleteFileW(optionIniPath().c_str());
    }

    // This wrapper hides uitest::setPssValue and asserts that the value was stored. A failure ends
    // only this helper.
    static void setPssValue(const wchar_t* name, const std::wstring& value) {
        ASSERT_TRUE(uitest::setPssValue(name, value));
    }

    // Builds the standard tree and points "database-path" at it.
    void useTreeDatabase() {
        // kTreeRows gives the ids the tests rely on: 10 for 英語, 11 for 英語/b lower, 12 for 英語/C
        // upper, 13 for 英語/単語, 14 for Lesson 2, 15 for Lesson 10 and 20 for Zeta.
        dbPath = testsupport::buildTestDb(dir, kSchema + kTreeRows);
        ASSERT_FALSE(dbPath.empty());
        setPssValue(L"database-path", widen(dbPath));
    }

    // Runs the application object as wWinMain does, with script driving its windows.
    int runApp(const std::function<void(UiDriver&)>& script) {
        // If the application lambda never assigns exitCode, the -100 stays. That keeps it apart
        // from any real exit code.
        int exitCode = -100;
        // The lambda captures exitCode by reference, and the value is read only after runDriven
        // has returned.
        runDriven(
            [&] {
                // A new application object is built for each run and destroyed when the lambda
                // ends, so runs share no in-memory state.
                CExportApp app;
                exitCode = app.Run();
            },
            script);
        return exitCode;
    }

    // This may be called only from inside a script, while the CExportApp in runApp exists and has
    // registered its main window.
    static CExportDlg& mainDialog() {
        ui::Window* window = GetExportApp().GetMainWindow();
        // The function must return a reference, so a missing window is reported by throwing
        // DriverError instead of an assertion.
        if (!window) throw DriverError("no main window registered");
        // The registered main window is taken to be the CExportDlg, whose members the tests read
        // directly.
        return *static_cast<CExportDlg*>(window);
    }

    // The temporary folder holds each test's database. dbPath is set by useTreeDatabase and is
    // also handed to the writer process.
    testsupport::TempDir dir;
    std::string dbPath;
};

}  // namespace

// For each case there must be exactly one message box: ownerless, with no caption and the
// open-failure text. The exit code must be 0 and option.ini must be left as it was.
TEST_F(ExportAppTest, DatabaseThatCannotBeOpenedIsReportedOnce) {
    struct Case {
        const char* name;
        const char* file;  // the database path, inside the test's folder
        size_t garbage;    // bytes of text written there first; 0 = no file
        const char* ini;   // option.ini before the run; null = absent
    };
    // The three cases cover a missing file, a missing folder and a file that exists but is not a
    // database.
    const Case cases[] = {
        {"missing file", "missing.db", 0, nullptr},
        {"missing folder", "no-such-folder\\pss.db", 0, "[Exporter]\r\nclipboard-copytime-history0=5\r\n"},
        // Longer than a page: a shorter file would read as an empty database.
        {"not a database", "garbage.db", 4096, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the missing-folder case the subfolder is never created, so the path has no parent on
        // disk.
        std::string path = dir.file(c.file);
        if (c.garbage) {
            ASSERT_TRUE(testsupport::writeFile(path, std::string(c.garbage, 'x')));
        }
        setPssValue(L"database-path", widen(path));
        // Only one case writes an ini first. The byte comparison therefore covers both an existing
        // file and an absent one.
        if (c.ini) writeOptionIni(c.ini);
        std::string iniBefore = readOptionIni();

        std::vector<HWND> seen;
        std::wstring caption, text;
        // GetWindow never returns -1, so the nullptr check below cannot pass just because the
        // script failed to run.
        HWND owner = reinterpret_cast<HWND>(-1);
        int exitCode = runApp([&](UiDriver& driver) {
            // The predicate accepts any dialog, because the first window to appear must be the
            // message box, whatever its caption.
            HWND box = driver.waitForDialog([](HWND) { return true; }, "the message box");
            seen.push_back(box);
            caption = windowText(box);
            text = messageBoxText(box);
            owner = ::GetWindow(box, GW_OWNER);
            clickButton(box, IDOK);
            driver.waitGone(box);
            // Anything else that shows up before the program ends is counted too.
            for (int i = 0; i < 30; ++i) {
                for (HWND w : driver.visibleDialogs()) {
                    if (std::find(seen.begin(), seen.end(), w) == seen.end()) {
                        seen.push_back(w);
                        ::PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
                    }
                }
                ::Sleep(30);
            }
        });
        // One window seen means the failure was reported once, with nothing shown after it.
        EXPECT_EQ(seen.size(), 1u);
        EXPECT_EQ(caption, L"");
        EXPECT_EQ(text, L"P-Study System のデータベースを開けませんでした。");
        // No owner: the box comes up before any main window exists.
        EXPECT_EQ(owner, nullptr);
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(readOptionIni(), iniBefore) << "option.ini was touched";
        ::DeleteFileW(optionIniPath().c_str());
    }
}

TEST_F(ExportAppTest, MainDialogShowsLastSection) {
    struct Case {
        const wchar_t* lastSection;  // null = value absent
        int resolvedId;
    };
    // The "No such" case shows that an unresolvable path stays in the field as stored while its id
    // is -1. The absent case leaves the field empty.
    const Case cases[] = {
        {L"英語/単語/Lesson 2", 14},
        {L"Zeta", 20},
        {L"英語", 10},
        {L"英語/No such", -1},  // shown as stored, resolved to nothing
        {nullptr, -1},
    };
    useTreeDatabase();
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.lastSection ? c.lastSection : L"(absent)"));
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, (std::wstring(kPssKey) + L"\\config").c_str(),
                             L"last-section");
        // The value was deleted just before this, so the absent case does not inherit the previous
        // iteration's section.
        if (c.lastSection) setPssValue(L"last-section", c.lastSection);
        std::wstring edit;
        int sectionId = -100;
        runApp([&](UiDriver& driver) {
            HWND main = driver.waitForCaption(kMainCaption);
            edit = itemText(main, IDC_EDIT_SECTION);
            // This is read inside the script, while the dialog object is still alive.
            sectionId = mainDialog().m_nSectionId;
            postCommand(main, IDM_FILE_EXIT);
            driver.waitGone(main);
        });
        EXPECT_EQ(edit, c.lastSection ? c.lastSection : L"");
        EXPECT_EQ(sectionId, c.resolvedId);
    }
}

TEST_F(ExportAppTest, ChoosingACollectionShowsItsPath) {
    enum Action { SelectAndOk, ClearAndOk, SelectAndCancel };
    struct Case {
        const char* name;
        Action action;
        LPARAM select;
        std::wstring edit;     // edit 1015 afterwards
        std::wstring section;  // m_strSection afterwards
        int sectionId;         // m_nSectionId afterwards
    };
    // Root and "nothing selected" both leave the section string empty. Root has id 0 and a label
    // in the field, while nothing has id -1 and an empty field. In the cancel case Zeta (20) is
    // highlighted, but 英語/b lower (11) stays chosen.
    const Case cases[] = {
        {"section", SelectAndOk, 15, L"英語/単語/Lesson 10", L"英語/単語/Lesson 10", 15},
        {"folder", SelectAndOk, 13, L"英語/単語", L"英語/単語", 13},
        // The root's path is empty; the field labels it so that it differs from nothing chosen.
        {"root", SelectAndOk, 0, L"（ルートフォルダ）", L"", 0},
        {"nothing selected", ClearAndOk, 0, L"", L"", -1},
        {"cancel keeps the choice", SelectAndCancel, 20, L"英語/b lower", L"英語/b lower", 11},
    };
    useTreeDatabase();
    // Every run starts from the stored 英語/b lower, which is why preselected is expected to be 11
    // in every case.
    setPssValue(L"last-section", L"英語/b lower");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring editAfter, sectionAfter, prompt;
        int idAfter = -100;
        LPARAM preselected = -100, reselected = -100;
        runApp([&](UiDriver& driver) {
            HWND main = driver.waitForCaption(kMainCaption);
            clickButton(main, IDC_BUTTON_SELECT);
            HWND select = driver.waitForCaption(kSelectCaption);
            HWND tree = ::GetDlgItem(select, IDC_FOLDER_TREE);
            prompt = itemText(select, IDC_STATIC_PROMPT);
            // The tree items carry element ids as their data, so the selection reads as the id of
            // the chosen collection.
            preselected = selectedTreeData(tree);
            if (c.action == ClearAndOk) {
                // Clearing the selection makes OK run with no item chosen, giving the -1 case.
                TreeView_SelectItem(tree, nullptr);
            } else {
                HTREEITEM item = findTreeItem(tree, c.select);
                if (!item) throw DriverError("no item to select");
                TreeView_SelectItem(tree, item);
            }
            clickButton(select, c.action == SelectAndCancel ? IDCANCEL : IDOK);
            driver.waitGone(select);
            editAfter = itemText(main, IDC_EDIT_SECTION);
            sectionAfter = mainDialog().m_strSection;
            idAfter = mainDialog().m_nSectionId;

            // Opening again preselects the choice.
            clickButton(main, IDC_BUTTON_SELECT);
            select = driver.waitForCaption(kSelectCaption);
            reselected = selectedTreeData(::GetDlgItem(select, IDC_FOLDER_TREE));
            clickButton(select, IDCANCEL);
            driver.waitGone(select);
            postCommand(main, IDM_FILE_EXIT);
        });
        EXPECT_EQ(prompt, L"解析する問題集を選択してください");
        EXPECT_EQ(preselected, 11);
        EXPECT_EQ(editAfter, c.edit);
        EXPECT_EQ(sectionAfter, c.section);
        EXPECT_EQ(idAfter, c.sectionId);
        EXPECT_EQ(reselected, c.sectionId);
    }
}

// The options command only shows its message box. The field and the chosen id (Zeta, 20) come
// through unchanged.
TEST_F(ExportAppTest, OptionsCommandOnlyShowsItsMessage) {
    useTreeDatabase();
    setPssValue(L"last-section", L"Zeta");
    std::wstring caption, text, editAfter;
    HWND owner = nullptr, mainWindow = nullptr;
    int idAfter = -100;
    runApp([&](UiDriver& driver) {
        HWND main = driver.waitForCaption(kMainCaption);
        mainWindow = main;
        postCommand(main, IDM_TOOLS_OPTIONS);
        // main is passed as already known, so the box is the dialog that appears beside it.
        HWND box = driver.waitForNewDialog({main});
        caption = windowText(box);
        text = messageBoxText(box);
        owner = ::GetWindow(box, GW_OWNER);
        clickButton(box, IDOK);
        driver.waitGone(box);
        editAfter = itemText(main, IDC_EDIT_SECTION);
        idAfter = mainDialog().m_nSectionId;
        postCommand(main, IDM_FILE_EXIT);
    });
    // Without a caption of its own the box shows the application's name: the executable's.
    EXPECT_EQ(caption, L"test_ui");
    EXPECT_EQ(text, L"まだオプションはないのです");
    EXPECT_EQ(owner, mainWindow);
    EXPECT_EQ(editAfter, L"Zeta");
    EXPECT_EQ(idAfter, 20);
}

TEST_F(ExportAppTest, AboutBoxFromMenuAndSystemMenu) {
    useTreeDatabase();
    // The system menu carries the about item, after a separator.
    std::wstring lastItemText;
    // The system-menu facts are gathered only in the second pass and checked once, after the loop.
    UINT lastItemId = 0, separatorType = 0;
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "Help menu" : "system menu");
        std::wstring version, caption;
        HWND owner = nullptr, mainWindow = nullptr;
        runApp([&](UiDriver& driver) {
            HWND main = driver.waitForCaption(kMainCaption);
            mainWindow = main;
            if (way == 0) {
                postCommand(main, IDM_HELP_ABOUT);
            } else {
                // FALSE returns the window's current system menu without resetting it, so the
                // added item is visible.
                HMENU menu = ::GetSystemMenu(main, FALSE);
                int count = ::GetMenuItemCount(menu);
                // The about item must be the last entry, at index count - 1.
                lastItemId = ::GetMenuItemID(menu, count - 1);
                wchar_t buffer[256] = {};
                ::GetMenuStringW(menu, count - 1, buffer, 256, MF_BYPOSITION);
                lastItemText = buffer;
                MENUITEMINFOW info = {};
                info.cbSize = sizeof info;
                info.fMask = MIIM_FTYPE;
                ::GetMenuItemInfoW(menu, count - 2, TRUE, &info);
                separatorType = info.fType;
                ::PostMessageW(main, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
            }
            // For the system menu way, the posted WM_SYSCOMMAND with the item's id stands in for
            // choosing it, without opening the menu.
            HWND about = driver.waitForCaption(kAboutCaption);
            caption = windowText(about);
            version = itemText(about, IDC_VERSION_TEXT);
            owner = ::GetWindow(about, GW_OWNER);
            clickButton(about, IDOK);
            driver.waitGone(about);
            postCommand(main, IDM_FILE_EXIT);
        });
        // The version text is compared exactly, including the double space.
        EXPECT_EQ(version, L"Quorvane  Version " QUORVANE_VERSION);
        EXPECT_EQ(owner, mainWindow);
    }
    EXPECT_EQ(lastItemId, static_cast<UINT>(IDM_ABOUTBOX));
    EXPECT_EQ(lastItemText, L"バージョン情報 Quorvane(&A)...");
    EXPECT_TRUE(separatorType & MFT_SEPARATOR);
}

// Every way of closing must rewrite section Exporter to exactly eleven keys. All ten history
// values become -1 whatever was stored, and the boolean keeps 0 but turns an absent value or a 5
// into 1.
TEST_F(ExportAppTest, EveryWayOfClosingSavesTheOptions) {
    enum Way { MenuExit, CloseBox, EscapeKey, EnterThenEscape };
    struct Case {
        const char* name;
        Way way;
        const char* ini;         // option.ini before the run; null = absent
        const wchar_t* boolean;  // the first key's value afterwards
    };
    const Case cases[] = {
        {"menu exit, no file", MenuExit, nullptr, L"1"},
        {"close box, history set", CloseBox,
         "[Exporter]\r\ninclude-nonreply-questions-to-lowrate-count=0\r\nclipboard-copytime-history3=12345\r\n",
         L"0"},
        {"Escape", EscapeKey, "[Exporter]\r\nclipboard-copytime-history9=7\r\n", L"1"},
        // Enter leaves the window open (see EnterLeavesTheProgramOpen); Escape then closes it.
        {"Enter, then Escape", EnterThenEscape,
         "[Exporter]\r\ninclude-nonreply-questions-to-lowrate-count=5\r\n", L"1"},
    };
    useTreeDatabase();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileW(optionIniPath().c_str());
        if (c.ini) writeOptionIni(c.ini);
        runApp([&](UiDriver& driver) {
            HWND main = driver.waitForCaption(kMainCaption);
            HWND edit = ::GetDlgItem(main, IDC_EDIT_SECTION);
            // Keys are posted to the field itself, as if typed there, while the menu and close box
            // go to the dialog.
            switch (c.way) {
            case MenuExit: postCommand(main, IDM_FILE_EXIT); break;
            case CloseBox: ::PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0); break;
            case EscapeKey: postKey(edit, VK_ESCAPE); break;
            case EnterThenEscape:
                // Both keys are posted, so they are handled in order. Enter must leave the window
                // open for Escape to close.
                postKey(edit, VK_RETURN);
                postKey(edit, VK_ESCAPE);
                break;
            }
            // The run is taken as finished only once the main window is gone, so option.ini is
            // read after the program has written it.
            driver.waitGone(main);
        });
        std::vector<std::pair<std::wstring, std::wstring>> expected = {
            {L"include-nonreply-questions-to-lowrate-count", c.boolean}};
        // The history keys are numbered 0 to 9, and each is expected to read -1.
        for (int i = 0; i < 10; ++i)
            expected.emplace_back(L"clipboard-copytime-history" + std::to_wstring(i), L"-1");
        std::vector<std::pair<std::wstring, std::wstring>> entries = exporterEntries();
        // Sorting both sides compares the entries as a set, ignoring their order in the file.
        std::sort(entries.begin(), entries.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries, expected);
    }
}

// With no registry key at all, the field is empty, the id is -1, the tree holds only the root, and
// the key exists afterwards.
TEST_F(ExportAppTest, FirstRunWithoutPssKeyShowsAnEmptyTree) {
    // No key at all: it is created, the empty database path opens an empty temporary database,
    // and the dialogs come up with nothing chosen.
    std::wstring edit, dump;
    int sectionId = -100;
    runApp([&](UiDriver& driver) {
        HWND main = driver.waitForCaption(kMainCaption);
        edit = itemText(main, IDC_EDIT_SECTION);
        sectionId = mainDialog().m_nSectionId;
        clickButton(main, IDC_BUTTON_SELECT);
        HWND select = driver.waitForCaption(kSelectCaption);
        dump = dumpTree(::GetDlgItem(select, IDC_FOLDER_TREE));
        clickButton(select, IDCANCEL);
        driver.waitGone(select);
        postCommand(main, IDM_FILE_EXIT);
    });
    EXPECT_EQ(edit, L"");
    EXPECT_EQ(sectionId, -1);
    // The dump is a single line: the root item with data 0 and nothing beneath it.
    EXPECT_EQ(dump, L"ルートフォルダ=0\n");
    HKEY key = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, kPssKey, 0, KEY_READ, &key), ERROR_SUCCESS)
        << "the key was not created";
    if (key) ::RegCloseKey(key);
}

TEST_F(ExportAppTest, KeysStayWhereTheFocusIs) {
    useTreeDatabase();
    setPssValue(L"last-section", L"英語/b lower");
    std::wstring optionsText, editAfter;
    LPARAM preselected = -100;
    int idAfter = -100;
    runApp([&](UiDriver& driver) {
        HWND main = driver.waitForCaption(kMainCaption);
        HWND edit = ::GetDlgItem(main, IDC_EDIT_SECTION);
        // Waiting for the focus first also checks that the field is where the dialog starts.
        driver.waitUntil([&] { return driver.focusedWindow() == edit; }, "the focus in the field");
        // Enter in the field; the command posted after it still finds the window there.
        postKey(edit, VK_RETURN);
        // This command is queued behind the Enter key. The options box appearing shows that Enter
        // did not close the window.
        postCommand(main, IDM_TOOLS_OPTIONS);
        HWND box = driver.waitForNewDialog({main});
        optionsText = messageBoxText(box);
        clickButton(box, IDOK);
        driver.waitGone(box);

        // The selection dialog starts in the tree on the current choice; the down arrow moves to
        // the next collection there, and Enter chooses it.
        clickButton(main, IDC_BUTTON_SELECT);
        HWND select = driver.waitForCaption(kSelectCaption);
        HWND tree = ::GetDlgItem(select, IDC_FOLDER_TREE);
        // The tree must hold the focus before the arrow key is posted, so the key moves its
        // selection.
        driver.waitUntil([&] { return driver.focusedWindow() == tree; }, "the focus in the tree");
        preselected = selectedTreeData(tree);
        // Down moves from 英語/b lower (11) to 英語/C upper (12), and Enter then confirms it like OK.
        postKey(tree, VK_DOWN);
        postKey(tree, VK_RETURN);
        driver.waitGone(select);
        editAfter = itemText(main, IDC_EDIT_SECTION);
        idAfter = mainDialog().m_nSectionId;
        postCommand(main, IDM_FILE_EXIT);
        driver.waitGone(main);
    });
    EXPECT_EQ(optionsText, L"まだオプションはないのです");
    EXPECT_EQ(preselected, 11);
    EXPECT_EQ(editAfter, L"英語/C upper");  // b lower, then C upper
    EXPECT_EQ(idAfter, 12);
}

// The writer holds the lock from before start-up. The window must come up unresolved, both buttons
// must report busy, and the lookup must finish by itself once the lock is released.
TEST_F(ExportAppTest, ALockHeldAtStartIsWaitedForOnlyWhenTheChoiceIsNeeded) {
    useTreeDatabase();
    setPssValue(L"last-section", L"英語/単語/Lesson 2");
    // P-Study System is writing before the program starts, and goes on until told to stop.
    testsupport::WriterProcess studyProgram;
    // The writer locks the database before runApp, so the program's start-up lookup meets the
    // lock.
    ASSERT_TRUE(studyProgram.start(dbPath, {})) << studyProgram.output();
    std::wstring edit;
    std::vector<std::wstring> texts;
    bool pendingAtStart = false, selectShown = false;
    int idAtStart = -100, idAfter = -100, released = -100;
    runApp([&](UiDriver& driver) {
        HWND main = driver.waitForCaption(kMainCaption);
        // The window is up while the lock is still held: the lookup did not wait for it.
        edit = itemText(main, IDC_EDIT_SECTION);
        // m_bLookupPending is true and the id is -1 while the start-up lookup is postponed behind
        // the lock.
        pendingAtStart = mainDialog().m_bLookupPending;
        idAtStart = mainDialog().m_nSectionId;
        // Each button must give a busy message box instead of the tree or the question. The
        // 20-second timeout leaves room for the wait.
        for (int button : {IDC_BUTTON_OUTPUT, IDC_BUTTON_SELECT}) {
            clickButton(main, button);
            HWND box = driver.waitForNewDialog({main}, 20000);
            if (windowText(box) == kSelectCaption) selectShown = true;
            texts.push_back(messageBoxText(box));
            clickButton(box, IDOK);
            driver.waitGone(box);
        }
        // P-Study System lets go: the choice is looked up without anything pressed.
        released = studyProgram.finish();
        // Nothing is pressed here: the postponed lookup must complete on its own and clear the
        // flag.
        driver.waitUntil([&] { return !mainDialog().m_bLookupPending; }, "the lookup after the lock");
        idAfter = mainDialog().m_nSectionId;
        clickButton(main, IDC_BUTTON_OUTPUT);
        HWND box = driver.waitForNewDialog({main}, 20000);
        texts.push_back(messageBoxText(box));
        // The question is answered No, ending the output without going on.
        clickButton(box, IDNO);
        driver.waitGone(box);
        postCommand(main, IDM_FILE_EXIT);
        driver.waitGone(main);
    });
    EXPECT_EQ(edit, L"英語/単語/Lesson 2");
    EXPECT_TRUE(pendingAtStart);
    EXPECT_EQ(idAtStart, -1);
    EXPECT_FALSE(selectShown) << "the selection dialog showed a tree it could not read";
    EXPECT_EQ(released, 0);
    EXPECT_EQ(idAfter, 14);
    // The size is asserted first so that the indexing below stays within the vector.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], kBusyOutput);
    EXPECT_EQ(texts[1], kBusySelect);
    // The question names the collection the field shows.
    EXPECT_EQ(texts[2].rfind(L"問題集\n \"英語/単語/Lesson 2\"\nを", 0), 0u) << narrow(texts[2]);
}

// P-Study System keeps its lock far longer than the wait: 出力 and 選択 each wait on the timer,
// the window answering all the while, with the hourglass over it, and then say that the database
// is in use. The lock is held throughout, so the message shows that the wait has an end.
TEST_F(ExportAppTest, WhileALockIsWaitedForTheWindowAnswersAndTheWaitEnds) {
    // The lock is taken after the window is up and held through both waits. Each button must show
    // the hourglass while waiting, then give the busy message and drop the cursor afterwards.
    useTreeDatabase();
    setPssValue(L"last-section", L"英語/b lower");
    testsupport::WriterProcess studyProgram;
    std::vector<std::wstring> texts;
    std::vector<bool> hourglassWhileWaiting, hourglassAfter;
    std::vector<int> waitedMs;
    runApp([&](UiDriver& driver) {
        HWND main = driver.waitForCaption(kMainCaption);
        if (!studyProgram.start(dbPath, {})) throw DriverError("the writer did not lock");
        for (int button : {IDC_BUTTON_OUTPUT, IDC_BUTTON_SELECT}) {
            // The time is measured from the click to the box, for the figures recorded below.
            const auto pressed = std::chrono::steady_clock::now();
            clickButton(main, button);
            bool hourglass = false;
            HWND box = driver.waitForNewDialogAnswering(
                main, {main}, 20000, 1000, [&] { hourglass = hourglass || setsItsOwnCursor(main); });
            waitedMs.push_back(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now() - pressed)
                                                    .count()));
            hourglassWhileWaiting.push_back(hourglass);
            texts.push_back(messageBoxText(box));
            clickButton(box, IDOK);
            driver.waitGone(box);
            // This is sampled after the box is gone, when the window should be back to the normal
            // cursor.
            hourglassAfter.push_back(setsItsOwnCursor(main));
        }
        studyProgram.finish();
        postCommand(main, IDM_FILE_EXIT);
        driver.waitGone(main);
    });
    // Figures for the reader of the results, not checks: each about three seconds.
    if (waitedMs.size() == 2) {
        RecordProperty("output_busy_message_after_ms", waitedMs[0]);
        RecordProperty("select_busy_message_after_ms", waitedMs[1]);
    }
    EXPECT_EQ(texts, (std::vector<std::wstring>{kBusyOutput, kBusySelect}));
    EXPECT_EQ(hourglassWhileWaiting, (std::vector<bool>{true, true}));
    EXPECT_EQ(hourglassAfter, (std::vector<bool>{false, false}));
}

// A lock that P-Study System lets go of within the wait is waited out: 出力 goes on to its
// question and 選択 opens the tree, as if there had been no lock.
TEST_F(ExportAppTest, ALockLetGoWithinTheWaitIsWaitedOut) {
    // The lock is released about 300 ms after each click, within the wait. Output must reach its
    // question and Select must open the tree.
    useTreeDatabase();
    setPssValue(L"last-section", L"英語/b lower");
    std::vector<std::wstring> shown;
    runApp([&](UiDriver& driver) {
        HWND main = driver.waitForCaption(kMainCaption);
        for (int button : {IDC_BUTTON_OUTPUT, IDC_BUTTON_SELECT}) {
            // Each button gets its own writer, so the lock is fresh when that button is pressed.
            testsupport::WriterProcess studyProgram;
            if (!studyProgram.start(dbPath, {})) throw DriverError("the writer did not lock");
            clickButton(main, button);
            // The click lands while the lock is held, and the lock is released during the wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            studyProgram.finish();
            HWND box = driver.waitForNewDialogAnswering(main, {main}, 20000);
            // The tree is recognised by its caption and cancelled. The question box is answered
            // No.
            const bool tree = windowText(box) == kSelectCaption;
            shown.push_back(tree ? windowText(box) : messageBoxText(box));
            clickButton(box, tree ? IDCANCEL : IDNO);
            driver.waitGone(box);
        }
        postCommand(main, IDM_FILE_EXIT);
        driver.waitGone(main);
    });
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].rfind(L"問題集\n \"英語/b lower\"\nを", 0), 0u) << narrow(shown[0]);
    EXPECT_EQ(shown[1], kSelectCaption);
}

// A lock taken after start-up makes Select report busy and keeps the already resolved choice, 11.
// Once the lock is released the tree reopens on that choice.
TEST_F(ExportAppTest, ALockTakenWhileRunningKeepsTheChoice) {
    useTreeDatabase();
    setPssValue(L"last-section", L"英語/b lower");
    testsupport::WriterProcess studyProgram;
    std::wstring busyText, editAfter;
    bool selectShown = false;
    int idAfter = -100;
    LPARAM reselected = -100;
    runApp([&](UiDriver& driver) {
        HWND main = driver.waitForCaption(kMainCaption);
        if (!studyProgram.start(dbPath, {})) throw DriverError("the writer did not lock");
        clickButton(main, IDC_BUTTON_SELECT);
        // The box that appears must be the busy message, not the tree.
        HWND box = driver.waitForNewDialog({main}, 20000);
        selectShown = windowText(box) == kSelectCaption;
        busyText = messageBoxText(box);
        clickButton(box, IDOK);
        driver.waitGone(box);
        // After the busy message, the field and the id must still hold 英語/b lower.
        editAfter = itemText(main, IDC_EDIT_SECTION);
        idAfter = mainDialog().m_nSectionId;
        // Once the lock is gone the tree opens on the same choice.
        studyProgram.finish();
        clickButton(main, IDC_BUTTON_SELECT);
        HWND select = driver.waitForCaption(kSelectCaption);
        reselected = selectedTreeData(::GetDlgItem(select, IDC_FOLDER_TREE));
        clickButton(select, IDCANCEL);
        driver.waitGone(select);
        postCommand(main, IDM_FILE_EXIT);
        driver.waitGone(main);
    });
    EXPECT_FALSE(selectShown) << "the selection dialog showed a tree it could not read";
    EXPECT_EQ(busyText, kBusySelect);
    EXPECT_EQ(editAfter, L"英語/b lower");
    EXPECT_EQ(idAfter, 11);
    EXPECT_EQ(reselected, 11);
}
