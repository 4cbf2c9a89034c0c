// Fills the folder tree from the database with one query per folder, and finds items by element
// id. Reads only; everything it knows of the hierarchy is in the tree-view items.
#include "ui/FolderTreeCtrl.h"

#include <cstdio>
#include <vector>

#include "db/SqliteCursor.h"
#include "db/SqliteException.h"
#include "export/PssDbWriter.h"
#include "export/RootFolderName.h"
#include "model/FolderHierarchy.h"

CFolderTreeCtrl::FillResult CFolderTreeCtrl::Fill(ConnectionRef& conn) {
    DeleteAllItems();
    HTREEITEM root = InsertItem(kRootFolderName, TVI_ROOT, TVI_LAST);
    SetItemData(root, 0);
    bool tooManyItems = false;
    conn->clearFailure();
    const bool complete = AddChildren(0, root, conn, &tooManyItems);  // what was read stays
    Expand(root, TVE_EXPAND);
    if (complete) return FillResult::Complete;
    if (tooManyItems) return FillResult::TooManyItems;
    const int32_t code = conn->getFailure().code;
    if (classifyReadFailure(code) == WriteFailure::DatabaseBusy) return FillResult::Busy;
    // A statement that cannot run on this database (no such table) before anything was read: a
    // database without P-Study System's tables, such as the empty one a first run opens, holds
    // no collections. Anything else is a read that broke off.
    if (code == SQLITE_ERROR && !GetChildItem(root)) return FillResult::NoTables;
    return FillResult::Failed;
}

bool CFolderTreeCtrl::AddChildren(int fid, HTREEITEM parent, ConnectionRef conn, bool* tooManyItems) {
    // One open cursor per folder on the way down from fid, each paused in the middle of its rows
    // while the folders below it are read. The levels live on this explicit stack rather than on
    // the call stack, so a deeply nested folder table cannot exhaust the thread's stack.
    struct Level {
        sqliteplus::CursorRef cursor;  // the folder's rows, ordered by name
        HTREEITEM parent;              // the folder's item
    };
    std::vector<Level> levels;
    const int64_t budget = folderWalkBudget(conn);  // -1 (after a diagnostic line) when unreadable
    if (budget < 0) return false;
    int64_t itemsLeft = budget;
    try {
        auto openFolder = [&conn](int folderId) { return openChildrenByName(conn, folderId); };
        levels.push_back(Level{openFolder(fid), parent});
        while (!levels.empty()) {
            Level& level = levels.back();
            if (!level.cursor->next()) {
                SortChildren(level.parent);
                levels.pop_back();
                continue;
            }
            if (level.cursor->columnCount != 3) continue;
            int eid = level.cursor->getInt(0);
            int type = level.cursor->getInt(1);
            std::wstring name = level.cursor->getString(2);
            // A folder that contains itself, directly or further down, would be filled forever.
            if (IsOnPathToRoot(level.parent, eid)) continue;
            if (itemsLeft-- == 0) {
                std::fprintf(stderr, "CFolderTreeCtrl : more than %lld items for the folder table; stopped\n",
                             static_cast<long long>(budget));
                if (tooManyItems) *tooManyItems = true;
                return false;
            }
            HTREEITEM item = InsertItem(name.c_str(), level.parent, TVI_LAST);
            SetItemData(item, eid);
            if (type == 0) {
                HTREEITEM folderItem = item;
                // push_back may move the levels: level is not used after this line.
                levels.push_back(Level{openFolder(eid), folderItem});
            }
        }
        return true;
    } catch (const sqliteplus::QueryException& e) {
        std::fprintf(stderr, "%s : %s\n", e.what(), e.getMessage());
        conn->noteFailure(e.code, e.getMessage());
        return false;
    } catch (const sqliteplus::SqliteException& e) {
        std::fprintf(stderr, "%s : %s\n", e.what(), e.getMessage());
        conn->noteFailure(0, e.getMessage());
        return false;
    }
}

bool CFolderTreeCtrl::IsOnPathToRoot(HTREEITEM item, int eid) const {
    for (HTREEITEM h = item; h; h = GetParentItem(h)) {
        if (static_cast<int>(GetItemData(h)) == eid) return true;
    }
    return false;
}

HTREEITEM CFolderTreeCtrl::FindItemById(int eid, HTREEITEM first) {
    // Depth-first pre-order without recursion: go down to the first child, else on to the next
    // sibling, else back up until an ancestor has one; never above the level of first.
    HTREEITEM h = first;
    int depth = 0;
    while (h) {
        if (static_cast<int>(GetItemData(h)) == eid) return h;
        HTREEITEM child = GetChildItem(h);
        if (child) {
            h = child;
            ++depth;
            continue;
        }
        for (;;) {
            HTREEITEM next = GetNextSiblingItem(h);
            if (next) {
                h = next;
                break;
            }
            if (depth == 0) return nullptr;
            h = GetParentItem(h);
            --depth;
        }
    }
    return nullptr;
}

bool CFolderTreeCtrl::SelectItemById(int eid) {
    HTREEITEM item = FindItemById(eid, GetRootItem());
    if (!item) return false;
    SelectItem(item);
    EnsureVisible(item);
    return true;
}

int CFolderTreeCtrl::GetSelectedId() {
    HTREEITEM item = GetSelectedItem();
    if (!item) return -1;
    return static_cast<int>(GetItemData(item));
}
