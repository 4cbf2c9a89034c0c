// How pssdb-export writes its OUT file. A regular file is written beside OUT under a short
// temporary name and only then renamed over it, so a failed export leaves an earlier OUT exactly as
// it was; the replacement keeps OUT's permissions (POSIX mode and owner, Windows attributes). What
// is not a regular file — a device such as NUL, CON or /dev/null, a pipe, a socket — is written
// straight: a rename would replace the device with a file. A read-only OUT is refused, as a direct
// write would be. A symbolic link to a regular file (POSIX) has its target replaced, not the link.
#pragma once

#include <functional>
#include <string>

enum class OutputResult {
    Written,
    ReadOnly,       // OUT exists and is read-only: nothing written
    WriteFailed,    // write() returned false; nothing is left behind (the writer removes its file)
    ReplaceFailed,  // the document was complete but could not take OUT's place; OUT is as it was
};

// Writes OUT through write(path), which creates or truncates path with the whole document and
// returns whether it succeeded.
OutputResult writeOutputFile(const std::wstring& out, const std::function<bool(const std::wstring&)>& write);
