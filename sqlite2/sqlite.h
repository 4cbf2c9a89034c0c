/*
** The C interface of our read-only SQLite 2.8 engine: the subset of the SQLite 2.8 library's API
** that the rest of Quorvane calls, with the library's own names, signatures, result codes and
** message texts. Everything behind it is written here; README.md beside this header maps the
** layers below.
**
** What differs from the genuine library, on purpose:
**   - The database is only ever read. A missing file is not created: sqlite_open fails with
**     "unable to open database: NAME". Statements other than SELECT fail to compile.
**   - Old file formats that the library would rewrite in place (1 and 2) are refused.
*/
#ifndef QUORVANE_SQLITE2_SQLITE_H
#define QUORVANE_SQLITE2_SQLITE_H

/* The result codes (SQLITE_OK, SQLITE_ERROR, ..., SQLITE_ROW, SQLITE_DONE). */
#include "sqlite2/file/result_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sqlite sqlite;       /* an open database */
typedef struct sqlite_vm sqlite_vm; /* a compiled statement */

/* Opens the database file zFilename (a narrow path, in the system ANSI code page on Windows) for
** reading. mode is ignored. On failure returns NULL and, when pzErrMsg is not NULL, a message
** that the caller frees with sqlite_freemem. "" opens a private, empty temporary database. */
sqlite* sqlite_open(const char* zFilename, int mode, char** pzErrMsg);

/* Closes the database. Statements still open keep it alive until they are finalized. */
void sqlite_close(sqlite* db);

/* Compiles the first statement of zSql (UTF-8). On success *ppVm is the statement, or NULL when
** the text holds no statement; *pzTail, when pzTail is not NULL, points just past the statement.
** On failure returns the error code and, when pzErrMsg is not NULL, a message to free. */
int sqlite_compile(sqlite* db, const char* zSql, const char** pzTail, sqlite_vm** ppVm, char** pzErrMsg);

/* Steps the statement: SQLITE_ROW with *pN values in *pazValue (NULL pointer for an SQL NULL;
** valid until the next call) and 2*N column names and types in *pazColName; SQLITE_DONE at the
** end; any other code on failure (details from sqlite_finalize). Out pointers may be NULL. */
int sqlite_step(sqlite_vm* pVm, int* pN, const char*** pazValue, const char*** pazColName);

/* Releases the statement; returns SQLITE_OK or the error of its run, with a message to free. */
int sqlite_finalize(sqlite_vm* pVm, char** pzErrMsg);

/* What happens when a lock cannot be taken because another process is writing the database.
** Without a handler (the default) the call that needed the lock returns SQLITE_BUSY at once.
** With one, the engine calls xBusy(pArg, "", nPrior) (nPrior: the calls already made for this
** lock) and tries again while it returns non-zero; when it returns 0 the call returns
** SQLITE_BUSY. NULL removes the handler. */
void sqlite_busy_handler(sqlite* db, int (*xBusy)(void*, const char*, int), void* pArg);

/* Installs a handler that sleeps between attempts, a little longer each time, until ms
** milliseconds in all have passed; ms <= 0 removes any handler. */
void sqlite_busy_timeout(sqlite* db, int ms);

/* Frees a message returned by the functions above. */
void sqlite_freemem(void* p);

/* The library's text for a result code ("database is locked", ...). */
const char* sqlite_error_string(int rc);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_SQLITE2_SQLITE_H */
