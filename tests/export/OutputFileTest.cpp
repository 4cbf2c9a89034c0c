// How pssdb-export's OUT is written, seen from inside the process (POSIX): the temporary file beside
// OUT is a new file of its own, never a name someone else left there, and only its owner can read
// it until the document takes OUT's place.
#ifndef _WIN32

#include "export/OutputFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/TextConvert.h"
#include "support/TestSupport.h"

namespace {

std::wstring wide(const std::string& path) { return sqliteplus::fromUtf8(path.c_str()); }

// Writes text to path as the document writer would (create or truncate, then fill).
bool writeText(const std::wstring& path, const std::string& text) {
    return testsupport::writeFile(sqliteplus::toUtf8(path), text);
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder)))
        names.push_back(entry.path().filename().string());
    return names;
}

mode_t permissionsOf(const std::string& path) {
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// A link left at the name the temporary file would take leads nowhere we write: the file it
// points at stays as it was, the link stays a link, and OUT still gets the document.
TEST(OutputFile, ALinkLeftAtTheTemporaryNameIsNeverWrittenThrough) {
    testsupport::TempDir dir, elsewhere;
    const std::string victim = elsewhere.file("victim.txt");
    ASSERT_TRUE(testsupport::writeFile(victim, "the user's own"));
    const std::string planted = dir.file(".pssdb-export." + std::to_string(getpid()) + ".tmp");
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);

    const std::string out = dir.file("out.pssdb7x");
    std::wstring writtenTo;
    const OutputResult result = writeOutputFile(wide(out), [&](const std::wstring& path) {
        writtenTo = path;
        return writeText(path, "document");
    });
    EXPECT_EQ(result, OutputResult::Written);
    EXPECT_NE(sqliteplus::toUtf8(writtenTo), planted);
    EXPECT_EQ(testsupport::readFile(victim), "the user's own");
    struct stat link = {};
    ASSERT_EQ(lstat(planted.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(testsupport::readFile(out), "document");
}

// While the document is written, only its owner can read it; the finished OUT then has the mode
// of the file it replaces, or a new file's usual mode.
TEST(OutputFile, TheTemporaryFileIsTheOwnersAloneUntilItTakesOutsPlace) {
    testsupport::TempDir dir;
    const mode_t previousMask = umask(022);
    struct Case {
        const char* name;
        mode_t existing;  // 0: no earlier OUT
        mode_t expected;
    };
    const Case cases[] = {{"new.pssdb7x", 0, 0644}, {"shared.pssdb7x", 0664, 0664}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.file(c.name);
        if (c.existing != 0) {
            ASSERT_TRUE(testsupport::writeFile(out, "earlier"));
            ASSERT_EQ(chmod(out.c_str(), c.existing), 0);
        }
        mode_t whileWritten = 0;
        const OutputResult result = writeOutputFile(wide(out), [&](const std::wstring& path) {
            const bool written = writeText(path, "document");
            whileWritten = permissionsOf(sqliteplus::toUtf8(path));
            return written;
        });
        EXPECT_EQ(result, OutputResult::Written);
        EXPECT_EQ(whileWritten, mode_t(0600));
        EXPECT_EQ(permissionsOf(out), c.expected);
        EXPECT_EQ(testsupport::readFile(out), "document");
    }
    umask(previousMask);
}

// A writer that fails before it ever opens its file leaves nothing beside OUT either.
TEST(OutputFile, AFailedWriteLeavesNoTemporaryFile) {
    testsupport::TempDir dir;
    const std::string out = dir.file("out.pssdb7x");
    ASSERT_TRUE(testsupport::writeFile(out, "earlier"));
    EXPECT_EQ(writeOutputFile(wide(out), [](const std::wstring&) { return false; }),
              OutputResult::WriteFailed);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.pssdb7x"});
    EXPECT_EQ(testsupport::readFile(out), "earlier");
}

}  // namespace

#endif  // _WIN32
