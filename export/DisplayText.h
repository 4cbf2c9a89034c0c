// Text that came from the database or the file system, made safe to show in a question: the user
// must read exactly the names that the command will use, so nothing in them may hide characters,
// break the line or reorder what follows.
#pragma once

#include <string>

// The control picture of a C0 control (U+2400 + code) or of DEL (U+2421); any other character as
// it is. Folder names and messages show control characters this way.
wchar_t controlPicture(wchar_t c);

// text with every character that would change how the message reads made visible: the C0
// controls (line breaks and tabs included) and DEL as their control pictures (U+2400 + code,
// U+2421), and the C1 controls, the bidirectional embeddings, overrides, isolates and marks, the
// line and paragraph separators and the invisible format characters as "<U+XXXX>". Everything
// else stands as it is.
std::wstring displaySafe(const std::wstring& text);
