/*
** The C interface (sqlite.h): database handles and compiled statements, with the locking and
** error behaviour of the SQLite 2.8 library.
**
** A statement takes the pager's read lock at its first sqlite_step and gives it back when it
** reaches SQLITE_DONE, fails, or is finalized; several statements may be open on one handle, and
** the lock is counted, so it is released when the last of them lets go. The schema is read at
** open (or, when the file is locked then, at the first compile) and kept until the file's schema
** cookie changes; a statement compiled against an older schema is compiled again at its first
** step. A lock that a writer keeps us from taking fails with SQLITE_BUSY at once, unless a busy
** handler (sqlite_busy_handler, sqlite_busy_timeout) says to try again. Nothing here writes to
** the file.
**
** Messages handed to the caller are allocated with malloc, so sqlite_freemem is free().
*/
#include "sqlite2/sqlite.h"

#include "sqlite2/plan_choice.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "busy_wait.h"
#include "catalog.h"
#include "compile.h"
#include "exec.h"
#include "memindex.h"
#include "pager.h"
#include "parse.h"
#include "plan_cache.h"

using namespace sqlite2;

struct sqlite_vm;

// An open database. Lives until sqlite_close has been called and its last statement is
// finalized.
struct sqlite {
    std::unique_ptr<Pager> pager;
    std::shared_ptr<const Catalog> catalog;  // null until the schema could be read
    ReadCaches caches;                       // what statements keep from the file, per read lock
    PlanCache plans;                         // programs by statement shape
    std::vector<sqlite_vm*> spares;          // finalized statements kept for their memory
    std::string shape;                       // the last compiled text's shape
    std::vector<LiteralSpan> spans;          // and its integer literals
    LiteralValues literals;                  // and their values
    int openStatements = 0;                  // statements compiled and not yet finalized
    int lockedStatements = 0;                // statements holding a read lock
    bool closeRequested = false;
    int (*busyHandler)(void*, const char*, int) = nullptr;  // null: a busy lock fails at once
    void* busyArg = nullptr;
    int busyTimeoutMs = 0;  // the built-in handler's budget (busyArg is then the database)
};

// A compiled statement. magic lets sqlite_step and sqlite_finalize refuse, with SQLITE_MISUSE, a
// pointer that is not a statement; nothing can make a finalized one safe to use: it is freed.
struct sqlite_vm {
    enum State { Ready, Running, Done, Failed };
    static constexpr uint32_t kMagic = 0x51564D31;  // "QVM1"
    static constexpr uint32_t kSpare = 0x51564D30;  // "QVM0": finalized, kept by its database
    uint32_t magic = kMagic;
    sqlite* db = nullptr;
    std::string sql;  // the statement's text, for a recompile
    std::shared_ptr<const CompiledSelect> program;
    LiteralValues literals;  // the values of the program's literal slots
    std::unique_ptr<SelectRun> run;
    State state = Ready;
    bool locked = false;    // holds one count of the pager's read lock
    bool lastBusy = false;  // the last step returned SQLITE_BUSY
    int error = SQLITE_OK;  // what sqlite_finalize reports
    std::string errorMessage;
    std::vector<std::string> text;         // the current row as text
    std::vector<const char*> values;       // pointers into text (NULL for SQL NULL)
    std::vector<const char*> columnNames;  // N names then N types
};

