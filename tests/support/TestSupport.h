// Helpers shared by the test programs: where the fixtures and tools are, temporary folders that
// clean up after themselves, and small SQLite 2.8 databases built from inline SQL.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace testsupport {

// The folder of the databases made by the genuine SQLite 2.8 library (QUORVANE_FIXTURES).
std::string fixturesDir();
// The path of a file in it. When the file is not there (a checkout without the fixtures beside
// it), throws MissingFixture: the test fails with that one line, which names the folder, instead
// of working on a database that does not exist.
std::string fixturePath(const std::string& name);
class MissingFixture : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder of the built executables (QUORVANE_BIN) and of the source tree (QUORVANE_SOURCE).
std::string binDir();
std::string sourceDir();

// A fresh, empty folder under the system's temporary folder, removed with everything in it when
// the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const;  // path() + separator + name
    size_t entryCount() const;                        // files and folders directly in path()

private:
    std::string path_;
};

// Builds a database from a script of CREATE TABLE, CREATE INDEX and INSERT statements (the
// sqlite2-build language) into a new file in dir; returns its path. Fails the current test (and
// returns "") when the script is rejected.
std::string buildTestDb(const TempDir& dir, const std::string& script, const std::string& name = "test.db");

// UTF-8 text to wide text and back, for test data and paths.
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& text);

// Whole file contents (binary); "" when it cannot be read.
std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& bytes);

#ifdef _WIN32
// The same by wide path, for names outside the ANSI code page: "<absent>" when the file cannot be
// read; writeNewFile fails when the file exists already.
std::string readFileBytes(const std::wstring& path);
bool writeNewFile(const std::wstring& path, const std::string& bytes);
#endif

}  // namespace testsupport
