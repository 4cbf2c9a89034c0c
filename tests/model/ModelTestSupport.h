// Shared by the database model tests: P-Study System's table definitions for inline test
// databases, and a fixture that opens such a database (or a shared fixture) as StudyDatabase.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "db/SqliteCursor.h"
#include "model/QueryHelpers.h"
#include "model/StudyDatabase.h"
#include "platform/TextConvert.h"
#include "support/TestSupport.h"

namespace modeltest {

// The four tables as P-Study System declares them (the shared fixtures use the same text).
inline const char* const kStudySchema =
    "CREATE TABLE element_info(eid INTEGER PRIMARY KEY, type INTEGER, name TEXT, author TEXT, "
    "writer TEXT, description TEXT, ctime INTEGER, utime INTEGER);\n"
    "CREATE TABLE folder(fid INTEGER, eid INTEGER);\n"
    "CREATE TABLE section(sid INTEGER, qid INTEGER);\n"
    "CREATE TABLE question(qid INTEGER PRIMARY KEY, question TEXT, answer TEXT, hint TEXT, "
    "description TEXT, wavfilename TEXT, pronounce TEXT, mode INTEGER, ctime INTEGER, utime INTEGER, "
    "ext1 TEXT, ext2 TEXT);\n"
    "CREATE INDEX folder_fid ON folder(fid);\n"
    "CREATE INDEX section_sid ON section(sid);\n";

using testsupport::widen;

// Statements compiled since the last call.
class CompileCounter {
public:
    CompileCounter() : start(sqliteplus::compiledStatementCount()) {}
    uint64_t taken() {
        uint64_t now = sqliteplus::compiledStatementCount();
        uint64_t n = now - start;
        start = now;
        return n;
    }

private:
    uint64_t start;
};

class StudyDbTest : public ::testing::Test {
protected:
    // The study schema followed by rows (INSERT statements).
    void openRows(const std::string& rows) {
        openPath(testsupport::buildTestDb(dir, std::string(kStudySchema) + rows));
    }
    void openFixture(const std::string& name) { openPath(testsupport::fixturePath(name)); }
    void openPath(const std::string& path) {
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(db.open(widen(path).c_str()));
        conn = db.createConnection();
    }

    testsupport::TempDir dir;
    StudyDatabase db;
    ConnectionRef conn;  // declared last: released before the database closes
};

}  // namespace modeltest
