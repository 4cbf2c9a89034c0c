// The order of pssdb-export's write of OUT, the same on every platform; what each step does to the
// file system is the platform's (OutputTarget.h).
#include "export/OutputFile.h"

#include <filesystem>

#include "export/OutputTarget.h"

using namespace outputfile;

namespace {

// Where the document is written before it takes OUT's place: a new, empty file in the folder of
// path (so the rename stays on one volume), created here so that it is ours alone. The name is
// never an existing file or a link someone left there, and on POSIX only we can read the file
// until it gets OUT's mode. The name is short, so OUT's own may be as long as the system allows.
// Empty when no name could be taken (a folder we cannot write to): the write then fails as it
// would have.
std::wstring reserveTemporaryBeside(const std::wstring& path) {
    const unsigned long id = processId();
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = L".pssdb-export." + std::to_wstring(id);
        if (attempt > 0) name += L"." + std::to_wstring(attempt);
        const std::wstring candidate = (folder / (name + L".tmp")).wstring();
        switch (createExclusive(candidate)) {
        case Create::Created: return candidate;
        case Create::NameTaken: continue;
        case Create::Failed: return std::wstring();
        }
    }
    return std::wstring();
}

}  // namespace

OutputResult writeOutputFile(const std::wstring& out, const std::function<bool(const std::wstring&)>& write) {
    const OutputKind kind = inspect(out);
    if (!kind.replace) return write(out) ? OutputResult::Written : OutputResult::WriteFailed;
    if (kind.readOnly) return OutputResult::ReadOnly;

    const std::wstring temporary = reserveTemporaryBeside(kind.path);
    if (temporary.empty()) return OutputResult::WriteFailed;
    if (!write(temporary)) {
        removeTemporary(temporary);  // the writer removes what it wrote; not the empty file it never opened
        return OutputResult::WriteFailed;
    }
    if (!replaceWith(temporary, kind)) {
        removeTemporary(temporary);
        return OutputResult::ReplaceFailed;
    }
    return OutputResult::Written;
}
