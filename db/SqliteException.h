// The exception family of the database access layer. Each is thrown by value and caught by
// reference, normally as SqliteException. what() names the class, never the message: whoever
// reports one writes "%s : %s\n" with what() first and message second.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace sqliteplus {

class SqliteException : public std::exception {
public:
    explicit SqliteException(const char* text) : message(text ? text : "") {}
    ~SqliteException() override = default;
    const char* what() const noexcept override { return "SqliteException"; }
    const char* getMessage() const noexcept { return message.c_str(); }

    std::string message;  // the error text, in the system ANSI code page
};

class QueryException : public SqliteException {
public:
    QueryException(const char* text, int32_t resultCode) : SqliteException(text), code(resultCode) {}
    const char* what() const noexcept override { return "QueryException"; }

    int32_t code;  // SQLite result code of the failed call; 0 when the layer itself found the fault
};

class ConnectionException : public SqliteException {
public:
    explicit ConnectionException(const char* text) : SqliteException(text) {}
    const char* what() const noexcept override { return "ConnectionException"; }
};

class OutOfBoundsException : public SqliteException {
public:
    explicit OutOfBoundsException(const char* text) : SqliteException(text) {}
    const char* what() const noexcept override { return "OutOfBoundsException"; }
};

}  // namespace sqliteplus
