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

std::string takeOpenFailureText(char* text, const std::string& ansiPath) {
    if (!text) return std::string();
    const std::string bytes = text;
    const size_t at = ansiPath.empty() ? std::string::npos : bytes.find(ansiPath);
    if (at == std::string::npos) return takeLibraryText(text);
    sqlite_freemem(text);
    // Converted as UTF-8, the path's ANSI bytes would turn into question marks.
    return toAnsi(fromUtf8(bytes.substr(0, at).c_str())) + ansiPath +
           toAnsi(fromUtf8(bytes.substr(at + ansiPath.size()).c_str()));
}

}  // namespace sqliteplus
