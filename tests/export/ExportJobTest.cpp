// The export command's work, called directly on a folder of the test that stands for the desktop:
// where an export goes, what answers to its name, that a failure leaves the previous export
// exactly as it was and nothing temporary behind, and that the replacement survives what a
// user's machine does to it: links to data elsewhere, other programs holding the folders open,
// an export killed half-way.
#ifdef _WIN32

#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HelperProcess.h"
#include "StudyScripts.h"
#include "WineLinks.h"
#include "export/ExportFiles.h"
#include "export/ExportJob.h"
#include "model/StudyDatabase.h"
#include "sqlite2/builder/builder.h"
#include "support/RecycleBin.h"
#include "support/RemoveTree.h"
#include "support/TestSupport.h"
#include "support/WriterProcess.h"
#include "tools/common/StudyGenerator.h"

namespace {

using testsupport::emptyFromRecycleBin;
using testsupport::narrow;
using testsupport::recycledFolder;
using testsupport::widen;

// Every entry below folder, as relative path -> file contents ("<dir>" for a folder).
std::map<std::wstring, std::string> snapshot(const std::wstring& folder, const std::wstring& prefix = L"") {
    std::map<std::wstring, std::string> entries;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            entries[prefix + name] = "<dir>";
            for (const auto& inner : snapshot(path, prefix + name + L"\\")) entries.insert(inner);
        } else {
            entries[prefix + name] = testsupport::readFileBytes(path);
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return entries;
}

// The desktop holding the export of section 教材/基本 (eid 2) of the study database, and nothing else.
std::map<std::wstring, std::string> exportOfSection2() {
    return {
        {L"教材\xFF0F基本", "<dir>"},
        {L"教材\xFF0F基本\\教材\xFF0F基本.pssdb7x",
         testsupport::readFile(exporttest::expectedPath("section.pssdb7x"))},
    };
}

class ExportJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateDirectoryW(desktop.c_str(), nullptr));
        dbPath = testsupport::buildTestDb(files, exporttest::studyScript());
        ASSERT_FALSE(dbPath.empty());
    }

    // Opens the database (again) and plans the export of eid to the desktop.
    ExportStatus plan(int eid, ExportTarget& target, const std::string& db = std::string()) {
        database = std::make_unique<StudyDatabase>();
        if (!database->open(widen(db.empty() ? dbPath : db).c_str())) return ExportStatus::DatabaseError;
        conn = database->createConnection();
        return planExport(conn, eid, desktop, target);
    }

    // A previous export of the section 教材/基本 (eid 2) with a file of the user's own beside it.
    void makePreviousExport(const ExportTarget& target) {
        ASSERT_TRUE(CreateDirectoryW(target.folder.c_str(), nullptr));
        ASSERT_TRUE(testsupport::writeNewFile(target.file, "the previous export"));
        ASSERT_TRUE(testsupport::writeNewFile(target.folder + L"\\notes.txt", "mine"));
    }

    testsupport::TempDir files;
    std::wstring desktop = widen(files.file("Desktop"));
    std::string dbPath;
    std::unique_ptr<StudyDatabase> database;
    ConnectionRef conn;  // declared last: released before the database closes
};

