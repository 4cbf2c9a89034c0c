// The export command, driven through the program's real dialogs: choose, output, the questions,
// the final message. Every export lands on the desktop folder of the test's own Wine prefix (or
// Windows account); each test removes what it made there.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "UiDriver.h"
#include "UiTestDb.h"
#include "export/ExportFiles.h"
#include "export/ExportJob.h"
#include "export/HelperProcess.h"
#include "export/WineLinks.h"
#include "model/StudyDatabase.h"
#include "sqlite2/builder/builder.h"
#include "support/RecycleBin.h"
#include "support/RemoveTree.h"
#include "support/TestSupport.h"
#include "support/WriterProcess.h"
#include "tools/common/StudyGenerator.h"
#include "ui/ExportApp.h"
#include "ui/resource.h"

using namespace uitest;

namespace {

// A message that names one path on a line of its own, quoted, between two texts.
std::wstring naming(const wchar_t* before, const std::wstring& path, const wchar_t* after) {
    return before + (L"\n \"" + path + L"\"\n") + after;
}
std::wstring askOverwrite(const std::wstring& folder) {
    return naming(
        L"既にフォルダ", folder,
        L"が存在します。上書きしますか？\n\n"
        L"「はい」を押すと、新しいファイルを書き終えてから、今のフォルダを中身ごとごみ箱に移します。");
}
std::wstring fileInTheWay(const std::wstring& file) {
    return naming(L"出力先と同じ名前のファイル", file,
                  L"があります。ファイルは置き換えないため、何も書き出していません。\n\n"
                  L"ファイルの名前を変えるか、別の場所に移してから、もう一度出力してください。");
}
std::wstring linkInTheWay(const std::wstring& link) {
    return naming(L"出力先と同じ名前で、ほかの場所へのリンク", link,
                  L"があります。リンクもリンク先も置き換えないため、何も書き出していません。\n\n"
                  L"リンクの名前を変えるか、別の場所に移してから、もう一度出力してください。");
}
std::wstring folderHeld(const std::wstring& folder) {
    return naming(
        L"ディレクトリの削除に失敗しました\n\n既にあるフォルダ", folder,
        L"を、ほかのプログラムが使用中のため移動できませんでした。置き換えをやめたので、何も変更していません。\n\n"
        L"そのフォルダや中のファイルを開いているプログラムを閉じてから、もう一度出力してください。");
}
// runExport's answer for pressing Enter, which chooses the box's default button.
constexpr int kPressEnter = 0;
const wchar_t kDatabaseBusy[] =
    L"P-Study System がデータベースを使用中のため、読み込めませんでした。しばらくしてからもう一度出力してください。";
const wchar_t kExportDone[] = L"エクスポートが完了しました";

// A section with questions, and names that a file name cannot hold as they are.
const std::string kExportRows =
    "INSERT INTO element_info VALUES (30, 0, 'Exams: 2024/25', 'ed', 'wr', 'd & <x>', 100, 200),"
    " (31, 1, '単語 \"1\"?', 'a', 'w', '', 5, 6), (32, 1, 'x\\y*z|<q>', '', '', '', 0, 0),"
    " (33, 1, 'CON', '', '', '', 0, 0), (34, 1, 'dots..', '', '', '', 0, 0), (35, 1, '..', '', '', '', 0, 0);\n"
    "INSERT INTO folder VALUES (0, 30), (30, 31), (0, 32), (0, 33), (0, 34), (0, 35);\n"
    "INSERT INTO section VALUES (31, 2), (31, 1);\n"
    "INSERT INTO question (qid, question, answer, mode) VALUES (1, 'りんご', 'apple', 1), (2, 'a\r\n\r\nb', '<b>', 0);\n";

std::wstring desktopFolder() {
    wchar_t path[kExportPathCapacity] = {};
    return getSpecialFolderPath(CSIDL_DESKTOP, path) ? path : L"";
}

// What the headless tool writes for the same element (option: --rescue, or nothing).
std::string exportWithTool(const std::string& db, int eid, const std::string& out,
                           const std::wstring& option = L"") {
    std::wstring tool = widen(testsupport::binDir() + "/pssdb-export.exe");
    for (wchar_t& c : tool) {
        if (c == L'/') c = L'\\';
    }
    std::wstring command = L"\"" + tool + L"\" " + option + (option.empty() ? L"" : L" ") + L"\"" +
                           widen(db) + L"\" " + std::to_wstring(eid) + L" \"" + widen(out) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(tool.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        return "<tool did not start>";
    }
    ::WaitForSingleObject(process.hProcess, 60000);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return readFileBytes(widen(out));
}

class ExportCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kPssKey);
        desktop = desktopFolder();
        ASSERT_FALSE(desktop.empty());
        dbPath = testsupport::buildTestDb(dir, kSchema + kExportRows);
        ASSERT_FALSE(dbPath.empty());
        setPssValue(L"database-path", widen(dbPath));
    }
    void TearDown() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kPssKey);
        ::DeleteFileW(pathBesideExecutable(L"option.ini").c_str());
        for (const std::wstring& folder : made) {
            if (testsupport::removeDirectoryTree(folder.c_str(), 1) == 0)
                ::DeleteFileW(folder.c_str());  // a file in the way
        }
    }

    static void setPssValue(const wchar_t* name, const std::wstring& value) {
        ASSERT_TRUE(uitest::setPssValue(name, value));
    }

    // The folder an export of the collection named folderName makes; removed after the test.
    std::wstring outputFolder(const std::wstring& folderName) {
        std::wstring folder = desktop + L"\\" + folderName;
        testsupport::removeDirectoryTree(folder.c_str(), 1);
        ::DeleteFileW(folder.c_str());
        made.push_back(folder);
        return folder;
    }

    // Starts the program with "last-section" set to lastSection (null: absent), optionally picks
    // choose in the selection dialog, presses output and answers each message box with the next
    // of answers (IDYES, IDNO, IDOK, kPressEnter). Returns the texts of the message boxes in order.
    // answerMs, when not 0: while it waits for each box, the main window must answer WM_NULL
    // within that time (for waits on the database's lock, not for a long write).
    std::vector<std::wstring> runExport(const wchar_t* lastSection, const std::vector<int>& answers,
                                        LPARAM choose = -100,
                                        const std::function<void(size_t)>& beforeAnswer = nullptr,
                                        int answerMs = 0) {
        if (lastSection) setPssValue(L"last-section", lastSection);
        std::vector<std::wstring> texts;
        runDriven(
            [] {
                CExportApp app;
                app.Run();
            },
            [&](UiDriver& driver) {
                HWND main = driver.waitForCaption(kMainCaption);
                if (choose != -100) {
                    clickButton(main, IDC_BUTTON_SELECT);
                    HWND select = driver.waitForCaption(kSelectCaption);
                    HWND tree = ::GetDlgItem(select, IDC_FOLDER_TREE);
                    HTREEITEM item = findTreeItem(tree, choose);
                    if (!item) throw DriverError("no item to choose");
                    TreeView_SelectItem(tree, item);
                    clickButton(select, IDOK);
                    driver.waitGone(select);
                }
                clickButton(main, IDC_BUTTON_OUTPUT);
                for (int answer : answers) {
                    HWND box = answerMs ? driver.waitForNewDialogAnswering(main, {main}, 20000, answerMs)
                                        : driver.waitForNewDialog({main}, 20000);
                    texts.push_back(messageBoxText(box));
                    if (beforeAnswer) beforeAnswer(texts.size() - 1);
                    if (answer == kPressEnter) {
                        postKey(box, VK_RETURN);
                    } else {
                        clickButton(box, answer);
                    }
                    driver.waitGone(box);
                }
                postCommand(main, IDM_FILE_EXIT);
                driver.waitGone(main);
            });
        return texts;
    }

    // Starts the program and ends it at once, as a user who only opens it.
    void startAndExit() {
        runDriven(
            [] {
                CExportApp app;
                app.Run();
            },
            [&](UiDriver& driver) {
                HWND main = driver.waitForCaption(kMainCaption);
                postCommand(main, IDM_FILE_EXIT);
                driver.waitGone(main);
            });
    }

    // Entries the export may leave on the desktop while it writes: none must outlive it.
    std::vector<std::wstring> temporaryEntries() const {
        std::vector<std::wstring> found;
        WIN32_FIND_DATAW entry;
        HANDLE search = ::FindFirstFileW((desktop + L"\\" + kExportTempPrefix + L"*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) return found;
        do found.push_back(entry.cFileName);
        while (::FindNextFileW(search, &entry));
        ::FindClose(search);
        return found;
    }

    // Points the program at a database of one section named name (UTF-8), id 40.
    void useSectionNamed(const std::string& name) {
        const std::string path =
            testsupport::buildTestDb(dir,
                                     kSchema + "INSERT INTO element_info VALUES (40, 1, '" + name +
                                         "', 'a', 'w', 'd', 1, 2);\nINSERT INTO folder VALUES (0, 40);\n",
                                     "named.db");
        ASSERT_FALSE(path.empty());
        setPssValue(L"database-path", widen(path));
    }

    testsupport::TempDir dir;
    std::string dbPath;
    std::wstring desktop;
    std::vector<std::wstring> made;
};

TEST_F(ExportCommandTest, ExportMatchesTheHeadlessTool) {
    std::wstring folder = outputFolder(
        L"Exams\xFF1A 2024\xFF0F"
        L"25\xFF0F単語 \x201D"
        L"1\x201D\xFF1F");
    std::vector<std::wstring> texts = runExport(nullptr, {IDYES, IDOK}, 31);

    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0],
              L"問題集\n \"Exams: 2024/25/単語 \"1\"?\"\nを\n \"" + folder + L"\"\nに出力しますか？");
    EXPECT_EQ(texts[1], kExportDone);
    std::string written = readFileBytes(folder +
                                        L"\\Exams\xFF1A 2024\xFF0F"
                                        L"25\xFF0F単語 \x201D"
                                        L"1\x201D\xFF1F.pssdb7x");
    EXPECT_EQ(written, exportWithTool(dbPath, 31, dir.file("tool.pssdb7x")));
    EXPECT_NE(written.find("<qid>2</qid>"), std::string::npos);
}

