// The selection dialog and its folder tree, run modally on real windows over databases built for
// each case: what the tree holds, what is preselected and scrolled into view, and what the dialog
// hands back for each way of ending it.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "UiDriver.h"
#include "UiTestDb.h"
#include "model/FolderHierarchy.h"
#include "model/StudyDatabase.h"
#include "sqlite2/builder/builder.h"
#include "support/TestSupport.h"
#include "support/WriterProcess.h"
#include "tools/common/FolderTreeGenerator.h"
#include "ui/SelectSectionDlg.h"
#include "ui/resource.h"

using namespace uitest;

namespace {

struct OpenedDialog {
    HWND dialog = nullptr;
    HWND tree = nullptr;
};

struct DialogRun {
    INT_PTR result = 0;
    int selectedId = 0;  // m_nSelectedId after DoModal
};

// Opens the selection dialog on the database at path with preselect, runs act against its
// windows, and returns what DoModal and m_nSelectedId reported.
DialogRun runSelectDialog(const std::string& path, int preselect,
                          const std::function<void(OpenedDialog&)>& act, int openTimeoutMs = 10000) {
    DialogRun run;
    StudyDatabase db;
    EXPECT_TRUE(db.open(widen(path).c_str()));
    ConnectionRef conn = db.createConnection();
    runDriven(
        [&] {
            CSelectSectionDlg dlg(&conn);
            dlg.m_strPrompt = L"解析する問題集を選択してください";
            dlg.m_nSelectedId = preselect;
            run.result = dlg.DoModal();
            run.selectedId = dlg.m_nSelectedId;
        },
        [&](UiDriver& driver) {
            OpenedDialog opened;
            opened.dialog = driver.waitForCaption(L"問題集の選択", openTimeoutMs);
            opened.tree = ::GetDlgItem(opened.dialog, IDC_FOLDER_TREE);
            act(opened);
        });
    return run;
}

// Whether item lies fully inside the tree's client area, with every ancestor expanded.
bool isScrolledIntoView(HWND tree, HTREEITEM item) {
    RECT rect;
    *reinterpret_cast<HTREEITEM*>(&rect) = item;
    if (!::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect))) return false;
    RECT client;
    ::GetClientRect(tree, &client);
    if (rect.top < client.top || rect.bottom > client.bottom) return false;
    for (HTREEITEM h = TreeView_GetParent(tree, item); h; h = TreeView_GetParent(tree, h)) {
        if (!(TreeView_GetItemState(tree, h, TVIS_EXPANDED) & TVIS_EXPANDED)) return false;
    }
    return true;
}

std::string longFolderRows() {
    // 60 sections in one folder: far more than the tree shows at once.
    std::string rows =
        "INSERT INTO element_info (eid, type, name) VALUES (1, 0, 'Long');\nINSERT INTO folder VALUES (0, 1);\n";
    for (int i = 0; i < 60; ++i) {
        char line[160];
        std::snprintf(
            line, sizeof line,
            "INSERT INTO element_info (eid, type, name) VALUES (%d, 1, 'S%02d');\nINSERT INTO folder VALUES (1, %d);\n",
            100 + i, i, 100 + i);
        rows += line;
    }
    return rows;
}

std::wstring longFolderDump() {
    std::wstring dump = L"ルートフォルダ=0\n  Long=1\n";
    for (int i = 0; i < 60; ++i) {
        wchar_t line[40];
        std::swprintf(line, 40, L"    S%02d=%d\n", i, 100 + i);
        dump += line;
    }
    return dump;
}

struct FillCase {
    const char* name;
    std::string script;
    std::wstring dump;
    int preselect;
    LPARAM selected;        // data of the selected item; -1 = nothing selected
    LPARAM selectedParent;  // data of the selected item's parent; -2 = not checked
    bool anyOrder = false;  // items of equal text: the control may put them either way
};

