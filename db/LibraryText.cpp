// Turns the library's error texts into exception messages and releases them.
#include "db/LibraryText.h"

#include "platform/TextConvert.h"
#include "sqlite2/sqlite.h"

namespace sqliteplus {

std::string takeLibraryText(char* text) {
    if (!text) return std::string();
    // Read as UTF-8 like every text of the library, also where it quotes an ANSI file path.
    std::string message = toAnsi(fromUtf8(text));
    sqlite_freemem(text);
    return message;
}

}  // namespace sqliteplus
