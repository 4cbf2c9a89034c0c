// Connection: holds the SQL text of the next cursor and compiles it. Several holders share one
// Connection; each sets its text and compiles it at once, so they never see each other's text.
#include "db/Database.h"
#include "db/SqliteCursor.h"

namespace sqliteplus {

std::wstring Connection::getSql() { return sql; }

void Connection::setSql(const wchar_t* text) { sql = text ? text : L""; }

CursorRef Connection::createCursor() {
    // When compiling throws, new frees the half-built cursor; nothing has been finalised.
    return CursorRef(new SqliteCursor(this));
}

CursorRef Connection::createCursor(const wchar_t* text) {
    setSql(text);
    return createCursor();
}

}  // namespace sqliteplus
