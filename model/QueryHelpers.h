// The statements of the database model and the helpers they all run through. Every statement the
// system sends is one of these templates; the system only reads.
//
//   "SELECT type FROM element_info WHERE eid=%d"                       getSqlInt
//   "SELECT name FROM element_info WHERE eid = %d"                     getSqlString
//   "SELECT fid FROM folder WHERE eid = %d"                            findSqlInt
//   "SELECT eid FROM element_info WHERE name = '%s' AND eid in
//        (SELECT eid FROM folder WHERE fid = %d)"                      getSqlInt (name escaped)
//   "SELECT eid FROM folder WHERE fid=%d"                              getSqlIntList
//   "SELECT qid FROM section WHERE sid = %d ORDER BY rowid"            getSqlIntList
//   "SELECT e.eid, type, name FROM element_info as e, folder as f
//        WHERE e.eid = f.eid AND f.fid = %d ORDER BY name"             cursor (folder tree)
//   "SELECT %s FROM element_info WHERE eid=%d"                         getSqlString / getSqlInt
//   "SELECT %s FROM question WHERE qid=%d"                             getSqlString / getSqlInt
//   "SELECT mode FROM question WHERE qid=%d"                           findSqlInt
//   "SELECT fid FROM folder"                                           countRows (walk budget)
//
// Identifiers are signed 32-bit; 0 is the root folder (no row, no name); -1 in a result means
// "no such element".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/Database.h"

using sqliteplus::ConnectionRef;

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

// Doubles every single quote, for a text value that stands between quotes in a template.
std::wstring escapeSqlText(const wchar_t* text);
std::wstring escapeSqlText(const std::wstring& text);