TEST_F(ExportCommandTest, NoToTheFirstQuestionChangesNothing) {
    std::wstring folder = outputFolder(
        L"Exams\xFF1A 2024\xFF0F"
        L"25");
    std::vector<std::wstring> texts = runExport(nullptr, {IDNO}, 30);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_FALSE(pathExists(folder.c_str()));
}

TEST_F(ExportCommandTest, ExistingFolderIsReplacedOnlyAfterYes) {
    struct Case {
        const char* name;
        int answer;  // to the overwrite question
        bool replaced;
    };
    // いいえ is the default: Enter alone replaces nothing.
    const Case cases[] = {{"yes", IDYES, true}, {"no", IDNO, false}, {"enter", kPressEnter, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring folder = outputFolder(L"\xFF23ON");  // the section named CON, made safe
        testsupport::emptyFromRecycleBin(L"\xFF23ON (前回の出力)");
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryW((folder + L"\\sub").c_str(), nullptr));
        ASSERT_TRUE(testsupport::writeNewFile(folder + L"\\old.txt", "old"));
        ASSERT_TRUE(testsupport::writeNewFile(folder + L"\\sub\\deep.txt", "deep"));
        ::SetFileAttributesW((folder + L"\\old.txt").c_str(), FILE_ATTRIBUTE_READONLY);
        ::SetFileAttributesW((folder + L"\\sub\\deep.txt").c_str(), FILE_ATTRIBUTE_READONLY);

        std::vector<int> answers = {IDYES, c.answer};
        if (c.replaced) answers.push_back(IDOK);
        std::vector<std::wstring> texts = runExport(L"CON", answers);
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[1], askOverwrite(folder));
        EXPECT_EQ(pathExists((folder + L"\\old.txt").c_str()), !c.replaced);
        EXPECT_EQ(pathExists((folder + L"\\sub").c_str()), !c.replaced);
        EXPECT_EQ(pathExists((folder + L"\\\xFF23ON.pssdb7x").c_str()), c.replaced);
        if (c.replaced) {
            EXPECT_EQ(texts.back(), kExportDone);
            // The earlier folder is in the Recycle Bin, whole, read-only files and all.
            const std::wstring recycled = testsupport::recycledFolder(L"\xFF23ON (前回の出力)");
            if (!recycled.empty()) {
                EXPECT_EQ(readFileBytes(recycled + L"\\sub\\deep.txt"), "deep");
            }
            testsupport::emptyFromRecycleBin(L"\xFF23ON (前回の出力)");
        }
    }
}