// The entries of the desktop an export makes for itself (~qv...); none may outlive an export.
std::vector<std::wstring> exportLeftovers(const std::wstring& desktop) {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((desktop + L"\\" + kExportTempPrefix + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do found.push_back(entry.cFileName);
    while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

// A whole document ends with the closing tag of its root; a cut-off one does not.
bool isComplete(const std::string& document) {
    const std::string end = "</pss-db>\n";
    return document.size() > end.size() &&
           document.compare(document.size() - end.size(), end.size(), end) == 0;
}

// A database large enough that its export takes a while: other programs can act while it runs.
std::string buildLargeDb(const testsupport::TempDir& dir) {
    const std::string path = dir.file("large.db");
    sqlite2::DatabaseBuilder builder;
    studygen::PStudyShape shape;
    shape.questions = 40000;
    std::string err;
    if (!studygen::addPStudyContent(&builder, shape, &err) || !builder.write(path, &err))
        return std::string();
    return path;
}

TEST_F(ExportJobTest, PlanNamesTheFolderAfterThePath) {
    struct Case {
        int eid;
        ExportStatus status;
        const wchar_t* path;
        const wchar_t* folderName;
    };
    const Case cases[] = {
        {2, ExportStatus::Ready, L"教材/基本", L"教材\xFF0F基本"},
        {6, ExportStatus::Ready, L"Esc & <Co>",
         L"Esc & \xFF1C"
         L"Co\xFF1E"},
        {0, ExportStatus::Ready, L"ルートフォルダ", L"ルートフォルダ"},
        {-1, ExportStatus::NothingChosen, L"", L""},
        {7, ExportStatus::NoSuchElement, L"", L""},  // listed in a folder, but no row of its own
        {404, ExportStatus::NoSuchElement, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eid);
        ExportTarget target;
        ASSERT_EQ(plan(c.eid, target), c.status);
        if (c.status != ExportStatus::Ready) continue;
        EXPECT_EQ(target.path, c.path);
        EXPECT_EQ(target.folderName, c.folderName);
        EXPECT_EQ(target.folder, desktop + L"\\" + c.folderName);
        EXPECT_EQ(target.file, target.folder + L"\\" + c.folderName + L".pssdb7x");
    }
}

TEST_F(ExportJobTest, PlanRefusesAPathBeyondTheLimit) {
    desktop += L"\\" + std::wstring(240 - desktop.size(), L'd');
    ExportTarget target;
    EXPECT_EQ(plan(2, target), ExportStatus::PathTooLong);
}

TEST_F(ExportJobTest, WritesANewExportAndLeavesNothingTemporary) {
    ExportTarget target;
    ASSERT_EQ(plan(2, target), ExportStatus::Ready);
    EXPECT_EQ(findExisting(target, nullptr), ExistingEntry::None);
    EXPECT_EQ(writeExport(conn, target, false), ExportStatus::Done);
    EXPECT_TRUE(snapshot(desktop) == exportOfSection2());
}

TEST_F(ExportJobTest, ReplacesThePreviousExportOnlyWhenAsked) {
    ExportTarget target;
    ASSERT_EQ(plan(2, target), ExportStatus::Ready);
    makePreviousExport(target);
    std::wstring existing;
    EXPECT_EQ(findExisting(target, &existing), ExistingEntry::SameName);
    EXPECT_EQ(existing, target.folder);

    // Not asked to replace: the name is taken, so the new export is kept beside it.
    auto expected = snapshot(desktop);
    ExportPlaces places;
    EXPECT_EQ(writeExport(conn, target, false, &places), ExportStatus::NewKept);
    const std::wstring kept = target.folderName + kNewExportSuffix;
    EXPECT_EQ(places.newFolder, desktop + L"\\" + kept);
    EXPECT_EQ(places.oldFolder, L"");
    EXPECT_FALSE(places.newHeld);  // the name was taken; nothing held the folder
    for (const auto& entry : exportOfSection2()) {
        expected[kept + entry.first.substr(target.folderName.size())] = entry.second;
    }
    EXPECT_TRUE(snapshot(desktop) == expected);
    ASSERT_NE(testsupport::removeDirectoryTree(places.newFolder.c_str(), 1), 0);

    // Asked: the earlier folder goes to the Recycle Bin, whole, with the user's file in it.
    const std::wstring aside = target.folderName + kOldExportSuffix;
    emptyFromRecycleBin(aside);
    EXPECT_EQ(writeExport(conn, target, true, &places), ExportStatus::Done);
    EXPECT_TRUE(snapshot(desktop) == exportOfSection2());
    const std::wstring recycled = recycledFolder(aside);
    if (!recycled.empty()) {
        EXPECT_EQ(testsupport::readFileBytes(recycled + L"\\notes.txt"), "mine");
        EXPECT_EQ(testsupport::readFileBytes(recycled + L"\\" + target.folderName + L".pssdb7x"),
                  "the previous export");
        emptyFromRecycleBin(aside);
    }
}

TEST_F(ExportJobTest, AFailedReadKeepsThePreviousExport) {
    const std::string damaged = exporttest::buildDamagedQuestionDb(files);
    const std::string shared =
        testsupport::buildTestDb(files, exporttest::sharedFoldersScript(40), "shared.db");
    struct Case {
        const char* what;
        std::string db;
        int eid;
        ExportStatus status;
    };
    const Case cases[] = {
        {"damaged page", damaged, 1, ExportStatus::DatabaseDamaged},
        {"folders listed twice in each other", shared, 1, ExportStatus::TooManyBlocks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportTarget target;
        ASSERT_EQ(plan(c.eid, target, c.db), ExportStatus::Ready);
        makePreviousExport(target);
        const auto before = snapshot(desktop);
        testing::internal::CaptureStderr();
        EXPECT_EQ(writeExport(conn, target, true), c.status);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(snapshot(desktop) == before);
        testsupport::removeDirectoryTree(target.folder.c_str(), 1);
    }
}

// The root of a database without P-Study System's tables (the empty file of a first run, or one
// made by another program) holds no collections: the plan says so before anything is asked. An
// empty study database has the tables, and its root is exported as before.
TEST_F(ExportJobTest, TheRootOfADatabaseWithoutTheTablesHasNoCollections) {
    const std::string empty = files.file("empty.db");
    ASSERT_TRUE(testsupport::writeFile(empty, ""));
    const std::string other =
        testsupport::buildTestDb(files, "CREATE TABLE notes (id INTEGER, text TEXT);\n", "other.db");
    const std::string noRows = testsupport::buildTestDb(files, exporttest::kSchema, "norows.db");
    struct Case {
        const char* what;
        std::string db;
        ExportStatus status;
    };
    const Case cases[] = {
        {"zero-length file", empty, ExportStatus::NoCollections},
        {"other tables only", other, ExportStatus::NoCollections},
        {"the tables without rows", noRows, ExportStatus::Ready},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportTarget target;
        testing::internal::CaptureStderr();
        EXPECT_EQ(plan(0, target, c.db), c.status);
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(exportLeftovers(desktop), std::vector<std::wstring>{});
}

// A program that holds the earlier folder without sharing its deletion (a command prompt in it, an
// editor with a file of it open) keeps it from being set aside: the outcome names that cause, and
// nothing is changed or left behind.
TEST_F(ExportJobTest, AnEarlierFolderHeldByAProgramIsNamedAsTheCause) {
    ExportTarget target;
    ASSERT_EQ(plan(2, target), ExportStatus::Ready);
    makePreviousExport(target);
    const auto before = snapshot(desktop);
    exporttest::HelperProcess shell;
    ASSERT_TRUE(exporttest::startHolding(shell, desktop, target.folderName, L"rw", -1));
    EXPECT_EQ(writeExport(conn, target, true), ExportStatus::FolderHeld);
    EXPECT_EQ(shell.finish(), 0);
    EXPECT_TRUE(snapshot(desktop) == before);
    EXPECT_EQ(exportLeftovers(desktop), std::vector<std::wstring>{});
}

TEST_F(ExportJobTest, ABusyDatabaseKeepsThePreviousExport) {
    ExportTarget target;
    ASSERT_EQ(plan(2, target), ExportStatus::Ready);
    makePreviousExport(target);
    const auto before = snapshot(desktop);

    testsupport::WriterProcess studyProgram;
    ASSERT_TRUE(studyProgram.start(dbPath, {})) << studyProgram.output();
    testing::internal::CaptureStderr();
    EXPECT_EQ(writeExport(conn, target, true), ExportStatus::DatabaseBusy);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(snapshot(desktop) == before);
    // The plan itself reads the database too, and says so.
    ExportTarget again;
    EXPECT_EQ(plan(2, again), ExportStatus::DatabaseBusy);
    EXPECT_EQ(studyProgram.finish(), 0);
}

TEST_F(ExportJobTest, AnUnwritableDesktopLeavesNothing) {
    ExportTarget target;
    desktop = widen(files.file("no-such-folder"));
    ASSERT_EQ(plan(2, target), ExportStatus::Ready);
    EXPECT_EQ(writeExport(conn, target, false), ExportStatus::FileFailed);
    EXPECT_EQ(GetFileAttributesW(desktop.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A collection named like the 8.3 short name of a folder of the user's: the search for the name
// finds that folder, which must never be taken for the export's own.
TEST_F(ExportJobTest, AFolderFoundThroughItsShortNameIsNotReplaced) {
    const std::wstring mine = desktop + L"\\My Important Stuff";
    ASSERT_TRUE(CreateDirectoryW(mine.c_str(), nullptr));
    ASSERT_TRUE(testsupport::writeNewFile(mine + L"\\thesis.txt", "years of work"));
    wchar_t shortPath[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameW(mine.c_str(), shortPath, MAX_PATH), 0u);
    const std::wstring shortName = std::wstring(shortPath).substr(std::wstring(shortPath).rfind(L'\\') + 1);
    ASSERT_NE(shortName, L"My Important Stuff");

    const std::string db = testsupport::buildTestDb(
        files,
        std::string(exporttest::kSchema) + "INSERT INTO element_info VALUES(1, 1, '" + narrow(shortName) +
            "', '', '', '', 0, 0);\nINSERT INTO folder VALUES(0, 1);\n",
        "alias.db");
    ExportTarget target;
    ASSERT_EQ(plan(1, target, db), ExportStatus::Ready);
    EXPECT_EQ(target.folderName, shortName);
    std::wstring existing;
    EXPECT_EQ(findExisting(target, &existing), ExistingEntry::Other);
    EXPECT_EQ(existing, mine);

    // Even when told to replace, the folder is left alone.
    const auto before = snapshot(desktop);
    EXPECT_EQ(writeExport(conn, target, true), ExportStatus::DifferentFolder);
    EXPECT_TRUE(snapshot(desktop) == before);
}

// Links in the earlier folder, to a file and a folder of the user's elsewhere, under Wine (where
// they are Unix links and the one to a file looks like a plain file): the folder is set aside and
// recycled whole, and nothing behind the links changes.
TEST_F(ExportJobTest, LinksInsideTheEarlierFolderAreNeverFollowed) {
    const std::wstring outside = widen(files.file("outside"));
    ASSERT_TRUE(CreateDirectoryW(outside.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((outside + L"\\dir").c_str(), nullptr));
    ASSERT_TRUE(testsupport::writeNewFile(outside + L"\\dir\\data.txt", "data"));
    ASSERT_TRUE(testsupport::writeNewFile(outside + L"\\file.txt", "file"));
    SetFileAttributesW((outside + L"\\file.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    ExportTarget target;
    ASSERT_EQ(plan(2, target), ExportStatus::Ready);
    makePreviousExport(target);
    if (!exporttest::makeUnixLink(target.folder + L"\\to-file", outside + L"\\file.txt") ||
        !exporttest::makeUnixLink(target.folder + L"\\to-dir", outside + L"\\dir")) {
        GTEST_SKIP() << "Unix links need Wine";
    }
    const auto outsideBefore = snapshot(outside);
    const DWORD fileAttributes = GetFileAttributesW((outside + L"\\file.txt").c_str());

    const std::wstring aside = target.folderName + kOldExportSuffix;
    emptyFromRecycleBin(aside);
    EXPECT_EQ(writeExport(conn, target, true), ExportStatus::Done);
    EXPECT_TRUE(snapshot(outside) == outsideBefore);
    EXPECT_EQ(GetFileAttributesW((outside + L"\\file.txt").c_str()), fileAttributes);
    EXPECT_TRUE(snapshot(desktop) == exportOfSection2());
    const std::wstring recycled = recycledFolder(aside);
    EXPECT_EQ(testsupport::readFileBytes(recycled + L"\\to-file"), "file");  // still a link to it
    exporttest::removeUnixLink(recycled + L"\\to-file");
    exporttest::removeUnixLink(recycled + L"\\to-dir");
    emptyFromRecycleBin(aside);
    EXPECT_TRUE(snapshot(outside) == outsideBefore);
    SetFileAttributesW((outside + L"\\file.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A link where the earlier folder should be, to a folder or file of the user's: it is neither
// followed nor moved (Wine would move the folder it points to), and nothing changes at all.
TEST_F(ExportJobTest, ALinkInPlaceOfTheEarlierFolderIsLeftAlone) {
    const std::wstring outside = widen(files.file("outside"));
    ASSERT_TRUE(CreateDirectoryW(outside.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((outside + L"\\empty").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((outside + L"\\readonly").c_str(), nullptr));
    ASSERT_TRUE(testsupport::writeNewFile(outside + L"\\readonly\\kept.txt", "kept"));
    SetFileAttributesW((outside + L"\\readonly").c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(testsupport::writeNewFile(outside + L"\\file.txt", "file"));
    const auto outsideBefore = snapshot(outside);
    const DWORD readOnlyAttributes = GetFileAttributesW((outside + L"\\readonly").c_str());

    struct Case {
        const wchar_t* pointsTo;
        ExistingEntry found;
        ExportStatus status;
    };
    // Wine marks a Unix link to a folder as a link, but shows one to a file as the file.
    const Case cases[] = {
        {L"empty", ExistingEntry::Link, ExportStatus::LinkInTheWay},
        {L"readonly", ExistingEntry::Link, ExportStatus::LinkInTheWay},
        {L"file.txt", ExistingEntry::File, ExportStatus::FileInTheWay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.pointsTo));
        ExportTarget target;
        ASSERT_EQ(plan(2, target), ExportStatus::Ready);
        if (!exporttest::makeUnixLink(target.folder, outside + L"\\" + c.pointsTo))
            GTEST_SKIP() << "needs Wine";
        const auto desktopBefore = snapshot(desktop);
        EXPECT_EQ(findExisting(target, nullptr), c.found);
        EXPECT_EQ(writeExport(conn, target, true), c.status);
        EXPECT_TRUE(snapshot(outside) == outsideBefore);
        EXPECT_EQ(GetFileAttributesW((outside + L"\\readonly").c_str()), readOnlyAttributes);
        EXPECT_TRUE(snapshot(desktop) == desktopBefore);
        EXPECT_EQ(exportLeftovers(desktop), std::vector<std::wstring>{});
        exporttest::removeUnixLink(target.folder);
    }
    SetFileAttributesW((outside + L"\\readonly").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A file manager showing the earlier folder holds it with a handle shared for reading, writing
// and deletion: the folder can still be renamed aside, so the replacement goes through.
TEST_F(ExportJobTest, AnEarlierFolderShownInAFileManagerIsReplaced) {
    ExportTarget target;
    ASSERT_EQ(plan(2, target), ExportStatus::Ready);
    makePreviousExport(target);
    exporttest::HelperProcess fileManager;
    ASSERT_TRUE(exporttest::startHolding(fileManager, desktop, target.folderName, L"rwd", -1));

    const std::wstring aside = target.folderName + kOldExportSuffix;
    emptyFromRecycleBin(aside);
    EXPECT_EQ(writeExport(conn, target, true), ExportStatus::Done);
    EXPECT_EQ(fileManager.finish(), 0);
    EXPECT_TRUE(snapshot(desktop) == exportOfSection2());
    emptyFromRecycleBin(aside);
}

// An indexer or virus scanner opens the new hidden folder the moment it appears, without sharing
// deletion, so it cannot be renamed while held. Held briefly, the rename is tried again until it
// goes through; held for good, the earlier export goes back under its name and the new one is
// kept beside it, complete, under the readable name "N (新しい出力)". The emptied hidden folder
// stays hidden, with its journal, while it is held, and goes with the next recovery after that.
TEST_F(ExportJobTest, ANewFolderHeldByAnotherProgramNeverCostsAnExport) {
    const std::string large = buildLargeDb(files);
    ASSERT_FALSE(large.empty());
    struct Case {
        const char* what;
        int holdMs;
        ExportStatus status;
    };
    const Case cases[] = {
        {"held for a moment", 1000, ExportStatus::Done},
        {"held until the export gave up", -1, ExportStatus::NewKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportTarget target;
        ASSERT_EQ(plan(1, target, large), ExportStatus::Ready);
        makePreviousExport(target);
        const auto before = snapshot(target.folder);
        exporttest::HelperProcess indexer;
        ASSERT_TRUE(indexer.start({L"hold", desktop, std::wstring(kExportTempPrefix) + L"*.tmp", L"rw",
                                   std::to_wstring(c.holdMs)}));
        ASSERT_EQ(indexer.readLine(), "waiting");  // running before the export starts

        ExportPlaces places;
        const std::wstring aside = target.folderName + kOldExportSuffix;
        emptyFromRecycleBin(aside);
        EXPECT_EQ(writeExport(conn, target, true, &places), c.status);
        EXPECT_EQ(indexer.readLine(), "held");  // it did get hold of the folder in time
        std::vector<std::wstring> leftovers = exportLeftovers(desktop);
        if (c.status == ExportStatus::NewKept) {
            EXPECT_EQ(places.newFolder, target.folder + kNewExportSuffix);
            EXPECT_TRUE(places.newHeld);
            ASSERT_EQ(leftovers.size(), 2u);  // the journal and the emptied folder, both hidden
            for (const std::wstring& name : leftovers) {
                EXPECT_NE(GetFileAttributesW((desktop + L"\\" + name).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
            }
            for (const std::wstring& name : leftovers) {
                if (name.size() > 4 && name.compare(name.size() - 4, 4, L".tmp") == 0)
                    EXPECT_TRUE(snapshot(desktop + L"\\" + name).empty());
            }
            recoverInterruptedExports(desktop);  // still held: both stay for a later try
            EXPECT_EQ(exportLeftovers(desktop), leftovers);
        }
        EXPECT_EQ(indexer.finish(), 0);
        recoverInterruptedExports(desktop);  // what a later start or export does
        const std::string document =
            testsupport::readFileBytes((c.status == ExportStatus::Done ? target.folder : places.newFolder) +
                                       L"\\" + target.folderName + L".pssdb7x");
        EXPECT_TRUE(isComplete(document));
        if (c.status == ExportStatus::NewKept) {
            EXPECT_EQ(places.oldFolder, target.folder);
            EXPECT_TRUE(snapshot(target.folder) == before);  // the earlier export, back and whole
            EXPECT_NE(GetFileAttributesW(places.newFolder.c_str()) & FILE_ATTRIBUTE_HIDDEN,
                      static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
            testsupport::removeDirectoryTree(places.newFolder.c_str(), 1);
        }
        EXPECT_EQ(exportLeftovers(desktop), std::vector<std::wstring>{});
        testsupport::removeDirectoryTree(target.folder.c_str(), 1);
        emptyFromRecycleBin(aside);
    }
}

// A virus scanner or an indexer opens the new document the moment it is written, sharing it
// with everyone: the export still goes through and replaces the earlier one.
TEST_F(ExportJobTest, ANewDocumentOpenedByAScannerIsStillPutInPlace) {
    const std::string large = buildLargeDb(files);
    ASSERT_FALSE(large.empty());
    ExportTarget target;
    ASSERT_EQ(plan(1, target, large), ExportStatus::Ready);
    makePreviousExport(target);
    const std::wstring aside = target.folderName + kOldExportSuffix;
    emptyFromRecycleBin(aside);

    std::atomic<bool> finished{false};
    ExportStatus status = ExportStatus::Ready;
    std::thread exporter([&] {
        status = writeExport(conn, target, true);
        finished = true;
    });
    // The scanner opens the document as soon as it appears and reads it until it is whole, then
    // looks at it a moment longer, over the time the export flushes it; then it lets go (well
    // within the time a rename of the folder is tried again).
    HANDLE scanner = INVALID_HANDLE_VALUE;
    while (!finished && scanner == INVALID_HANDLE_VALUE) {
        for (const std::wstring& name : exportLeftovers(desktop)) {
            const std::wstring document = desktop + L"\\" + name + L"\\" + target.folderName + L".pssdb7x";
            scanner = CreateFileW(document.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (scanner != INVALID_HANDLE_VALUE) break;
        }
        if (scanner == INVALID_HANDLE_VALUE) Sleep(1);
    }
    const bool held = scanner != INVALID_HANDLE_VALUE;
    for (bool whole = false; held && !whole && !finished;) {
        char tail[11] = {};
        DWORD got = 0;
        whole = SetFilePointer(scanner, -11, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
                ReadFile(scanner, tail, sizeof tail, &got, nullptr) && got == sizeof tail &&
                isComplete(std::string(tail, got));
    }
    if (held) {
        Sleep(200);
        CloseHandle(scanner);
    }
    exporter.join();
    ASSERT_TRUE(held) << "the export ended before the document could be opened";

    EXPECT_EQ(status, ExportStatus::Done);
    EXPECT_TRUE(
        isComplete(testsupport::readFileBytes(target.folder + L"\\" + target.folderName + L".pssdb7x")));
    EXPECT_EQ(exportLeftovers(desktop), std::vector<std::wstring>{});
    emptyFromRecycleBin(aside);
}

// An export killed half-way (log-off, a crash) leaves its hidden folder and journal; the next
// export clears them and replaces the earlier export. A user's folder that only looks like ours
// (no journal names it) is never touched.
TEST_F(ExportJobTest, AnExportKilledHalfWayIsClearedByTheNext) {
    const std::string large = buildLargeDb(files);
    ASSERT_FALSE(large.empty());
    ExportTarget target;
    ASSERT_EQ(plan(1, target, large), ExportStatus::Ready);
    makePreviousExport(target);
    const auto before = snapshot(target.folder);
    const std::wstring lookAlike = desktop + L"\\" + kExportTempPrefix + L"0badc0de.tmp";
    ASSERT_TRUE(CreateDirectoryW(lookAlike.c_str(), nullptr));
    ASSERT_TRUE(testsupport::writeNewFile(lookAlike + L"\\mine.txt", "mine"));

    exporttest::HelperProcess exporter;
    ASSERT_TRUE(exporter.start({L"export", widen(large), L"1", desktop}));
    // Killed once a good part of the document is written.
    bool writing = false;
    for (int i = 0; i < 6000 && !writing; ++i) {
        for (const std::wstring& name : exportLeftovers(desktop)) {
            const std::wstring document = desktop + L"\\" + name + L"\\" + target.folderName + L".pssdb7x";
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (GetFileAttributesExW(document.c_str(), GetFileExInfoStandard, &data))
                writing = writing || data.nFileSizeLow > 256 * 1024;
        }
        if (!writing) Sleep(5);
    }
    exporter.kill();
    ASSERT_TRUE(writing) << "the export ended before it could be killed";
    EXPECT_EQ(exportLeftovers(desktop).size(), 3u);  // its folder and journal, and the look-alike
    EXPECT_TRUE(snapshot(target.folder) == before);

    const std::wstring aside = target.folderName + kOldExportSuffix;
    emptyFromRecycleBin(aside);
    EXPECT_EQ(writeExport(conn, target, true), ExportStatus::Done);
    EXPECT_EQ(exportLeftovers(desktop),
              std::vector<std::wstring>{std::wstring(kExportTempPrefix) + L"0badc0de.tmp"});
    EXPECT_EQ(testsupport::readFileBytes(lookAlike + L"\\mine.txt"), "mine");
    const std::string document =
        testsupport::readFileBytes(target.folder + L"\\" + target.folderName + L".pssdb7x");
    EXPECT_TRUE(isComplete(document));
    emptyFromRecycleBin(aside);
}

// Killed in the instant between its two renames, an export leaves the earlier folder under the
// name it was set aside with and the target's name free; the next look puts it back.
TEST_F(ExportJobTest, AnEarlierFolderLeftAsideIsPutBack) {
    ExportTarget target;
    ASSERT_EQ(plan(2, target), ExportStatus::Ready);
    makePreviousExport(target);
    const auto before = snapshot(target.folder);
    const std::wstring aside = target.folderName + kOldExportSuffix;
    ASSERT_TRUE(MoveFileExW(target.folder.c_str(), (desktop + L"\\" + aside).c_str(), 0));
    const std::wstring temp = desktop + L"\\" + kExportTempPrefix + L"12345678.tmp";
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    ASSERT_TRUE(testsupport::writeNewFile(temp + L"\\" + target.folderName + L".pssdb7x", "complete"));
    const std::wstring journal = L"Quorvane export journal 1\n" + target.folderName + L"\n" + aside + L"\n";
    ASSERT_TRUE(testsupport::writeNewFile(
        desktop + L"\\" + kExportTempPrefix + L"12345678.job",
        std::string(reinterpret_cast<const char*>(journal.data()), journal.size() * sizeof(wchar_t))));

    recoverInterruptedExports(desktop);
    EXPECT_TRUE(snapshot(target.folder) == before);
    EXPECT_EQ(GetFileAttributesW((desktop + L"\\" + aside).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(exportLeftovers(desktop), std::vector<std::wstring>{});
}

}  // namespace

#endif
