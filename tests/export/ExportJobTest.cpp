// The export command's work, called directly on a folder of the test that stands for the desktop:
// where an export goes, what answers to its name, and that a failure before the replacement
// leaves the previous export exactly as it was and nothing temporary behind.
#ifdef _WIN32

#include <windows.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "StudyScripts.h"
#include "export/ExportFiles.h"
#include "export/ExportJob.h"
#include "model/StudyDatabase.h"
#include "support/TestSupport.h"
#include "support/WriterProcess.h"

namespace {

using testsupport::narrow;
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

    // Not asked to replace: the rename finds the name taken and gives up without a trace.
    const auto before = snapshot(desktop);
    EXPECT_EQ(writeExport(conn, target, false), ExportStatus::FileFailed);
    EXPECT_TRUE(snapshot(desktop) == before);

    EXPECT_EQ(writeExport(conn, target, true), ExportStatus::Done);
    EXPECT_TRUE(snapshot(desktop) == exportOfSection2());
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
        removeDirectoryTree(target.folder.c_str(), 1);
    }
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

}  // namespace

#endif
