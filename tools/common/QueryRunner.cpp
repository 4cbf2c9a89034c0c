// Running one statement through the engine's C API into the lines the expected files write for
// it: kept apart from the notation itself so that code which only reads or writes the notation
// does not need the engine.
#include <string>
#include <vector>

#include "sqlite2/sqlite.h"
#include "tools/common/QueryNotation.h"

namespace querynotation {

namespace {

std::string messageOf(char* message) {
    std::string text = message ? message : "";
    if (message) sqlite_freemem(message);
    return text;
}

std::string errorLine(int rc, const std::string& message) {
    std::string payload = std::to_string(rc);
    if (!message.empty()) payload += ' ' + message;
    return taggedLine('E', payload);
}

}  // namespace

std::string openLine(const sqlite* db, const char* errorMessage) {
    if (db) return "O: OK";
    return taggedLine('O', std::string("ERROR ") + (errorMessage ? errorMessage : ""));
}

std::vector<std::string> runStatement(sqlite* db, const std::string& sql) {
    std::vector<std::string> lines;
    sqlite_vm* vm = nullptr;
    char* message = nullptr;
    int rc = sqlite_compile(db, sql.c_str(), nullptr, &vm, &message);
    if (rc != SQLITE_OK) {
        lines.push_back(errorLine(rc, messageOf(message)));
        if (vm) sqlite_finalize(vm, nullptr);
        return lines;
    }
    messageOf(message);
    if (vm == nullptr) {
        lines.push_back("S: none");
        return lines;
    }
    for (;;) {
        int n = 0;
        const char** values = nullptr;
        const char** names = nullptr;
        rc = sqlite_step(vm, &n, &values, &names);
        if (rc != SQLITE_ROW) break;
        std::vector<Value> row;
        for (int i = 0; i < n; i++) row.push_back(values && values[i] ? Value(values[i]) : std::nullopt);
        lines.push_back(rowLine(row));
    }
    message = nullptr;
    rc = sqlite_finalize(vm, &message);
    std::string text = messageOf(message);
    if (rc != SQLITE_OK) lines.push_back(errorLine(rc, text));
    return lines;
}

}  // namespace querynotation