// A file at the folder's name is named as a file, at once after the first question: no overwrite
// question, and nothing written, not even in a hidden folder, while the message is up.
TEST_F(ExportCommandTest, FileInTheWayIsReportedBeforeAnythingIsWritten) {
    std::wstring folder = outputFolder(L"dots\xFF0E\xFF0E");
    ASSERT_TRUE(testsupport::writeNewFile(folder, "a file, not a folder"));
    std::vector<std::wstring> whileShown;
    std::vector<std::wstring> texts = runExport(L"dots..", {IDYES, IDOK}, -100, [&](size_t box) {
        if (box == 1) whileShown = temporaryEntries();
    });
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], fileInTheWay(folder));
    EXPECT_EQ(whileShown, std::vector<std::wstring>{});
    EXPECT_EQ(readFileBytes(folder), "a file, not a folder");
    EXPECT_EQ(temporaryEntries(), std::vector<std::wstring>{});
}

// P-Study System's first run leaves a database without its tables (here a file of no bytes): the
// tree has only its root, and 出力 of the root says at once that there is nothing to export.
TEST_F(ExportCommandTest, TheRootOfADatabaseWithoutCollectionsIsRefusedAtOnce) {
    const std::string empty = dir.file("first-run.db");
    ASSERT_TRUE(testsupport::writeFile(empty, ""));
    setPssValue(L"database-path", widen(empty));
    const std::wstring folder = outputFolder(L"ルートフォルダ");
    std::vector<std::wstring> texts = runExport(nullptr, {IDOK}, 0);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0],
              L"このデータベースには、まだ問題集がありません。何も書き出していません。\n\n"
              L"P-Study System で問題集を作ってから、もう一度出力してください。");
    EXPECT_FALSE(pathExists(folder.c_str()));
    EXPECT_EQ(temporaryEntries(), std::vector<std::wstring>{});
}