// The lines of a dump, sorted: for trees whose sibling order is not defined.
std::vector<std::wstring> sortedLines(const std::wstring& dump) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (size_t nl; (nl = dump.find(L'\n', start)) != std::wstring::npos; start = nl + 1) {
        lines.push_back(dump.substr(start, nl - start));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

TEST(SelectSectionDlg, FillsWholeTreeAndPreselects) {
    const FillCase cases[] = {
        // Names come sorted by the control (case-insensitively), not in the query's byte order.
        {"nested", kSchema + kTreeRows, kTreeDump, 14, 14, 13},
        {"folder preselected", kSchema + kTreeRows, kTreeDump, 13, 13, 10},
        {"root preselected", kSchema + kTreeRows, kTreeDump, 0, 0, -2},
        {"unknown id selects nothing", kSchema + kTreeRows, kTreeDump, -1, -1, -2},
        {"id without item selects nothing", kSchema + kTreeRows, kTreeDump, 999, -1, -2},
        {"empty folder table", kSchema, L"ルートフォルダ=0\n", 0, 0, -2},
        // Reading fails at the first query: the root item stays, alone.
        {"no tables", "CREATE TABLE other (x INTEGER);", L"ルートフォルダ=0\n", 0, 0, -2},
        // A folder inside itself and inside its own child: each is shown once, where it is not
        // its own ancestor.
        {"cycle",
         kSchema +
             "INSERT INTO element_info (eid, type, name) VALUES (1, 0, 'A'), (2, 0, 'B'), (3, 1, 'S');\n"
             "INSERT INTO folder VALUES (0, 1), (1, 2), (2, 1), (1, 1), (2, 3);\n",
         L"ルートフォルダ=0\n  A=1\n    B=2\n      S=3\n", 3, 3, 2},
        // One section in two folders: an item under each; the first in pre-order is selected.
        {"element in two folders",
         kSchema +
             "INSERT INTO element_info (eid, type, name) VALUES (1, 0, 'F1'), (2, 0, 'F2'), (5, 1, 'S');\n"
             "INSERT INTO folder VALUES (0, 2), (0, 1), (2, 5), (1, 5);\n",
         L"ルートフォルダ=0\n  F1=1\n    S=5\n  F2=2\n    S=5\n", 5, 5, 1},
        {"equal names",
         kSchema + "INSERT INTO element_info (eid, type, name) VALUES (7, 1, 'Same'), (8, 1, 'Same');\n"
                   "INSERT INTO folder VALUES (0, 7), (0, 8);\n",
         L"ルートフォルダ=0\n  Same=7\n  Same=8\n", 8, 8, 0, true},
        {"long folder scrolled", kSchema + longFolderRows(), longFolderDump(), 155, 155, 1},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        std::string path = testsupport::buildTestDb(dir, c.script);
        ASSERT_FALSE(path.empty());
        std::wstring prompt, dump;
        LPARAM selected = -3, selectedParent = -3;
        bool visible = false;
        DialogRun run = runSelectDialog(path, c.preselect, [&](OpenedDialog& d) {
            prompt = itemText(d.dialog, IDC_STATIC_PROMPT);
            dump = dumpTree(d.tree);
            selected = selectedTreeData(d.tree);
            HTREEITEM item = TreeView_GetSelection(d.tree);
            if (item) {
                HTREEITEM parent = TreeView_GetParent(d.tree, item);
                if (parent) {
                    TVITEMW tvi = {};
                    tvi.mask = TVIF_PARAM;
                    tvi.hItem = parent;
                    TreeView_GetItem(d.tree, &tvi);
                    selectedParent = tvi.lParam;
                }
                visible = isScrolledIntoView(d.tree, item);
            }
            clickButton(d.dialog, IDCANCEL);
        });
        EXPECT_EQ(prompt, L"解析する問題集を選択してください");
        if (c.anyOrder) {
            EXPECT_EQ(sortedLines(dump), sortedLines(c.dump));
        } else {
            EXPECT_EQ(narrow(dump), narrow(c.dump));
        }
        EXPECT_EQ(selected, c.selected);
        if (c.selectedParent != -2) EXPECT_EQ(selectedParent, c.selectedParent);
        if (c.selected != -1) EXPECT_TRUE(visible) << "the preselected item is not in view";
        EXPECT_EQ(run.result, IDCANCEL);
        EXPECT_EQ(run.selectedId, c.preselect) << "cancel changed the selection";
    }
}

TEST(SelectSectionDlg, DeepNestingIsFilledCompletely) {
    // A chain of folders nested far deeper than any real collection: filling must neither run
    // out of stack nor stop early.
    const int depth = 400;
    std::string script = kSchema;
    for (int i = 1; i <= depth; ++i) {
        script += "INSERT INTO element_info (eid, type, name) VALUES (" + std::to_string(i) + ", 0, 'L" +
                  std::to_string(i) + "');\nINSERT INTO folder VALUES (" + std::to_string(i - 1) + ", " +
                  std::to_string(i) + ");\n";
    }
    testsupport::TempDir dir;
    std::string path = testsupport::buildTestDb(dir, script);
    ASSERT_FALSE(path.empty());
    LPARAM selected = -3;
    int levels = 0;
    runSelectDialog(
        path, depth,
        [&](OpenedDialog& d) {
            selected = selectedTreeData(d.tree);
            HTREEITEM item = TreeView_GetSelection(d.tree);
            for (HTREEITEM h = item; h; h = TreeView_GetParent(d.tree, h)) ++levels;
            clickButton(d.dialog, IDCANCEL);
        },
        60000);
    EXPECT_EQ(selected, depth);
    EXPECT_EQ(levels, depth + 1);  // the deepest folder, its ancestors and the root item
}

TEST(SelectSectionDlg, ALargeTreeWithRepeatingNamesIsFilledCompletely) {
    // 2,000 folders as the study program leaves them: names repeating among siblings, folder rows
    // out of eid order, one collection in every folder and two in every third. Every element gets
    // its item. How long the dialog took to answer with its tree filled is printed, for the record.
    studygen::FolderTreeShape shape;
    shape.folders = 2000;
    testsupport::TempDir dir;
    const std::string path = dir.file("tree.db");
    sqlite2::DatabaseBuilder builder;
    std::string err;
    ASSERT_TRUE(studygen::addFolderTree(&builder, shape, &err) && builder.write(path, &err)) << err;
    const int collections = shape.folders + shape.folders / 3;
    UINT items = 0;
    const auto start = std::chrono::steady_clock::now();
    double openMs = 0;
    runSelectDialog(
        path, 0,
        [&](OpenedDialog& d) {
            items = UINT(::SendMessageW(d.tree, TVM_GETCOUNT, 0, 0));
            openMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            clickButton(d.dialog, IDCANCEL);
        },
        120000);
    EXPECT_EQ(items, UINT(1 + shape.folders + collections));
    std::printf("the selection dialog answered with %u items after %.0f ms\n", items, openMs);
}

namespace {

enum class Ending { OkButton, EnterKey, CancelButton, EscapeKey, CloseBox };

struct EndCase {
    const char* name;
    LPARAM select;  // item data to select first; -1 = clear the selection; -2 = leave it
    Ending ending;
    INT_PTR result;
    int selectedId;
};

}  // namespace

TEST(SelectSectionDlg, EndingReturnsChoice) {
    const EndCase cases[] = {
        {"section, OK", 12, Ending::OkButton, IDOK, 12},
        {"folder, OK", 13, Ending::OkButton, IDOK, 13},
        {"root, OK", 0, Ending::OkButton, IDOK, 0},
        {"nothing selected, OK", -1, Ending::OkButton, IDOK, -1},
        {"preselection kept, Enter", -2, Ending::EnterKey, IDOK, 14},
        {"other item, cancel button", 20, Ending::CancelButton, IDCANCEL, 14},
        {"other item, Escape", 20, Ending::EscapeKey, IDCANCEL, 14},
        {"other item, close box", 20, Ending::CloseBox, IDCANCEL, 14},
    };
    testsupport::TempDir dir;
    std::string path = testsupport::buildTestDb(dir, kSchema + kTreeRows);
    ASSERT_FALSE(path.empty());
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        DialogRun run = runSelectDialog(path, 14, [&](OpenedDialog& d) {
            if (c.select == -1) {
                TreeView_SelectItem(d.tree, nullptr);
            } else if (c.select != -2) {
                HTREEITEM item = findTreeItem(d.tree, c.select);
                if (!item) throw DriverError("no item to select");
                TreeView_SelectItem(d.tree, item);
            }
            switch (c.ending) {
            case Ending::OkButton: clickButton(d.dialog, IDOK); break;
            case Ending::EnterKey: postKey(d.tree, VK_RETURN); break;
            case Ending::CancelButton: clickButton(d.dialog, IDCANCEL); break;
            case Ending::EscapeKey: postKey(d.tree, VK_ESCAPE); break;
            case Ending::CloseBox: ::PostMessageW(d.dialog, WM_SYSCOMMAND, SC_CLOSE, 0); break;
            }
        });
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.selectedId, c.selectedId);
    }
}

