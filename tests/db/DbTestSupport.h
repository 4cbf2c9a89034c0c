// Shared by the access-layer tests: wide paths for Database::open, and a database built from an
// inline script, opened and ready for queries.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "db/Database.h"
#include "platform/TextConvert.h"
#include "support/TestSupport.h"

namespace dbtest {

// Test paths are UTF-8 natively and ASCII under Wine's temporary folder.
using testsupport::widen;

// Rows of table t(id, v), ids 1 to kDamagedRows, spread over many pages.
constexpr int kDamagedRows = 300;

// A database whose table t opens and compiles, but whose page in the middle of the file is
// overwritten: a scan delivers the rows before that page, then fails to step.
inline std::string buildDamagedDb(const testsupport::TempDir& dir) {
    std::string script = "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);\n";
    for (int id = 1; id <= kDamagedRows; ++id)
        script += "INSERT INTO t VALUES(" + std::to_string(id) + ", '" + std::string(100, 'x') + "');\n";
    std::string path = testsupport::buildTestDb(dir, script, "damaged.db");
    std::string bytes = testsupport::readFile(path);
    const size_t page = 1024;
    size_t middle = (bytes.size() / page / 2) * page;
    if (bytes.size() < 8 * page || !testsupport::writeFile(path, bytes.replace(middle, page, page, '\xff')))
        ADD_FAILURE() << "could not damage " << path;
    return path;
}

class BuiltDbTest : public ::testing::Test {
protected:
    // Builds script into a fresh file, opens it and takes a connection.
    void openScript(const std::string& script) { openPath(testsupport::buildTestDb(dir, script)); }
    void openFixture(const std::string& name) { openPath(testsupport::fixturePath(name)); }
    void openPath(const std::string& path) {
        ASSERT_FALSE(path.empty());
        db.open(widen(path).c_str(), 0);
        conn = db.createConnection();
    }

    testsupport::TempDir dir;
    sqliteplus::Database db;
    sqliteplus::ConnectionRef conn;  // declared last: released before the database closes
};

}  // namespace dbtest