namespace {

char* allocMessage(const std::string& message) {
    char* p = static_cast<char*>(std::malloc(message.size() + 1));
    if (p) std::memcpy(p, message.c_str(), message.size() + 1);
    return p;
}

void setMessage(char** pzErrMsg, const std::string& message) {
    if (pzErrMsg) *pzErrMsg = message.empty() ? nullptr : allocMessage(message);
}

// Takes the pager's read lock, asking the busy handler whether to try again each time a writer
// holds the file. The OS call itself never blocks: the handler decides how long to wait.
int beginRead(sqlite* db) {
    for (int prior = 0;; prior++) {
        int rc = db->pager->beginRead();
        if (rc != SQLITE_BUSY || !db->busyHandler) return rc;
        if (!db->busyHandler(db->busyArg, "", prior)) return rc;
    }
}

// The handler of sqlite_busy_timeout: the engine's one way of waiting for a writer
// (busy_wait.h), within the connection's budget.
int sleepWithinTimeout(void* arg, const char*, int prior) {
    const sqlite* db = static_cast<const sqlite*>(arg);
    return sqlite2::sleepBeforeRetry(prior, db->busyTimeoutMs) ? 1 : 0;
}

// Reloads the schema when the file's cookie differs from the cached one. Requires the read lock.
int refreshCatalog(sqlite* db, std::string* err) {
    if (db->catalog && db->catalog->cookie() == db->pager->schemaCookie()) return SQLITE_OK;
    std::unique_ptr<Catalog> fresh;
    std::string message;
    int rc = Catalog::load(db->pager.get(), &fresh, &message);
    if (rc != SQLITE_OK) {
        *err = message.empty() ? sqlite_error_string(rc) : message;
        return rc;
    }
    db->catalog = std::move(fresh);
    return SQLITE_OK;
}

// Brings the schema up to date under a brief read lock of its own (or the one statements hold).
int checkCatalog(sqlite* db, std::string* err) {
    if (db->lockedStatements > 0) return refreshCatalog(db, err);
    int rc = beginRead(db);
    if (rc != SQLITE_OK) {
        *err = db->pager->errorMessage();
        if (err->empty()) *err = sqlite_error_string(rc);
        return rc;
    }
    rc = refreshCatalog(db, err);
    db->pager->endRead();
    return rc;
}

// What compiling the first statement of a text gave.
struct Compiled {
    int rc = SQLITE_OK;
    std::string message;                            // when rc is not SQLITE_OK
    bool unknownName = false;                       // the failure names what the schema lacks
    size_t tail = 0;                                // just past the statement
    std::shared_ptr<const CompiledSelect> program;  // null on failure or when there is no statement
};

// Parses and compiles the first statement of sql against the current schema; *literals receives
// the values of the program's literal slots.
Compiled compileText(sqlite* db, const char* sql, size_t n, LiteralValues* literals) {
    Compiled result;
    ParseResult parsed = parseStatement(sql, n);
    result.tail = parsed.tail;
    if (parsed.rc != SQLITE_OK) {
        result.rc = parsed.rc;
        result.message = parsed.error;
        return result;
    }
    if (!parsed.select) return result;
    CompileError err;
    result.program = compileSelect(*parsed.select, db->catalog, &err, sql, literals);
    if (!result.program) {
        result.rc = SQLITE_ERROR;
        result.message = err.message;
        result.unknownName = err.unknownName;
    }
    return result;
}

void releaseLock(sqlite_vm* vm) {
    if (!vm->locked) return;
    vm->locked = false;
    vm->db->lockedStatements--;
    vm->db->pager->endRead();
}

// Finalized statements kept per connection: enough for a caller that reads a row through one
// statement per column.
constexpr size_t kMaxSpares = 16;

void destroyDatabase(sqlite* db) {
    for (sqlite_vm* vm : db->spares) delete vm;
    delete db;
}

// A statement object for a new compile of program: a spare one that ran the same program when
// there is one, so that the memory of its run (buffers, rows, cursors) serves again.
std::unique_ptr<sqlite_vm> newStatement(sqlite* db, const CompiledSelect* program) {
    std::unique_ptr<sqlite_vm> vm;
    std::vector<sqlite_vm*>& spares = db->spares;
    for (size_t i = 0; program && i < spares.size(); i++) {
        if (spares[i]->program.get() != program) continue;
        vm.reset(spares[i]);
        spares[i] = spares.back();
        spares.pop_back();
        break;
    }
    if (!vm) vm.reset(new sqlite_vm);
    vm->magic = sqlite_vm::kMagic;
    vm->db = db;
    return vm;
}

// Gives vm its program; the run and column names of another program go.
void setProgram(sqlite_vm* vm, std::shared_ptr<const CompiledSelect> program) {
    if (vm->program != program) {
        vm->run.reset();
        vm->columnNames.clear();
    }
    vm->program = std::move(program);
}

// Keeps a finalized statement's memory for the next compile. A kept one answers
// every call with SQLITE_MISUSE until it is handed out again.
void retireStatement(sqlite* db, sqlite_vm* vm) {
    if (!vm->program) {
        delete vm;
        return;
    }
    if (db->spares.size() >= kMaxSpares) {  // the one kept longest goes
        delete db->spares.front();
        db->spares.erase(db->spares.begin());
    }
    vm->magic = sqlite_vm::kSpare;
    vm->state = sqlite_vm::Ready;
    vm->lastBusy = false;
    vm->error = SQLITE_OK;
    vm->errorMessage.clear();
    if (vm->run) vm->run->releasePages();
    db->spares.push_back(vm);
}

void fillColumnNames(sqlite_vm* vm) {
    const CompiledSelect& p = *vm->program;
    size_t n = p.names.size();
    vm->columnNames.assign(2 * n, nullptr);
    for (size_t i = 0; i < n; i++) {
        vm->columnNames[i] = p.names[i].c_str();
        vm->columnNames[n + i] = p.typeIsNull[i] ? nullptr : p.types[i].c_str();
    }
}

}  // namespace

