// The platform side of writeOutputFile (OutputFile.h): what stands at OUT, a new file of our own
// beside it, and the rename that puts the finished document in OUT's place, keeping what OUT had.
// OutputFile_posix.cpp and OutputFile_win.cpp each give these functions; OutputFile.cpp keeps the
// order of the steps, which is the same on both. Nothing else uses this header.
#pragma once

#include <memory>
#include <string>

namespace outputfile {

// What is at OUT now.
struct OutputKind {
    bool replace = true;  // absent or a regular file: write beside, then rename
    bool readOnly = false;
    std::wstring path;  // the name to replace: OUT, or the file a link at OUT leads to
    // What the replacement keeps of an existing OUT (POSIX: its mode and owner; Windows: its
    // attributes); null when there was none. Only the platform's own file knows what is inside.
    struct Kept;
    std::shared_ptr<const Kept> kept;
};

// Looks at OUT without changing it.
OutputKind inspect(const std::wstring& out);

// Creates path as a new, empty file that is ours alone (on POSIX readable only by us): never an
// existing file or a link someone left there.
enum class Create { Created, NameTaken, Failed };
Create createExclusive(const std::wstring& path);

// The number that tells this process's temporary names from another's.
unsigned long processId();

// Gives temporary what the replacement keeps of OUT, then renames it over kind.path.
bool replaceWith(const std::wstring& temporary, const OutputKind& kind);

// Removes the temporary file, read-only or not.
void removeTemporary(const std::wstring& temporary);

}  // namespace outputfile