TEST(SelectSectionDlg, FoldersListedInsideEachOtherAreCutWithAMessage) {
    // 40 folders, each listed twice in the one before it: 2^40 items if filled to the end.
    std::string script = kSchema;
    for (int i = 1; i <= 40; ++i) {
        const std::string row = "(" + std::to_string(i - 1) + ", " + std::to_string(i) + ")";
        script += "INSERT INTO element_info (eid, type, name) VALUES (" + std::to_string(i) + ", 0, 'F" +
                  std::to_string(i) + "');\nINSERT INTO folder VALUES " + row + (i > 1 ? ", " + row : "") +
                  ";\n";
    }
    testsupport::TempDir dir;
    const std::string path = testsupport::buildTestDb(dir, script);
    ASSERT_FALSE(path.empty());
    StudyDatabase db;
    ASSERT_TRUE(db.open(widen(path).c_str()));
    ConnectionRef conn = db.createConnection();
    std::wstring message, dump;
    INT_PTR result = 0;
    runDriven(
        [&] {
            CSelectSectionDlg dlg(&conn);
            result = dlg.DoModal();
        },
        [&](UiDriver& driver) {
            // The message comes while the dialog is being set up, before it shows.
            HWND box = driver.waitForNewDialog({}, 20000);
            message = messageBoxText(box);
            clickButton(box, IDOK);
            driver.waitGone(box);
            HWND dialog = driver.waitForCaption(L"問題集の選択");
            dump = dumpTree(::GetDlgItem(dialog, IDC_FOLDER_TREE));
            clickButton(dialog, IDCANCEL);
        });
    EXPECT_EQ(
        message,
        L"フォルダの中に同じフォルダが何重にも入っているため、フォルダツリーを途中までしか表示できません。");
    EXPECT_EQ(result, IDCANCEL);
    // The root item and at most the walk budget: its floor, since 8 items per row of the folder
    // table (80 rows, and the root) are fewer.
    const size_t items = static_cast<size_t>(std::count(dump.begin(), dump.end(), L'\n'));
    EXPECT_GT(items, 8u * 81u);
    EXPECT_LE(items, 1u + static_cast<size_t>(kWalkItemsFloor));
    EXPECT_NE(dump.find(L"F40=40"), std::wstring::npos);
}

