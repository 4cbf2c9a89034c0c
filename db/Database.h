// Database: the one open SQLite 2 database of the application, and Connection: the object through
// which queries are compiled. Connections and cursors are shared through counted handles
// (ConnectionRef, CursorRef); the Database outlives them all and is never shared that way.
#pragma once

#include <cstdint>
#include <string>

#include "db/CountedRef.h"
#include "sqlite2/sqlite.h"

namespace sqliteplus {

class Database;
class SqliteCursor;
class Connection;

using CursorRef = CountedRef<SqliteCursor>;
using ConnectionRef = CountedRef<Connection>;

// A statement that failed where its caller could only hand back a value (-1, false, the empty
// text), which a missing row gives as well.
struct QueryFailure {
    bool failed = false;  // false: no failure noted
    int32_t code = 0;     // SQLite result code; 0 when the layer or the run time found the fault
    std::string message;  // in the system ANSI code page, like exception messages
};

// Its operations are virtual but its destructor is not; that is safe because the class is final
// and only the last ConnectionRef deletes it, always as the Connection it is.
class Connection final {
public:
    explicit Connection(Database* db) : database(db) {}

    virtual std::wstring getSql();
    virtual void setSql(const wchar_t* text);
    // sql in UTF-8, as the engine reads it; valid until the next call. Converted into one buffer
    // that serves every statement of the connection.
    const std::string& getSqlUtf8();
    // A buffer of the connection's own in which a caller may format the next statement, and the
    // exchange that makes such a text sql: text then holds the previous sql's memory (its
    // content is unspecified). Neither copies, so a connection that runs statement after
    // statement takes no new memory for their texts.
    std::wstring& formatBuffer() { return nextSql; }
    void takeSql(std::wstring& text) { sql.swap(text); }
    // Compiles sql into a new cursor; throws QueryException when compiling fails.
    virtual CursorRef createCursor();
    // setSql(text), then createCursor(); the text stays in sql afterwards, also on failure.
    virtual CursorRef createCursor(const wchar_t* text);

    Database* getDatabase() const { return database; }

    // The first failure noted since the last clearFailure(). Callers that turn a failed
    // statement into a value note it here, so that a caller which must not mistake a failed
    // read for an absent row (the export) can tell the two apart afterwards.
    void noteFailure(int32_t code, const char* message) noexcept;
    const QueryFailure& getFailure() const { return failure; }
    void clearFailure() { failure = QueryFailure(); }

protected:
    // Destroyed only by the last ConnectionRef (CountedRef deletes it as a Connection).
    ~Connection() = default;
    template <typename>
    friend class CountedRef;

private:
    Database* database;    // not owned; outlives the connection
    std::wstring sql;      // SQL text of the next cursor
    std::wstring nextSql;  // see formatBuffer()
    std::string sqlUtf8;   // its UTF-8 form, made by getSqlUtf8()
    QueryFailure failure;  // first failure since the last clearFailure()
};

class Database {
public:
    Database() = default;
    ~Database() { close(); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens path (converted to the ANSI code page) with sqlite_open; throws ConnectionException on
    // failure and stays closed. Only called on a closed Database.
    void open(const wchar_t* path, int mode);
    void close();
    bool isOpen() const { return handle != nullptr; }

    // A new Connection on this database, in a handle whose count is 1.
    ConnectionRef createConnection();

    sqlite* getHandle() const { return handle; }

private:
    sqlite* handle = nullptr;  // null while closed
};

}  // namespace sqliteplus
