// SqliteCursor: compiles one statement, steps its rows and reads the current row's columns. The
// row values belong to the library and stay valid only until the next step, so every read
// converts them at once (UTF-8 to wide, or text to integer).
#include "db/SqliteCursor.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "db/LibraryText.h"
#include "db/RecycledBlocks.h"
#include "db/SqliteException.h"
#include "platform/Diagnostics.h"
#include "platform/ParseInt.h"
#include "platform/TextConvert.h"
#include "platform/WideFormat.h"

namespace sqliteplus {

namespace {

std::atomic<uint64_t> compileCalls{0};

// The finaliser's line is wide text; it reaches the stream in the ANSI code page, like every
// other diagnostic, so narrow and wide output never mix on the one stream.
void writeDiagnostic(const std::wstring& line) { platform::diagnostic("%s", toAnsi(line).c_str()); }

}  // namespace

uint64_t compiledStatementCount() { return compileCalls.load(std::memory_order_relaxed); }

using CursorBlocks = RecycledBlocks<sizeof(SqliteCursor)>;

// The class is final: every block asked for is one cursor's.
void* SqliteCursor::operator new(size_t) { return CursorBlocks::take(); }
void SqliteCursor::operator delete(void* block) noexcept { CursorBlocks::give(block); }

SqliteCursor::SqliteCursor(Connection* conn) : connection(conn) {
    const std::string& sql = connection->getSqlUtf8();
    char* errorText = nullptr;
    compileCalls.fetch_add(1, std::memory_order_relaxed);
    // Only the first statement of the text is compiled; the rest is ignored (no tail pointer).
    int rc =
        sqlite_compile(connection->getDatabase()->getHandle(), sql.c_str(), nullptr, &statement, &errorText);
    if (rc == SQLITE_OK && statement) {
        if (errorText) sqlite_freemem(errorText);
        return;
    }
    if (statement) {  // a failure should leave no statement; release one all the same
        sqlite_finalize(statement, nullptr);
        statement = nullptr;
    }
    // A text of blanks or comments compiles to no statement with SQLITE_OK: a failure here too.
    if (errorText) throw QueryException(takeLibraryText(errorText).c_str(), rc);
    throw QueryException("Can't compile sql.", rc);
}

SqliteCursor::~SqliteCursor() {
    if (!statement) return;  // finalised already by a failed step, which reported the cause
    char* errorText = nullptr;
    int rc = sqlite_finalize(statement, &errorText);
    if (rc == SQLITE_OK) {
        if (errorText) sqlite_freemem(errorText);
        return;
    }
    if (!errorText) {
        // This line has no line break of its own.
        writeDiagnostic(
            platform::formatWide(L"SqliteCursor::~SqliteCursor() Can't finalize vm. (code: %d)", rc));
    } else {
        writeDiagnostic(
            platform::formatWide(L"SqliteCursor::~SqliteCursor() %s\n", fromUtf8(errorText).c_str()));
        sqlite_freemem(errorText);
    }
}

bool SqliteCursor::next() {
    // Once the rows have ended the library is not asked again.
    if (end) return false;
    if (!statement) throw QueryException("Can't get next row.", SQLITE_MISUSE);
    int count = 0;
    int rc = sqlite_step(statement, &count, &values, nullptr);
    columnCount = count;
    if (rc == SQLITE_ROW) {
        ++rowCount;
        return true;
    }
    values = nullptr;
    if (rc == SQLITE_DONE) {
        end = true;
        return false;
    }
    // A failed step leaves no row to read.
    columnCount = 0;
    if (rc == SQLITE_ERROR && statement) {
        // The library says why a run failed (a damaged page, an I/O error, no memory) only when
        // the statement is finalised. The run cannot go on, so finalise now and report that
        // cause: callers must tell a damaged file from a busy one.
        char* errorText = nullptr;
        int cause = sqlite_finalize(statement, &errorText);
        statement = nullptr;
        if (cause == SQLITE_OK) cause = rc;
        if (errorText) throw QueryException(takeLibraryText(errorText).c_str(), cause);
        throw QueryException("Can't get next row.", cause);
    }
    // Busy: the same statement may be stepped again once the lock is free.
    throw QueryException("Can't get next row.", rc);
}

void SqliteCursor::checkRead(int index) const {
    // The missing row is reported before a bad index.
    if (!values) throw QueryException("SqliteCursor has never gotten a row yet.", 0);
    if (index < 0 || index >= columnCount) throw OutOfBoundsException("index out of bounds.");
}

std::wstring SqliteCursor::getString(int index) {
    checkRead(index);
    return fromUtf8(values[index]);  // an SQL NULL (null pointer) reads as ""
}

void SqliteCursor::getStringInto(int index, std::wstring& out) {
    checkRead(index);
    fromUtf8Into(out, values[index]);
}

int32_t SqliteCursor::getInt(int index) {
    checkRead(index);
    return platform::parseDecimalInt(values[index]);  // an SQL NULL reads as 0
}

}  // namespace sqliteplus
