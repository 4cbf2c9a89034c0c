// SqliteCursor: steps the rows of one compiled statement and hands out the current row's
// columns as wide text or integers. Made only by Connection::createCursor, destroyed by the last
// CursorRef, which finalises the statement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "db/Database.h"
#include "sqlite2/sqlite.h"

namespace sqliteplus {

class SqliteCursor final {
public:
    // Compiles connection->getSql(); throws QueryException on failure.
    explicit SqliteCursor(Connection* connection);
    ~SqliteCursor();  // finalises; never throws
    SqliteCursor(const SqliteCursor&) = delete;
    SqliteCursor& operator=(const SqliteCursor&) = delete;

    // Cursors live for one statement each: their memory comes from a list of freed ones.
    static void* operator new(size_t size);
    static void operator delete(void* block) noexcept;

    // True when a new row is current; false at the end (and forever after). Throws
    // QueryException on failure: a busy database as ("Can't get next row.", SQLITE_BUSY), and the
    // statement may be stepped again; a failed run with the library's own text and code (such as
    // "database disk image is malformed", SQLITE_CORRUPT), after which the statement is already
    // finalised and every further step fails.
    bool next();
    std::wstring getString(int index);  // SQL NULL reads as ""
    // The same text in out, replacing what it held; its memory serves again.
    void getStringInto(int index, std::wstring& out);
    int32_t getInt(int index);  // SQL NULL reads as 0; see platform/ParseInt.h

    bool end = false;                // the statement reported that it has no more rows
    int32_t rowCount = 0;            // rows delivered so far
    Connection* connection;          // only used during construction
    sqlite_vm* statement = nullptr;  // null once a failed run has been finalised
    int32_t columnCount = 0;         // column count reported by the last step
    const char** values = nullptr;   // current row (library-owned); null when there is none

private:
    void checkRead(int index) const;
};

// Calls of sqlite_compile made by cursors since the process started, failed ones included. Tests
// read it to see which values were queried and which came from a record's cache.
uint64_t compiledStatementCount();

}  // namespace sqliteplus