// A program that holds the earlier folder (a command prompt in it) keeps it from being set aside:
// the message names that cause, and the earlier export stays as it was.
TEST_F(ExportCommandTest, AnEarlierFolderHeldByAProgramIsNamedAsTheCause) {
    std::wstring folder = outputFolder(L"\xFF23ON");  // the section named CON, made safe
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(testsupport::writeNewFile(folder + L"\\\xFF23ON.pssdb7x", "the previous export"));
    exporttest::HelperProcess shell;
    ASSERT_TRUE(exporttest::startHolding(shell, desktop, L"\xFF23ON", L"rw", -1));
    std::vector<std::wstring> texts = runExport(L"CON", {IDYES, IDYES, IDOK});
    EXPECT_EQ(shell.finish(), 0);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2], folderHeld(folder));
    EXPECT_EQ(readFileBytes(folder + L"\\\xFF23ON.pssdb7x"), "the previous export");
    EXPECT_EQ(temporaryEntries(), std::vector<std::wstring>{});
}

TEST_F(ExportCommandTest, UnsafeNamesBecomeDirectChildrenOfTheDesktop) {
    struct Case {
        LPARAM eid;
        const wchar_t* folderName;
    };
    const Case cases[] = {
        {32, L"x\xFFE5y\xFF0Az\xFF5C\xFF1Cq\xFF1E"},
        {35, L"\xFF0E\xFF0E"},
        {0, L"ルートフォルダ"},  // the root: the whole database
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eid);
        std::wstring folder = outputFolder(c.folderName);
        std::vector<std::wstring> texts = runExport(nullptr, {IDYES, IDOK}, c.eid);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1], kExportDone);
        std::string written = readFileBytes(folder + L"\\" + c.folderName + L".pssdb7x");
        EXPECT_EQ(written, exportWithTool(dbPath, static_cast<int>(c.eid), dir.file("tool.pssdb7x")));
    }
}

