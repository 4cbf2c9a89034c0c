// A checkout without the fixtures folder: the tests that read fixtures fail, each with one line
// that names the folder, and none crashes. This program runs itself with the folder pointed at an
// empty one.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <string>

#include "support/TestSupport.h"
#include "support/ToolProcess.h"

namespace {

std::string thisProgram() {
#ifdef _WIN32
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return testsupport::narrow(std::wstring(path, n));
#else
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    return std::string(path, n > 0 ? static_cast<size_t>(n) : 0);
#endif
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(MissingFixtures, EachTestThatNeedsThemFailsWithOneLineNamingTheFolder) {
    testsupport::TempDir dir;
    testsupport::TempDir emptyFolder;
    // Tests that open, read and compare fixtures; without them the pager tests used to crash.
    const testsupport::ProcessResult r = testsupport::runProcess(
        thisProgram(), {L"--gtest_filter=PagerTest.*:BtreeTest.*:Fixtures/*:SqlApiTest.*"}, dir, "",
        {{"QUORVANE_FIXTURES", emptyFolder.path()}});
    EXPECT_EQ(r.exitCode, 1) << r.out;  // failed tests, not a crash
    const std::string line = "the fixtures folder " + emptyFolder.path() + " lacks the file ";
    // Every test that ran passed or failed with the line.
    EXPECT_GT(count(r.out, line), 0u) << r.out;
    EXPECT_EQ(count(r.out, "[       OK ] ") + count(r.out, line), count(r.out, "[ RUN      ] ")) << r.out;
}

}  // namespace
