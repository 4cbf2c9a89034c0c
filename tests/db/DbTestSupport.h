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
inline std::wstring widen(const std::string& path) {
    return sqliteplus::fromUtf8(path.c_str());
}

class BuiltDbTest : public ::testing::Test {
protected:
    // Builds script into a fresh file, opens it and takes a connection.
    void openScript(const std::string& script) {
        std::string path = testsupport::buildTestDb(dir, script);
        ASSERT_FALSE(path.empty());
        db.open(widen(path).c_str(), 0);
        conn = db.createConnection();
    }
    void openFixture(const std::string& name) {
        db.open(widen(testsupport::fixturePath(name)).c_str(), 0);
        conn = db.createConnection();
    }

    testsupport::TempDir dir;
    sqliteplus::Database db;
    sqliteplus::ConnectionRef conn;  // declared last: released before the database closes
};

}  // namespace dbtest