TEST_F(ExportCommandTest, NothingChosenWritesNothing) {
    std::vector<std::wstring> texts = runExport(L"no/such/collection", {IDOK});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], L"出力する問題集が選択されていません。");
    EXPECT_FALSE(pathExists((desktop + L"\\.pssdb7x").c_str()));
}

TEST_F(ExportCommandTest, AFolderThatOnlyAnswersToTheNameThroughItsShortNameSurvives) {
    const std::wstring mine = desktop + L"\\My Important Stuff";
    testsupport::removeDirectoryTree(mine.c_str(), 1);
    made.push_back(mine);
    ASSERT_TRUE(::CreateDirectoryW(mine.c_str(), nullptr));
    ASSERT_TRUE(testsupport::writeNewFile(mine + L"\\thesis.txt", "years of work"));
    wchar_t shortPath[MAX_PATH] = {};
    ASSERT_GT(::GetShortPathNameW(mine.c_str(), shortPath, MAX_PATH), 0u);
    const std::wstring shortName = std::wstring(shortPath).substr(std::wstring(shortPath).rfind(L'\\') + 1);
    ASSERT_NE(shortName, L"My Important Stuff");
    useSectionNamed(narrow(shortName));

    std::vector<std::wstring> texts = runExport(shortName.c_str(), {IDYES, IDOK});
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], L"同じ名前で別のフォルダ\n \"" + mine +
                            L"\"\nが見つかりました。このフォルダは上書きできないため、出力を中止しました。");
    EXPECT_EQ(readFileBytes(mine + L"\\thesis.txt"), "years of work");
    EXPECT_EQ(temporaryEntries(), std::vector<std::wstring>{});
}

TEST_F(ExportCommandTest, TheQuestionShowsLineBreaksAndOverridesOfTheName) {
    // A line break and a right-to-left override (U+202E) in the collection's name.
    useSectionNamed("line\nbreak \xE2\x80\xAEtxt.exe");
    std::wstring folder = outputFolder(
        L"line\x240A"
        L"break \x202Etxt.exe");
    std::vector<std::wstring> texts = runExport(nullptr, {IDNO}, 40);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0],
              L"問題集\n \"line\x240A"
              L"break <U+202E>txt.exe\"\nを\n \"" +
                  desktop +
                  L"\\line\x240A"
                  L"break <U+202E>txt.exe\"\nに出力しますか？");
    EXPECT_FALSE(pathExists(folder.c_str()));
}

TEST_F(ExportCommandTest, ALockTakenWhileTheQuestionIsOpenKeepsThePreviousExport) {
    std::wstring folder = outputFolder(L"\xFF23ON");  // the section named CON, made safe
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(testsupport::writeNewFile(folder + L"\\\xFF23ON.pssdb7x", "the previous export"));

    testsupport::WriterProcess studyProgram;
    // The write after the questions waits on the timer too: the window answers throughout.
    std::vector<std::wstring> texts = runExport(
        L"CON", {IDYES, IDYES, IDOK}, -100,
        [&](size_t box) {
            // P-Study System starts writing, for good, while the user reads the first question.
            if (box == 0 && !studyProgram.start(dbPath, {})) throw DriverError("the writer did not lock");
        },
        1000);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], askOverwrite(folder));
    EXPECT_EQ(texts[2], kDatabaseBusy);
    EXPECT_EQ(studyProgram.finish(), 0);
    EXPECT_EQ(readFileBytes(folder + L"\\\xFF23ON.pssdb7x"), "the previous export");
    EXPECT_EQ(temporaryEntries(), std::vector<std::wstring>{});
}