extern "C" {

sqlite* sqlite_open(const char* zFilename, int /*mode*/, char** pzErrMsg) {
    if (pzErrMsg) *pzErrMsg = nullptr;
    std::unique_ptr<Pager> pager;
    std::string message;
    int rc = Pager::open(zFilename ? zFilename : "", &pager, &message);
    if (rc != SQLITE_OK) {
        setMessage(pzErrMsg, message.empty() ? sqlite_error_string(rc) : message);
        return nullptr;
    }
    auto db = std::make_unique<sqlite>();
    db->pager = std::move(pager);
    // The schema is read now; a file locked by a writer opens anyway and is read at the first
    // compile, as the library does.
    rc = db->pager->beginRead();
    if (rc == SQLITE_OK) {
        std::string err;
        rc = refreshCatalog(db.get(), &err);
        db->pager->endRead();
        if (rc != SQLITE_OK) {
            setMessage(pzErrMsg, err);
            return nullptr;
        }
    } else if (rc != SQLITE_BUSY) {
        std::string err = db->pager->errorMessage();
        setMessage(pzErrMsg, err.empty() ? sqlite_error_string(rc) : err);
        return nullptr;
    }
    return db.release();
}

void sqlite_close(sqlite* db) {
    if (!db) return;
    if (db->openStatements > 0) {
        db->closeRequested = true;  // the last sqlite_finalize closes it
        return;
    }
    destroyDatabase(db);
}

int sqlite_compile(sqlite* db, const char* zSql, const char** pzTail, sqlite_vm** ppVm, char** pzErrMsg) {
    if (ppVm) *ppVm = nullptr;
    if (pzErrMsg) *pzErrMsg = nullptr;
    if (pzTail) *pzTail = zSql;
    if (!db || db->closeRequested || !zSql) return SQLITE_MISUSE;
    bool fresh = false;  // the schema was read for this call
    if (!db->catalog) {
        std::string err;
        int rc = checkCatalog(db, &err);
        if (rc != SQLITE_OK) {
            setMessage(pzErrMsg, err);
            return rc;
        }
        fresh = true;
    }
    size_t n = std::strlen(zSql);
    // A statement of a shape compiled before reuses that program with its own literals.
    std::string& shape = db->shape;
    std::vector<LiteralSpan>& spans = db->spans;
    const bool shaped = statementShape(zSql, n, &shape, &spans);
    if (shaped) {
        std::shared_ptr<const CompiledSelect> kept =
            db->plans.find(shape, spans, zSql, db->catalog.get(), &db->literals);
        if (kept) {
            std::unique_ptr<sqlite_vm> vm = newStatement(db, kept.get());
            vm->literals.swap(db->literals);
            setProgram(vm.get(), std::move(kept));
            if (pzTail) *pzTail = zSql + n;
            vm->sql.assign(zSql, n);
            db->openStatements++;
            if (ppVm) *ppVm = vm.release();
            else db->openStatements--;
            return SQLITE_OK;
        }
    }
    std::unique_ptr<sqlite_vm> vm = newStatement(db, nullptr);
    Compiled compiled = compileText(db, zSql, n, &vm->literals);
    if (compiled.unknownName && !fresh) {
        // The name may be in a schema written since ours was read: check it under the lock and
        // compile again when it changed.
        std::string err;
        std::shared_ptr<const Catalog> before = db->catalog;
        int rc = checkCatalog(db, &err);
        if (rc != SQLITE_OK) {
            setMessage(pzErrMsg, err);
            return rc;
        }
        if (db->catalog != before) compiled = compileText(db, zSql, n, &vm->literals);
    }
    if (pzTail) *pzTail = zSql + compiled.tail;
    if (compiled.rc != SQLITE_OK) {
        setMessage(pzErrMsg, compiled.message);
        return compiled.rc;
    }
    if (!compiled.program) return SQLITE_OK;  // no statement in the text
    if (shaped && compiled.tail == n) db->plans.add(shape, spans, compiled.program);
    vm->sql.assign(zSql, compiled.tail);
    setProgram(vm.get(), std::move(compiled.program));
    db->openStatements++;
    if (ppVm) *ppVm = vm.release();
    else {
        db->openStatements--;
    }
    return SQLITE_OK;
}

int sqlite_step(sqlite_vm* vm, int* pN, const char*** pazValue, const char*** pazColName) {
    if (pN) *pN = 0;
    if (pazValue) *pazValue = nullptr;
    if (pazColName) *pazColName = nullptr;
    if (!vm || vm->magic != sqlite_vm::kMagic) return SQLITE_MISUSE;
    if (vm->state == sqlite_vm::Done || vm->state == sqlite_vm::Failed) return SQLITE_MISUSE;
    sqlite* db = vm->db;
    vm->lastBusy = false;

    if (vm->state == sqlite_vm::Ready) {
        int rc = beginRead(db);
        if (rc == SQLITE_BUSY) {
            vm->lastBusy = true;  // a later step tries again
            return SQLITE_BUSY;
        }
        auto fail = [&](int code, const std::string& message) {
            vm->state = sqlite_vm::Failed;
            vm->error = code;
            vm->errorMessage = message;
            return SQLITE_ERROR;
        };
        if (rc != SQLITE_OK) {
            std::string message = db->pager->errorMessage();
            db->pager->endRead();
            return fail(rc, message);
        }
        vm->locked = true;
        db->lockedStatements++;
        std::string err;
        rc = refreshCatalog(db, &err);
        if (rc != SQLITE_OK) {
            releaseLock(vm);
            return fail(rc, err);
        }
        if (vm->program->catalog != db->catalog) {
            // Compiled against an older schema: compile the same text again.
            Compiled compiled = compileText(db, vm->sql.c_str(), vm->sql.size(), &vm->literals);
            if (!compiled.program) {
                releaseLock(vm);
                return fail(compiled.rc != SQLITE_OK ? compiled.rc : SQLITE_SCHEMA,
                            compiled.message.empty() ? sqlite_error_string(SQLITE_SCHEMA) : compiled.message);
            }
            setProgram(vm, std::move(compiled.program));
        }
        if (vm->run) {
            vm->run->restart(vm->literals.data());
        } else {
            vm->run =
                std::make_unique<SelectRun>(vm->program, db->pager.get(), &db->caches, vm->literals.data());
        }
        vm->state = sqlite_vm::Running;
    }

    bool haveRow = false;
    int rc = vm->run->step(&haveRow);
    if (rc != SQLITE_OK) {
        releaseLock(vm);
        vm->state = sqlite_vm::Failed;
        vm->error = rc;
        vm->errorMessage = vm->run->message().empty() ? sqlite_error_string(rc) : vm->run->message();
        return SQLITE_ERROR;
    }
    size_t n = vm->program->names.size();
    if (vm->columnNames.empty() && n > 0) fillColumnNames(vm);
    if (pN) *pN = static_cast<int>(n);
    if (pazColName) *pazColName = vm->columnNames.data();
    if (!haveRow) {
        releaseLock(vm);
        vm->state = sqlite_vm::Done;
        return SQLITE_DONE;
    }
    const std::vector<Value>& row = vm->run->row();
    vm->text.resize(n);
    vm->values.assign(n, nullptr);
    for (size_t i = 0; i < n && i < row.size(); i++) {
        if (row[i].isNull()) continue;
        if (row[i].type == Value::Text) vm->text[i] = row[i].s;
        else vm->text[i] = valueText(row[i]);
        vm->values[i] = vm->text[i].c_str();
    }
    if (pazValue) *pazValue = vm->values.data();
    return SQLITE_ROW;
}

int sqlite_finalize(sqlite_vm* vm, char** pzErrMsg) {
    if (pzErrMsg) *pzErrMsg = nullptr;
    if (!vm || vm->magic != sqlite_vm::kMagic) return SQLITE_MISUSE;
    sqlite* db = vm->db;
    releaseLock(vm);
    int rc = vm->error;
    if (vm->lastBusy) rc = SQLITE_BUSY;
    else if (rc != SQLITE_OK) setMessage(pzErrMsg, vm->errorMessage);
    retireStatement(db, vm);
    db->openStatements--;
    if (db->closeRequested && db->openStatements == 0) destroyDatabase(db);
    return rc;
}

void sqlite_busy_handler(sqlite* db, int (*xBusy)(void*, const char*, int), void* pArg) {
    if (!db) return;
    db->busyHandler = xBusy;
    db->busyArg = pArg;
    db->busyTimeoutMs = 0;
}

void sqlite_busy_timeout(sqlite* db, int ms) {
    if (!db) return;
    if (ms <= 0) {
        sqlite_busy_handler(db, nullptr, nullptr);
        return;
    }
    sqlite_busy_handler(db, sleepWithinTimeout, db);
    db->busyTimeoutMs = ms;
}

void sqlite_freemem(void* p) { std::free(p); }

const char* sqlite_error_string(int rc) {
    switch (rc) {
    case SQLITE_OK: return "not an error";
    case SQLITE_ERROR: return "SQL logic error or missing database";
    case SQLITE_INTERNAL: return "internal SQLite implementation flaw";
    case SQLITE_PERM: return "access permission denied";
    case SQLITE_ABORT: return "callback requested query abort";
    case SQLITE_BUSY: return "database is locked";
    case SQLITE_LOCKED: return "database table is locked";
    case SQLITE_NOMEM: return "out of memory";
    case SQLITE_READONLY: return "attempt to write a readonly database";
    case SQLITE_INTERRUPT: return "interrupted";
    case SQLITE_IOERR: return "disk I/O error";
    case SQLITE_CORRUPT: return "database disk image is malformed";
    case SQLITE_NOTFOUND: return "table or record not found";
    case SQLITE_FULL: return "database is full";
    case SQLITE_CANTOPEN: return "unable to open database file";
    case SQLITE_PROTOCOL: return "database locking protocol failure";
    case SQLITE_EMPTY: return "table contains no data";
    case SQLITE_SCHEMA: return "database schema has changed";
    case SQLITE_TOOBIG: return "too much data for one table row";
    case SQLITE_CONSTRAINT: return "constraint failed";
    case SQLITE_MISMATCH: return "datatype mismatch";
    case SQLITE_MISUSE: return "library routine called out of sequence";
    case SQLITE_NOLFS: return "kernel lacks large file support";
    case SQLITE_AUTH: return "authorization denied";
    case SQLITE_FORMAT: return "auxiliary database format error";
    case SQLITE_RANGE: return "bind index out of range";
    default: return "unknown error";
    }
}

}  // extern "C"

void sqlite2::useReferencePlans(sqlite* db, bool on) {
    if (db) db->caches.referencePlansOnly = on;
}

uint64_t sqlite2::reorderedRuns(const sqlite* db) { return db ? db->caches.reorderedRuns : 0; }
