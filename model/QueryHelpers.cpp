// The helpers every statement of the database model runs through: format a template into the
// bounded statement text, run it on a connection and hand back one integer, one string or a list
// of integers. Failures of the access layer end here, as a value, -1 or a thrown wide string.
#include "model/QueryHelpers.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "db/SqliteCursor.h"
#include "db/SqliteException.h"
#include "platform/Diagnostics.h"
#include "platform/WideFormat.h"

using sqliteplus::CursorRef;
using sqliteplus::QueryException;
using sqliteplus::SqliteException;

namespace {

// The note of a statement that was not run because it did not fit.
const char kStatementTooLong[] = "statement too long";

// Formats the statement; false when it would not fit the statement buffer with its terminating
// zero. Such a statement is never run: a cut-off text could be a different, valid query.
//
// The text is formatted into the connection's own buffer and, when it fits, becomes the
// connection's statement text by exchanging the two buffers: no copy, and no memory taken once
// both have held a statement.
bool formatStatement(ConnectionRef& conn, const char* helper, const wchar_t* format, va_list args) {
    std::wstring& out = conn->formatBuffer();
    platform::vformatWideInto(out, format, args);
    if (out.size() < kSqlBufferSize) {
        conn->takeSql(out);
        return true;
    }
    platform::diagnostic("%s : statement of %u characters does not fit in %u, not run\n", helper,
                         static_cast<unsigned>(out.size()), static_cast<unsigned>(kSqlBufferSize));
    conn->noteFailure(0, kStatementTooLong);
    return false;
}

// A cursor on sql, or on the text the connection holds already when sql is the formatted one.
CursorRef cursorOn(ConnectionRef& conn, const wchar_t* sql, bool formatted) {
    return formatted ? conn->createCursor() : conn->createCursor(sql);
}

// Notes the exception being handled on the connection. The helpers turn failures into the same
// values as a missing row; the note is what tells the two apart. Call only inside a catch block.
void noteCaughtFailure(ConnectionRef& conn) noexcept {
    try {
        throw;
    } catch (const QueryException& e) {
        conn->noteFailure(e.code, e.getMessage());
    } catch (const SqliteException& e) {
        conn->noteFailure(0, e.getMessage());
    } catch (const std::bad_alloc&) {
        conn->noteFailure(SQLITE_NOMEM, "out of memory");
    } catch (...) {
        conn->noteFailure(0, "unexpected exception");
    }
}

int selectIntOn(ConnectionRef& conn, const wchar_t* sql, bool formatted) {
    try {
        CursorRef cursor = cursorOn(conn, sql, formatted);
        cursor->next();
        if (cursor->rowCount != 0) return cursor->getInt(0);
        // No row is not a failure of the database: nothing is noted.
    } catch (...) {
        // The cursor is already released here.
        noteCaughtFailure(conn);
    }
    throw std::wstring(L"Exception caught");
}

bool selectStringOn(ConnectionRef& conn, std::wstring& out, const wchar_t* sql, bool formatted) {
    try {
        CursorRef cursor = cursorOn(conn, sql, formatted);
        cursor->next();
        if (cursor->rowCount == 0) return false;
        // Converted straight into out, whose memory serves again: only once the row is there, so
        // a missing row or a failed statement leaves out as it was.
        cursor->getStringInto(0, out);
        return true;
    } catch (...) {
        noteCaughtFailure(conn);
        return false;
    }
}

bool selectIntListOn(ConnectionRef& conn, std::vector<int>& out, const wchar_t* sql, bool formatted) {
    try {
        CursorRef cursor = cursorOn(conn, sql, formatted);
        while (cursor->next()) out.push_back(cursor->getInt(0));
        return true;
    } catch (const SqliteException& e) {
        // The values read before the failure stay in out.
        reportReadFailure(conn, e);
        return false;
    }
}

}  // namespace

int selectInt(ConnectionRef& conn, const wchar_t* sql) { return selectIntOn(conn, sql, false); }

bool selectString(ConnectionRef& conn, std::wstring& out, const wchar_t* sql) {
    return selectStringOn(conn, out, sql, false);
}

bool selectIntList(ConnectionRef& conn, std::vector<int>& out, const wchar_t* sql) {
    return selectIntListOn(conn, out, sql, false);
}

bool countRows(ConnectionRef& conn, int64_t& out, const wchar_t* sql) {
    out = 0;
    try {
        CursorRef cursor = conn->createCursor(sql);
        while (cursor->next()) ++out;
        return true;
    } catch (const SqliteException& e) {
        reportReadFailure(conn, e);
        return false;
    }
}

int getSqlInt(ConnectionRef& conn, const wchar_t* format, ...) {
    bool fits = false;
    va_list args;
    va_start(args, format);
    try {
        fits = formatStatement(conn, "getSqlInt", format, args);
    } catch (...) {
        noteCaughtFailure(conn);
        va_end(args);
        throw std::wstring(L"getSqlInt error");
    }
    va_end(args);
    if (!fits) throw std::wstring(L"getSqlInt error");
    return selectIntOn(conn, nullptr, true);  // its wide-string message passes on unchanged
}

int findSqlInt(ConnectionRef& conn, const wchar_t* format, ...) {
    bool fits = false;
    va_list args;
    va_start(args, format);
    try {
        fits = formatStatement(conn, "findSqlInt", format, args);
    } catch (...) {
        noteCaughtFailure(conn);
        fits = false;
    }
    va_end(args);
    if (!fits) return -1;
    try {
        return selectIntOn(conn, nullptr, true);
    } catch (...) {
        return -1;  // so a stored -1 reads exactly like a missing row
    }
}

bool getSqlString(ConnectionRef& conn, std::wstring& out, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    bool fits = false;
    try {
        fits = formatStatement(conn, "getSqlString", format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    if (!fits) return false;
    return selectStringOn(conn, out, nullptr, true);
}

bool getSqlIntList(ConnectionRef& conn, std::vector<int>& out, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    bool fits = false;
    try {
        fits = formatStatement(conn, "getSqlIntList", format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    if (!fits) return false;
    return selectIntListOn(conn, out, nullptr, true);
}

std::wstring escapeSqlText(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    // One pass over the source: the quotes it adds are never looked at again.
    for (wchar_t c : text) {
        out += c;
        if (c == L'\'') out += L'\'';
    }
    return out;
}

void reportReadFailure(ConnectionRef& conn, const SqliteException& e) {
    platform::diagnostic("%s : %s\n", e.what(), e.getMessage());
    const auto* query = dynamic_cast<const QueryException*>(&e);
    conn->noteFailure(query ? query->code : 0, e.getMessage());
}

std::wstring escapeSqlText(const wchar_t* text) { return escapeSqlText(std::wstring(text ? text : L"")); }

bool failedAsTooLong(ConnectionRef& conn) {
    const sqliteplus::QueryFailure& failure = conn->getFailure();
    return failure.failed && failure.code == 0 && failure.message == kStatementTooLong;
}

sqliteplus::CursorRef holdReadLock(ConnectionRef& conn) {
    try {
        CursorRef cursor = conn->createCursor(L"SELECT name FROM sqlite_master");
        cursor->next();
        return cursor;
    } catch (const QueryException& e) {
        reportReadFailure(conn, e);
        return CursorRef();
    }
}
