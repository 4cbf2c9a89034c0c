// Databases for tests, built in-process from inline SQL through the same script reader and builder
// that sqlite2-build uses, so a test's script behaves exactly like a script given to the tool.
#include <gtest/gtest.h>

#include <filesystem>

#include "sqlite2/builder/script.h"
#include "support/TestSupport.h"

namespace testsupport {

std::string buildTestDb(const TempDir& dir, const std::string& script, const std::string& name) {
    const std::string path = dir.file(name);
    // The builder takes UTF-8; path is in the narrow encoding the engine's sqlite_open expects.
    const std::string utf8Path = std::filesystem::path(path).u8string();
    std::string err;
    if (!sqlite2::buildDatabaseFromScript(script, utf8Path, &err)) {
        ADD_FAILURE() << "test database " << name << " not built: " << err;
        return std::string();
    }
    return path;
}

}  // namespace testsupport