TEST(SelectSectionDlg, ATreeReadThatBreaksOffSaysSo) {
    // Folder A's elements fill several pages of element_info; one of those pages is damaged. Every
    // folder's query reads the whole table, so the reading breaks off at the first one: the tree
    // keeps its root item, and the user is told that it is not all there.
    std::string script = kSchema +
                         "INSERT INTO element_info (eid, type, name) VALUES (1, 0, 'A'), (2, 1, 'B');\n"
                         "INSERT INTO folder VALUES (0, 1), (0, 2);\n";
    for (int eid = 1000; eid < 1060; ++eid) {
        const std::string id = std::to_string(eid);
        script += "INSERT INTO element_info (eid, type, name) VALUES (" + id + ", 1, 'child-" + id + "-end " +
                  std::string(120, 'x') + "');\nINSERT INTO folder VALUES (1, " + id + ");\n";
    }
    testsupport::TempDir dir;
    const std::string path = testsupport::buildTestDb(dir, script);
    ASSERT_FALSE(path.empty());
    std::string bytes = testsupport::readFile(path);
    const size_t at = bytes.find("child-1030-end");
    ASSERT_NE(at, std::string::npos);
    const size_t page = 1024;
    ASSERT_TRUE(testsupport::writeFile(path, bytes.replace(at / page * page, page, page, '\xff')));

    StudyDatabase db;
    ASSERT_TRUE(db.open(widen(path).c_str()));
    ConnectionRef conn = db.createConnection();
    std::wstring message, dump;
    INT_PTR result = 0;
    runDriven(
        [&] {
            CSelectSectionDlg dlg(&conn);
            dlg.m_nSelectedId = 2;
            result = dlg.DoModal();
        },
        [&](UiDriver& driver) {
            // The message comes while the dialog is being set up, before it shows.
            HWND box = driver.waitForNewDialog({}, 20000);
            message = messageBoxText(box);
            clickButton(box, IDOK);
            driver.waitGone(box);
            HWND dialog = driver.waitForCaption(L"問題集の選択");
            dump = dumpTree(::GetDlgItem(dialog, IDC_FOLDER_TREE));
            clickButton(dialog, IDCANCEL);
        });
    EXPECT_EQ(message, L"データベースを読み込めなかったため、フォルダツリーを途中までしか表示できません。");
    EXPECT_EQ(narrow(dump), narrow(L"ルートフォルダ=0\n"));
    EXPECT_EQ(result, IDCANCEL);
}

