/*
** The C interface of our read-only SQLite 2.8 engine: the subset of the SQLite 2.8 library's API
** that the rest of Quorvane calls, with the library's own names, signatures, result codes and
** message texts. Everything behind it is written here; see engine.h for the layers below.
**
** What differs from the genuine library, on purpose:
**   - The database is only ever read. A missing file is not created: sqlite_open fails with
**     "unable to open database: NAME". Statements other than SELECT fail to compile.
**   - Old file formats that the library would rewrite in place (1 and 2) are refused.
*/
#ifndef QUORVANE_SQLITE2_SQLITE_H
#define QUORVANE_SQLITE2_SQLITE_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sqlite sqlite;       /* an open database */
typedef struct sqlite_vm sqlite_vm; /* a compiled statement */

#define SQLITE_OK 0          /* Successful result */
#define SQLITE_ERROR 1       /* SQL error or missing database */
#define SQLITE_INTERNAL 2    /* An internal logic error in SQLite */
#define SQLITE_PERM 3        /* Access permission denied */
#define SQLITE_ABORT 4       /* Callback routine requested an abort */
#define SQLITE_BUSY 5        /* The database file is locked */
#define SQLITE_LOCKED 6      /* A table in the database is locked */
#define SQLITE_NOMEM 7       /* A malloc() failed */
#define SQLITE_READONLY 8    /* Attempt to write a readonly database */
#define SQLITE_INTERRUPT 9   /* Operation terminated by sqlite_interrupt() */
#define SQLITE_IOERR 10      /* Some kind of disk I/O error occurred */
#define SQLITE_CORRUPT 11    /* The database disk image is malformed */
#define SQLITE_NOTFOUND 12   /* (Internal Only) Table or record not found */
#define SQLITE_FULL 13       /* Insertion failed because database is full */
#define SQLITE_CANTOPEN 14   /* Unable to open the database file */
#define SQLITE_PROTOCOL 15   /* Database lock protocol error */
#define SQLITE_EMPTY 16      /* (Internal Only) Database table is empty */
#define SQLITE_SCHEMA 17     /* The database schema changed */
#define SQLITE_TOOBIG 18     /* Too much data for one row of a table */
#define SQLITE_CONSTRAINT 19 /* Abort due to contraint violation */
#define SQLITE_MISMATCH 20   /* Data type mismatch */
#define SQLITE_MISUSE 21     /* Library used incorrectly */
#define SQLITE_NOLFS 22      /* Uses OS features not supported on host */
#define SQLITE_AUTH 23       /* Authorization denied */
#define SQLITE_FORMAT 24     /* Auxiliary database format error */
#define SQLITE_RANGE 25      /* 2nd parameter to sqlite_bind out of range */
#define SQLITE_ROW 100       /* sqlite_step() has another row ready */
#define SQLITE_DONE 101      /* sqlite_step() has finished executing */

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
