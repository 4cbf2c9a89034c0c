// The helpers every statement of the database model runs through: format a template into the
// bounded statement text, run it on a connection and hand back one integer, one string or a list
// of integers. Failures of the access layer end here, as a value, -1 or a thrown wide string.
#include "model/QueryHelpers.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "db/SqliteCursor.h"
#include "db/SqliteException.h"
#include "platform/WideFormat.h"

using sqliteplus::CursorRef;
using sqliteplus::QueryException;
using sqliteplus::SqliteException;

namespace {

// The text of the statement being formatted. Every statement the model sends is formatted here
// first and copied by the connection at once, so one buffer per thread serves them all instead of
// a new string each.
std::wstring& statementText() {
    thread_local std::wstring text;
    return text;
}

// Formats the statement; false when it would not fit the statement buffer with its terminating
// zero. Such a statement is never run: a cut-off text could be a different, valid query.
bool formatStatement(ConnectionRef& conn, std::wstring& out, const char* helper, const wchar_t* format,
                     va_list args) {
    platform::vformatWideInto(out, format, args);
    if (out.size() < kSqlBufferSize) return true;
    std::fprintf(stderr, "%s : statement of %u characters does not fit in %u, not run\n", helper,
                 static_cast<unsigned>(out.size()), static_cast<unsigned>(kSqlBufferSize));
    conn->noteFailure(0, "statement too long");
    return false;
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

}  // namespace

int selectInt(ConnectionRef& conn, const wchar_t* sql) {
    try {
        CursorRef cursor = conn->createCursor(sql);
        cursor->next();
        if (cursor->rowCount != 0) return cursor->getInt(0);
        // No row is not a failure of the database: nothing is noted.
    } catch (...) {
        // The cursor is already released here.
        noteCaughtFailure(conn);
    }
    throw std::wstring(L"Exception caught");
}

bool selectString(ConnectionRef& conn, std::wstring& out, const wchar_t* sql) {
    try {
        CursorRef cursor = conn->createCursor(sql);
        cursor->next();
        if (cursor->rowCount == 0) return false;
        // Read into a buffer of the thread's first and assigned only then, so a failure leaves
        // out as it was; neither buffer needs new memory once it has held a text as long.
        thread_local std::wstring text;
        cursor->getStringInto(0, text);
        out.assign(text);
        return true;
    } catch (...) {
        noteCaughtFailure(conn);
        return false;
    }
}

bool selectIntList(ConnectionRef& conn, std::vector<int>& out, const wchar_t* sql) {
    try {
        CursorRef cursor = conn->createCursor(sql);
        while (cursor->next()) out.push_back(cursor->getInt(0));
        return true;
    } catch (const SqliteException& e) {
        // The values read before the failure stay in out.
        noteCaughtFailure(conn);
        std::fprintf(stderr, "%s : %s\n", e.what(), e.getMessage());
        return false;
    }
}

bool countRows(ConnectionRef& conn, int64_t& out, const wchar_t* sql) {
    out = 0;
    try {
        CursorRef cursor = conn->createCursor(sql);
        while (cursor->next()) ++out;
        return true;
    } catch (const SqliteException& e) {
        noteCaughtFailure(conn);
        std::fprintf(stderr, "%s : %s\n", e.what(), e.getMessage());
        return false;
    }
}

int getSqlInt(ConnectionRef& conn, const wchar_t* format, ...) {
    std::wstring& sql = statementText();
    bool fits = false;
    va_list args;
    va_start(args, format);
    try {
        fits = formatStatement(conn, sql, "getSqlInt", format, args);
    } catch (...) {
        noteCaughtFailure(conn);
        va_end(args);
        throw std::wstring(L"getSqlInt error");
    }
    va_end(args);
    if (!fits) throw std::wstring(L"getSqlInt error");
    return selectInt(conn, sql.c_str());  // its wide-string message passes on unchanged
}

int findSqlInt(ConnectionRef& conn, const wchar_t* format, ...) {
    std::wstring& sql = statementText();
    bool fits = false;
    va_list args;
    va_start(args, format);
    try {
        fits = formatStatement(conn, sql, "findSqlInt", format, args);
    } catch (...) {
        noteCaughtFailure(conn);
        fits = false;
    }
    va_end(args);
    if (!fits) return -1;
    try {
        return selectInt(conn, sql.c_str());
    } catch (...) {
        return -1;  // so a stored -1 reads exactly like a missing row
    }
}

bool getSqlString(ConnectionRef& conn, std::wstring& out, const wchar_t* format, ...) {
    std::wstring& sql = statementText();
    va_list args;
    va_start(args, format);
    bool fits = false;
    try {
        fits = formatStatement(conn, sql, "getSqlString", format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    if (!fits) return false;
    return selectString(conn, out, sql.c_str());
}

bool getSqlIntList(ConnectionRef& conn, std::vector<int>& out, const wchar_t* format, ...) {
    std::wstring& sql = statementText();
    va_list args;
    va_start(args, format);
    bool fits = false;
    try {
        fits = formatStatement(conn, sql, "getSqlIntList", format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    if (!fits) return false;
    return selectIntList(conn, out, sql.c_str());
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

std::wstring escapeSqlText(const wchar_t* text) { return escapeSqlText(std::wstring(text ? text : L"")); }
