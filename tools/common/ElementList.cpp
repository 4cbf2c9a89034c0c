// Walks the folder tree with one query per folder, as the dialog's tree fills itself, and counts
// the questions of each collection.
#include "tools/common/ElementList.h"

#include <cstdio>
#include <new>

#include "db/SqliteCursor.h"
#include "db/SqliteException.h"
#include "model/FolderHierarchy.h"
#include "platform/WideFormat.h"
#include "tools/common/TargetNotation.h"

namespace {

const wchar_t kFolderQuery[] =
    L"SELECT e.eid, type, name FROM element_info as e, folder as f WHERE e.eid = f.eid AND f.fid = %d "
    L"ORDER BY name";

}  // namespace

ListResult listElements(ConnectionRef& conn, std::vector<ListedElement>& out) {
    out.clear();
    const int64_t budget = folderWalkBudget(conn);  // -1 (noted on conn) when unreadable
    if (budget < 0) return ListResult::ReadFailed;

    // One open cursor per folder on the way down, each paused in the middle of its rows while the
    // folders below it are read; names holds the path of the folder whose rows are being read.
    struct Level {
        sqliteplus::CursorRef cursor;
        int entry;  // the folder's index in out
    };
    std::vector<Level> levels;
    std::vector<std::wstring> names;
    std::vector<int> questionIds;
    try {
        auto openFolder = [&conn](int fid) {
            return conn->createCursor(platform::formatWide(kFolderQuery, fid).c_str());
        };
        out.push_back(ListedElement());  // the root folder
        levels.push_back(Level{openFolder(0), 0});
        while (!levels.empty()) {
            Level& level = levels.back();
            if (!level.cursor->next()) {
                levels.pop_back();
                if (!names.empty()) names.pop_back();  // the root folder has no name
                continue;
            }
            if (level.cursor->columnCount != 3) continue;
            ListedElement element;
            element.eid = level.cursor->getInt(0);
            element.folder = level.cursor->getInt(1) == 0;
            element.parent = level.entry;
            // A folder that holds itself, directly or further down, would be listed forever.
            bool repeats = false;
            for (int p = level.entry; p >= 0 && !repeats; p = out[static_cast<size_t>(p)].parent)
                repeats = out[static_cast<size_t>(p)].eid == element.eid;
            if (repeats) continue;
            if (static_cast<int64_t>(out.size()) > budget) return ListResult::TooManyElements;
            names.push_back(level.cursor->getString(2));
            element.path = targetnotation::joinPath(names);
            if (element.folder) {
                out.push_back(element);
                // push_back may move the levels: level is not used after this line.
                levels.push_back(Level{openFolder(element.eid), static_cast<int>(out.size() - 1)});
                continue;
            }
            names.pop_back();
            questionIds.clear();
            if (!getQuestionIds(conn, questionIds, element.eid)) return ListResult::ReadFailed;
            element.questions = static_cast<int64_t>(questionIds.size());
            out.push_back(element);
        }
    } catch (const sqliteplus::QueryException& e) {
        std::fprintf(stderr, "%s : %s\n", e.what(), e.getMessage());
        conn->noteFailure(e.code, e.getMessage());
        return ListResult::ReadFailed;
    } catch (const sqliteplus::SqliteException& e) {
        std::fprintf(stderr, "%s : %s\n", e.what(), e.getMessage());
        conn->noteFailure(0, e.getMessage());
        return ListResult::ReadFailed;
    }

    // Every entry comes after its folder's: from the end, each total is whole before it is added on.
    for (size_t i = out.size(); i-- > 1;)
        out[static_cast<size_t>(out[i].parent)].questions += out[i].questions;
    return ListResult::Complete;
}
