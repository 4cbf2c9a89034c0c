/*
 * Finds the fixtures, the built programs and the source tree by environment variable, falling back
 * to a build-time default; these are looked up on each call, so a variable set during a run
 * affects later calls. TempDir owns a uniquely named folder from construction to destruction;
 * file() and entryCount() only compose paths and count entries. The rest converts text through the
 * product's converters and reads or writes whole files, by narrow path everywhere and by wide path
 * on Windows.
 */
#include "support/TestSupport.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/TextConvert.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// A variable that is unset and one set to the empty string both give the fallback.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

}  // namespace

std::string fixturesDir() { return envOr("QUORVANE_FIXTURES", QUORVANE_DEFAULT_FIXTURES); }
// Only a regular file counts. A folder by that name, or a missing fixtures folder, both throw, and
// the message tells the two apart by checking the folder itself.
std::string fixturePath(const std::string& name) {
    const std::string dir = fixturesDir();
    const fs::path path = fs::path(dir) / name;
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) return path.string();
    const char* how = fs::is_directory(fs::path(dir), ec) ? "lacks the file" : "does not exist; looked for";
    throw MissingFixture(
        "the fixtures folder " + dir + " " + how + " " + name +
        " (the SQLite 2 fixtures: set QUORVANE_FIXTURES, or QUORVANE_FIXTURES_DIR when configuring)");
}
std::string binDir() { return envOr("QUORVANE_BIN", QUORVANE_DEFAULT_BIN); }
std::string sourceDir() { return envOr("QUORVANE_SOURCE", QUORVANE_DEFAULT_SOURCE); }

// Random 64-bit names are drawn until create_directory succeeds; it returns false when the name is
// taken, so a clash simply draws again.
TempDir::TempDir() {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    for (;;) {
        std::ostringstream name;
        name << "quorvane-test-" << std::hex << gen();
        fs::path p = fs::temp_directory_path() / name.str();
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            path_ = p.string();
            return;
        }
    }
}

// Owner read, write and execute are added to every entry before removal, so read-only files or
// locked-down subfolders do not stop remove_all; errors land in ec and are never thrown from the
// destructor.
TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only files behind; make everything writable before removing it.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return (fs::path(path_) / name).string(); }

// Counts direct entries only; a folder that cannot be listed counts as 0.
size_t TempDir::entryCount() const {
    size_t n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(path_, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        n++;
    return n;
}

// Goes through the product's own sqliteplus converters, so test text is converted by the same code
// the product uses.
std::wstring widen(const std::string& utf8) { return sqliteplus::fromUtf8(utf8.c_str()); }
std::string narrow(const std::wstring& text) { return sqliteplus::toUtf8(text); }

// A missing or unreadable file gives the same empty string as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// An existing file is truncated; a file that cannot be opened leaves the stream failed, so the
// result is false.
bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

#ifdef _WIN32
// Only read sharing is granted, so a file another handle holds open for writing reads as
// "<absent>"; reading goes in 4096-byte chunks until ReadFile fails or returns nothing.
std::string readFileBytes(const std::wstring& path) {
    HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<absent>";
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

// CREATE_NEW makes the open fail on an existing file instead of replacing it; true only when every
// byte was written.
bool writeNewFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    return ok && written == bytes.size();
}
#endif

}  // namespace testsupport
