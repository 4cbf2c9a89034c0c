// The statements of the database model and the helpers they all run through. Every statement the
// system sends on the study program's tables is one of these templates, and each is written in
// model/ and nowhere else (the file that holds it is named on the right); the system only reads.
//
//   "SELECT type FROM element_info WHERE eid=%d"                       FolderHierarchy
//   "SELECT name FROM element_info WHERE eid = %d"                     FolderHierarchy
//   "SELECT fid FROM folder WHERE eid = %d"                            FolderHierarchy
//   "SELECT eid FROM element_info WHERE name = '%s' AND eid in
//        (SELECT eid FROM folder WHERE fid = %d)"                      FolderHierarchy (name escaped)
//   "SELECT eid FROM folder WHERE fid=%d"                              FolderHierarchy
//   "SELECT qid FROM section WHERE sid = %d ORDER BY rowid"            FolderHierarchy
//   "SELECT e.eid, type, name FROM element_info as e, folder as f
//        WHERE e.eid = f.eid AND f.fid = %d ORDER BY name"             FolderHierarchy (tree, list)
//   "SELECT f.fid, e.eid, type, name FROM element_info as e, folder
//        as f WHERE e.eid = f.eid ORDER BY f.fid, name"                FolderHierarchy (list)
//   "SELECT sid FROM section"                                          FolderHierarchy (list)
//   "SELECT eid FROM element_info WHERE eid = %d", "SELECT eid FROM
//        folder WHERE eid = %d", "SELECT fid FROM folder WHERE fid =
//        %d", "SELECT sid FROM section WHERE sid = %d"                 FolderHierarchy (an id's rows)
//   "SELECT eid FROM element_info WHERE eid=" id                       FolderHierarchy (rescue)
//   "SELECT qid FROM question"                                         FolderHierarchy (rescue)
//   "SELECT fid FROM folder"                                           FolderHierarchy (walk budget)
//   "SELECT %s FROM element_info WHERE eid=%d"                         Records
//   "SELECT %s FROM question WHERE qid=%d"                             Records
//   "SELECT mode FROM question WHERE qid=%d"                           Records
//
// Identifiers are signed 32-bit; 0 is the root folder (no row, no name); -1 in a result means
// "no such element".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/Database.h"
#include "db/SqliteCursor.h"

using sqliteplus::ConnectionRef;

namespace sqliteplus {
class SqliteException;
}

// Capacity of a formatted statement, terminator included: at most 1023 characters run.
constexpr size_t kSqlBufferSize = 1024;

// Every helper that turns a failed statement into a value (as opposed to a statement that found
// no row) notes the failure on the connection first (Connection::noteFailure): a caller that must
// not write a failed read as an absent value checks conn->getFailure() afterwards.

// Column 0 of the first row as an integer; throws the wide string L"Exception caught" when there
// is no row or anything fails.
int selectInt(ConnectionRef& conn, const wchar_t* sql);
// Column 0 of the first row into out (true); false and out untouched when no row or failure.
bool selectString(ConnectionRef& conn, std::wstring& out, const wchar_t* sql);
// Appends column 0 of every row to out; false (after a diagnostic line) on a SqliteException.
bool selectIntList(ConnectionRef& conn, std::vector<int>& out, const wchar_t* sql);
// The number of rows the statement delivers into out; false (after a diagnostic line) on a
// SqliteException, with out holding the rows counted before it.
bool countRows(ConnectionRef& conn, int64_t& out, const wchar_t* sql);

// Format the template (%d, %s wide) into at most 1023 characters, then run it. A statement that
// would not fit is not run: it counts as a failed query, with a diagnostic line on stderr.
int getSqlInt(ConnectionRef& conn, const wchar_t* format, ...);   // throws a wide string on failure
int findSqlInt(ConnectionRef& conn, const wchar_t* format, ...);  // -1 on no row or any failure
bool getSqlString(ConnectionRef& conn, std::wstring& out, const wchar_t* format, ...);
bool getSqlIntList(ConnectionRef& conn, std::vector<int>& out, const wchar_t* format, ...);
// True when the failure noted on conn is a statement that was not run because it did not fit
// (a name too long for its template), rather than a read of the database that failed.
bool failedAsTooLong(ConnectionRef& conn);

// Opens a statement on the schema table and leaves it on its first row, which keeps the
// database's shared lock, and so one consistent state of the file, until the returned cursor is
// released: a walk of many statements reads them all from that state. When the lock cannot be
// taken (another program is writing) or the schema cannot be read, the failure is noted on the
// connection and the handle is empty. A database without any table has no row to stay on; its
// statements then take the lock one by one and fail, as there is nothing to read.
sqliteplus::CursorRef holdReadLock(ConnectionRef& conn);

// The scoped form of holdReadLock: one consistent state of the database from construction until
// destruction (or release()) for a task of many statements (an export, a list). Whether the lock
// was taken is what the connection's failure note says afterwards.
class ReadSnapshot {
public:
    explicit ReadSnapshot(ConnectionRef& conn) : cursor(holdReadLock(conn)) {}
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;
    void release() { cursor.release(); }

private:
    sqliteplus::CursorRef cursor;
};

// Reports a caught failure of the access layer, the one way it is done: writes e's diagnostic
// line ("%s : %s\n", class name and message) and notes it on the connection, with its SQLite
// result code when it carries one (a QueryException), else 0.
void reportReadFailure(ConnectionRef& conn, const sqliteplus::SqliteException& e);

// Doubles every single quote, for a text value that stands between quotes in a template.
std::wstring escapeSqlText(const wchar_t* text);
std::wstring escapeSqlText(const std::wstring& text);
