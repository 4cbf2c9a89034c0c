// Connection: holds the SQL text of the next cursor and compiles it. Several holders share one
// Connection; each sets its text and compiles it at once, so they never see each other's text.
#include "db/Database.h"
#include "db/SqliteCursor.h"
#include "platform/TextConvert.h"

namespace sqliteplus {

std::wstring Connection::getSql() { return sql; }

void Connection::setSql(const wchar_t* text) { sql = text ? text : L""; }

const std::string& Connection::getSqlUtf8() {
    // Converted by its length: a null character in it becomes a zero byte, where the engine's
    // reading of the text ends all the same.
    sqlUtf8.clear();
    appendUtf8(sqlUtf8, sql.data(), sql.size());
    return sqlUtf8;
}

CursorRef Connection::createCursor() {
    // When compiling throws, new frees the half-built cursor; nothing has been finalised.
    return CursorRef(new SqliteCursor(this));
}

CursorRef Connection::createCursor(const wchar_t* text) {
    setSql(text);
    return createCursor();
}

void Connection::noteFailure(int32_t code, const char* message) noexcept {
    // The first failure is the cause; what fails after it usually only follows from it.
    if (failure.failed) return;
    failure.failed = true;
    failure.code = code;
    // Noted also when memory has run out: the flag and the code never allocate.
    try {
        failure.message = message ? message : "";
    } catch (...) {
        failure.message.clear();
    }
}

}  // namespace sqliteplus
