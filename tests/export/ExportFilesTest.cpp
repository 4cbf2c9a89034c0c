// The export command's file-system steps, on real folders of the test's own Wine prefix, and the
// tests' own removal of a folder (support/RemoveTree.h), which the other tests trust never to reach
// through a link.
#ifdef _WIN32

#include <windows.h>
#include <gtest/gtest.h>
#include <shlobj.h>
#include <winioctl.h>

#include <string>
#include <vector>

#include "WineLinks.h"
#include "export/ExportFiles.h"
#include "support/RemoveTree.h"
#include "support/TestSupport.h"

namespace {

using testsupport::widen;

TEST(GetSpecialFolderPath, DesktopIsAnExistingFolder) {
    wchar_t desktop[kExportPathCapacity] = L"untouched";
    ASSERT_TRUE(getSpecialFolderPath(CSIDL_DESKTOP, desktop));
    DWORD attributes = GetFileAttributesW(desktop);
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Each test works inside its own TempDir. root is built from temp, so temp must stay declared
// before it.
class RemoveTreeTest : public ::testing::Test {
protected:
    std::wstring path(const wchar_t* relative) const { return root + L"\\" + relative; }
    void makeFolder(const wchar_t* relative) {
        ASSERT_TRUE(CreateDirectoryW(path(relative).c_str(), nullptr));
    }
    // CREATE_NEW fails on an existing name, so each file is made once. The handle opened at
    // creation can still write its one byte even when the attributes ask for read-only.
    void makeFile(const wchar_t* relative, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
        HANDLE h =
            CreateFileW(path(relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(h, "x", 1, &written, nullptr);
        CloseHandle(h);
    }
    bool exists(const wchar_t* relative) const { return pathExists(path(relative).c_str()); }

    testsupport::TempDir temp;
    std::wstring root = widen(temp.path());
};

// Both read-only files and a read-only subfolder must be dealt with before the tree goes. A
// nonzero result means the whole tree was removed.
TEST_F(RemoveTreeTest, RemovesReadOnlyFilesAndSubfolders) {
    makeFolder(L"out");
    makeFile(L"out\\a.pssdb7x", FILE_ATTRIBUTE_READONLY);
    makeFolder(L"out\\sub");
    makeFile(L"out\\sub\\b.txt", FILE_ATTRIBUTE_READONLY);
    makeFolder(L"out\\sub\\deeper");
    // Marked read-only only after its contents exist, since creating entries inside it comes
    // first.
    SetFileAttributesW(path(L"out\\sub").c_str(), FILE_ATTRIBUTE_READONLY);

    EXPECT_NE(testsupport::removeDirectoryTree(path(L"out").c_str(), 1), 0);
    EXPECT_FALSE(exists(L"out"));
}

// A plain file at the path is refused with 0 and stays where it is.
TEST_F(RemoveTreeTest, AFileInTheWayIsNotAFolder) {
    makeFile(L"plain");
    EXPECT_TRUE(pathExists(path(L"plain").c_str()));
    EXPECT_EQ(testsupport::removeDirectoryTree(path(L"plain").c_str(), 1), 0);
    EXPECT_TRUE(exists(L"plain"));
}

TEST_F(RemoveTreeTest, MissingFolderIsNotRemoved) {
    EXPECT_FALSE(exists(L"nothing"));
    EXPECT_EQ(testsupport::removeDirectoryTree(path(L"nothing").c_str(), 1), 0);
}

// With share mode 0 the second handle refuses deletion of held.txt. The removal must then report
// 0, and held.txt must survive; other.txt is not checked either way.
TEST_F(RemoveTreeTest, FileHeldOpenKeepsTheFolder) {
    makeFolder(L"busy");
    makeFile(L"busy\\held.txt");
    makeFile(L"busy\\other.txt");
    HANDLE held =
        CreateFileW(path(L"busy\\held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(testsupport::removeDirectoryTree(path(L"busy").c_str(), 1), 0);
    CloseHandle(held);
    EXPECT_TRUE(exists(L"busy\\held.txt"));
}

// A junction (mount point) from `link` to `target`, made with the reparse-point control code.
bool makeJunction(const std::wstring& link, const std::wstring& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    // A folder can only be opened with backup semantics, and FILE_FLAG_OPEN_REPARSE_POINT opens
    // the folder itself rather than anything it might already lead to.
    HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::wstring substitute = L"\\??\\" + target;
    const size_t subBytes = substitute.size() * sizeof(wchar_t);
    const size_t printBytes = target.size() * sizeof(wchar_t);
    // The two null terminators are counted here but never written: the buffer starts zeroed, which
    // also leaves the reserved bytes 6 and 7 zero.
    const size_t pathBytes = subBytes + sizeof(wchar_t) + printBytes + sizeof(wchar_t);
    std::string buffer(8 + 8 + pathBytes, '\0');
    auto* p = reinterpret_cast<unsigned char*>(&buffer[0]);
    auto put16 = [&](size_t at, size_t v) {
        p[at] = static_cast<unsigned char>(v & 0xFF);
        p[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    memcpy(p, &tag, 4);
    put16(4, 8 + pathBytes);                // ReparseDataLength
    put16(8, 0);                            // SubstituteNameOffset
    put16(10, subBytes);                    // SubstituteNameLength
    put16(12, subBytes + sizeof(wchar_t));  // PrintNameOffset
    put16(14, printBytes);                  // PrintNameLength
    memcpy(p + 16, substitute.c_str(), subBytes);
    memcpy(p + 16 + subBytes + sizeof(wchar_t), target.c_str(), printBytes);
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, p, static_cast<DWORD>(buffer.size()), nullptr, 0,
                              &returned, nullptr);
    CloseHandle(h);
    return ok != 0;
}

// INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would also
// count as a reparse point.
bool isReparsePoint(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

class LinkTest : public RemoveTreeTest {
protected:
    // A junction when the system can make one; under Wine a Unix link (madeJunction stays false).
    bool makeLink(const wchar_t* relativeLink, const wchar_t* relativeTarget) {
        std::wstring link = path(relativeLink);
        madeJunction = makeJunction(link, path(relativeTarget));
        if (madeJunction) return true;
        RemoveDirectoryW(link.c_str());
        // Wine cannot make junctions, but it shows a Unix symbolic link to a folder as a directory
        // reparse point, exactly as Windows shows a junction, so under Wine the tests use one.
        if (!exporttest::makeUnixLink(link, path(relativeTarget))) return false;
        unixLinks.push_back(link);
        return isReparsePoint(link);
    }
    // Runs before the fixture's members are destroyed, so the links are gone before TempDir
    // removes the folder.
    void TearDown() override {
        // Before the temporary folder goes: a link left behind must not lead its removal astray.
        for (const std::wstring& link : unixLinks) exporttest::removeUnixLink(link);
    }

    // Tells the tests whether the stronger checks apply: only a real junction requires the removal
    // to succeed and take the folder with it.
    bool madeJunction = false;
    std::vector<std::wstring> unixLinks;
};

// Whatever kind of link was made, the target's file must survive and the ordinary file beside the
// link must be gone.
TEST_F(LinkTest, JunctionInsideTheFolderIsNeverFollowed) {
    makeFolder(L"precious");
    makeFile(L"precious\\keep.txt");
    makeFolder(L"out");
    makeFile(L"out\\old.pssdb7x");
    if (!makeLink(L"out\\link", L"precious")) GTEST_SKIP() << "this system can make no folder links";
    ASSERT_TRUE(exists(L"out\\link\\keep.txt"));  // the link really leads to the target

    int removed = testsupport::removeDirectoryTree(path(L"out").c_str(), 1);
    EXPECT_TRUE(exists(L"precious\\keep.txt"));
    EXPECT_FALSE(exists(L"out\\old.pssdb7x"));
    if (madeJunction) {
        EXPECT_NE(removed, 0);
        EXPECT_FALSE(exists(L"out"));
    }
}

// Here the path handed to the removal is itself the link, so following it would empty the target
// directly.
TEST_F(LinkTest, JunctionAsTheFolderItselfIsNeverFollowed) {
    makeFolder(L"precious");
    makeFile(L"precious\\keep.txt");
    if (!makeLink(L"out", L"precious")) GTEST_SKIP() << "this system can make no folder links";

    int removed = testsupport::removeDirectoryTree(path(L"out").c_str(), 1);
    EXPECT_TRUE(exists(L"precious\\keep.txt"));
    if (madeJunction) {
        EXPECT_NE(removed, 0);
        EXPECT_FALSE(exists(L"out"));
    }
}

}  // namespace

#endif  // _WIN32