// A link where the earlier folder is, to a folder of the user's elsewhere (a Unix link under
// Wine): the message after the first question names it as a link, and nothing is changed.
TEST_F(ExportCommandTest, ALinkInPlaceOfTheEarlierFolderIsLeftAlone) {
    const std::wstring outside = widen(dir.file("outside"));
    ASSERT_TRUE(::CreateDirectoryW(outside.c_str(), nullptr));
    ASSERT_TRUE(testsupport::writeNewFile(outside + L"\\keep.txt", "keep"));
    const std::wstring folder = outputFolder(L"\xFF23ON");
    if (!exporttest::makeUnixLink(folder, outside)) GTEST_SKIP() << "Unix links need Wine";
    made.pop_back();  // removed below as a link, never through it

    std::vector<std::wstring> texts = runExport(L"CON", {IDYES, IDOK});
    exporttest::removeUnixLink(folder);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], linkInTheWay(folder));
    EXPECT_EQ(readFileBytes(outside + L"\\keep.txt"), "keep");
    EXPECT_EQ(readFileBytes(outside + L"\\\xFF23ON.pssdb7x"), "<absent>");
    EXPECT_EQ(temporaryEntries(), std::vector<std::wstring>{});
}

// Another program (an indexer, a virus scanner) opens the new folder as it appears and does not
// let go: the earlier export is put back under its name, and the new one is kept, complete,
// under the readable name 「N (新しい出力)」, which the message names. The emptied hidden folder
// stays hidden while it is held, and the next start of the program removes it.
TEST_F(ExportCommandTest, ANewFolderHeldForGoodIsKeptUnderAReadableName) {
    const std::string large = dir.file("large.db");
    {
        sqlite2::DatabaseBuilder builder;
        studygen::PStudyShape shape;
        shape.questions = 40000;
        std::string err;
        ASSERT_TRUE(studygen::addPStudyContent(&builder, shape, &err) && builder.write(large, &err)) << err;
    }
    setPssValue(L"database-path", widen(large));
    ExportTarget target;
    {
        StudyDatabase database;
        ASSERT_TRUE(database.open(widen(large).c_str()));
        ConnectionRef conn = database.createConnection();
        ASSERT_EQ(planExport(conn, 1, desktop, target), ExportStatus::Ready);
    }
    const std::wstring folder = outputFolder(target.folderName);
    const std::wstring keptFolder = outputFolder(target.folderName + L" (新しい出力)");
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(testsupport::writeNewFile(folder + L"\\old.txt", "old"));

    exporttest::HelperProcess indexer;
    std::vector<std::wstring> texts = runExport(nullptr, {IDYES, IDYES, IDOK}, 1, [&](size_t box) {
        const std::wstring pattern = std::wstring(kExportTempPrefix) + L"*.tmp";
        if (box == 1 && !indexer.start({L"hold", desktop, pattern, L"rw", L"-1"}))
            throw DriverError("the helper did not start");
        if (box == 1 && indexer.readLine() != "waiting") throw DriverError("the helper is not running");
    });
    EXPECT_EQ(indexer.readLine(), "held");
    const std::vector<std::wstring> whileHeld = temporaryEntries();  // the journal and the empty folder
    for (const std::wstring& name : whileHeld) {
        made.push_back(desktop + L"\\" + name);
        EXPECT_NE(::GetFileAttributesW((desktop + L"\\" + name).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    }
    EXPECT_EQ(indexer.finish(), 0);

    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2], L"ファイルの出力に失敗しました\n\n書き出したフォルダに\n \"" + folder +
                            L"\"\nの名前を付けられませんでした（ほかのプログラムがフォルダを使用中です）。"
                            L"新しく書き出したファイルは\n \"" +
                            keptFolder + L"\"\nにあります。");
    EXPECT_EQ(readFileBytes(folder + L"\\old.txt"), "old");
    const std::string document = readFileBytes(keptFolder + L"\\" + target.folderName + L".pssdb7x");
    EXPECT_EQ(document.substr(document.size() - 10), "</pss-db>\n");
    EXPECT_EQ(whileHeld.size(), 2u);

    // The holder has let go: the next start clears the hidden folder up, and nothing else.
    startAndExit();
    EXPECT_EQ(temporaryEntries(), std::vector<std::wstring>{});
    EXPECT_EQ(readFileBytes(keptFolder + L"\\" + target.folderName + L".pssdb7x"), document);
    EXPECT_EQ(readFileBytes(folder + L"\\old.txt"), "old");
}
}  // namespace

