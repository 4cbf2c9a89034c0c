// Database: opens and closes the one SQLite 2 database of the application and hands out
// connections on it. The file path reaches the library in the ANSI code page, because the library
// opens files with the narrow-character file functions.
#include "db/Database.h"

#include <string>

#include "db/LibraryText.h"
#include "db/SqliteException.h"
#include "platform/TextConvert.h"

namespace sqliteplus {

void Database::open(const wchar_t* path, int mode) {
    // The path goes to the library as it is, also when empty: the library decides what it means.
    std::string ansiPath = toAnsi(path ? path : L"");
    char* errorText = nullptr;
    handle = sqlite_open(ansiPath.c_str(), mode, &errorText);
    if (handle) {
        if (errorText) sqlite_freemem(errorText);  // not expected on success; never leak it
        return;
    }
    if (errorText) throw ConnectionException(takeOpenFailureText(errorText, ansiPath).c_str());
    throw ConnectionException(("Can't open " + ansiPath).c_str());
}

void Database::close() {
    if (handle) {
        sqlite_close(handle);
        handle = nullptr;
    }
}

ConnectionRef Database::createConnection() { return ConnectionRef(new Connection(this)); }

}  // namespace sqliteplus