TEST(SelectSectionDlg, UnderTheLockItEndsWithoutShowing) {
    testsupport::TempDir dir;
    const std::string path = testsupport::buildTestDb(dir, kSchema + kTreeRows);
    ASSERT_FALSE(path.empty());
    testsupport::WriterProcess studyProgram;
    ASSERT_TRUE(studyProgram.start(path, {})) << studyProgram.output();
    StudyDatabase db;
    ASSERT_TRUE(db.open(widen(path).c_str()));
    ConnectionRef conn = db.createConnection();
    INT_PTR result = 0;
    int selectedId = -100;
    CFolderTreeCtrl::FillResult fill = CFolderTreeCtrl::FillResult::Complete;
    bool shown = false;
    std::atomic<bool> done{false};
    runDriven(
        [&] {
            CSelectSectionDlg dlg(&conn);
            dlg.m_nSelectedId = 14;
            result = dlg.DoModal();
            selectedId = dlg.m_nSelectedId;
            fill = dlg.m_fillResult;
            done = true;
        },
        [&](UiDriver& driver) {
            // Watches until the dialog has ended: it must never become visible (and is cancelled
            // when it does).
            while (!done) {
                for (HWND window : driver.visibleDialogs()) {
                    shown = true;
                    ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
                }
                ::Sleep(10);
            }
        });
    EXPECT_EQ(studyProgram.finish(), 0);
    EXPECT_FALSE(shown);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(selectedId, 14);
    EXPECT_TRUE(fill == CFolderTreeCtrl::FillResult::Busy);
}