namespace {

const wchar_t kAskRescue[] =
    L"データベースファイルが壊れているため、出力を中止しました。\n\n"
    L"まだ読める問題だけを出力しますか？\n\n"
    L"「はい」を押すと、データベースを修復したコピーを一時フォルダに作り、そこから出力します。"
    L"データベースファイルそのものは変更しません。";

// The repaired copies' folders in the temporary folder (none must outlive an export).
std::vector<std::wstring> rescueFolders() {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW((std::wstring(temp) + L"quorvane-rescue-*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do found.push_back(entry.cFileName);
    while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    return found;
}

class RescueCommandTest : public ExportCommandTest {
protected:
    // Section 50 "Damaged" with questions 1 to 150; the page holding question 75 is overwritten.
    void useDamagedDatabase() {
        std::string script = kSchema +
                             "INSERT INTO element_info VALUES (50, 1, 'Damaged', 'a', 'w', 'd', 1, 2);\n"
                             "INSERT INTO folder VALUES (0, 50);\n";
        for (int qid = 1; qid <= 150; ++qid) {
            const std::string id = std::to_string(qid);
            script += "INSERT INTO section VALUES (50, " + id +
                      ");\nINSERT INTO question (qid, question, answer, mode) "
                      "VALUES (" +
                      id + ", 'question-" + id + "-end " + std::string(120, 'x') + "', 'answer', 0);\n";
        }
        damagedPath = testsupport::buildTestDb(dir, script, "damaged.db");
        ASSERT_FALSE(damagedPath.empty());
        std::string bytes = testsupport::readFile(damagedPath);
        const size_t at = bytes.find("question-75-end");
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at / 1024 * 1024, 1024, 1024, '\xff');
        ASSERT_TRUE(testsupport::writeFile(damagedPath, bytes));
        damagedBytes = bytes;
        setPssValue(L"database-path", widen(damagedPath));
        ASSERT_TRUE(rescueFolders().empty());
    }
    std::string damagedPath, damagedBytes;
};

TEST_F(RescueCommandTest, YesWritesWhatCanStillBeReadAndSaysWhatWasLost) {
    useDamagedDatabase();
    const std::wstring folder = outputFolder(L"Damaged");
    std::vector<std::wstring> texts = runExport(L"Damaged", {IDYES, IDYES, IDOK});
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], kAskRescue);
    const std::wstring done =
        L"エクスポートが完了しました\n\n壊れたデータベースから読めた問題 150 問を出力しました。"
        L"\n\n問題の内容が失われた問題集（1 件、失われた問題 ";
    EXPECT_EQ(texts[2].rfind(done, 0), 0u) << narrow(texts[2]);
    EXPECT_NE(texts[2].find(L"問）:\n Damaged"), std::wstring::npos) << narrow(texts[2]);
    const std::string written = readFileBytes(folder + L"\\Damaged.pssdb7x");
    EXPECT_NE(written.find("question-1-end"), std::string::npos);
    EXPECT_EQ(written, exportWithTool(damagedPath, 50, dir.file("tool.pssdb7x"), L"--rescue"));
    EXPECT_TRUE(rescueFolders().empty());
    EXPECT_TRUE(temporaryEntries().empty());
    EXPECT_EQ(testsupport::readFile(damagedPath), damagedBytes);
}

TEST_F(RescueCommandTest, NoOrEnterLeavesNothingBehind) {
    useDamagedDatabase();
    for (int answer : {IDNO, kPressEnter}) {
        SCOPED_TRACE(answer);
        const std::wstring folder = outputFolder(L"Damaged");
        std::vector<std::wstring> texts = runExport(L"Damaged", {IDYES, answer});
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1], kAskRescue);
        EXPECT_FALSE(pathExists(folder.c_str()));
        EXPECT_TRUE(rescueFolders().empty());
        EXPECT_TRUE(temporaryEntries().empty());
    }
}

}  // namespace
