// Fills the folder tree from the database with one query per folder (a visitor of the model's
// FolderWalk), and finds items by element id. Reads only; everything it knows of the hierarchy
// is in the tree-view items.
#include "ui/FolderTreeCtrl.h"

#include <cstdio>
#include <vector>

#include "export/PssDbWriter.h"
#include "export/RootFolderName.h"
#include "model/FolderHierarchy.h"
#include "model/FolderWalk.h"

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

namespace {

// Inserts what the walk visits: one item per element below its folder's item, each folder's
// items sorted when its rows are done. The folders' items stand on a stack beside the walk's
// open folders.
class TreeFiller final : public FolderWalkVisitor {
public:
    TreeFiller(CFolderTreeCtrl& t, HTREEITEM parent) : tree(t), items{parent} {}

    Step item(const FolderChild& child, int) override {
        HTREEITEM item = tree.InsertItem(child.name.c_str(), items.back(), TVI_LAST);
        tree.SetItemData(item, child.eid);
        if (child.type != 0) return Step::Leaf;
        items.push_back(item);
        return Step::Folder;
    }

    void leave(int) override {
        tree.SortChildren(items.back());
        items.pop_back();
    }

private:
    CFolderTreeCtrl& tree;
    std::vector<HTREEITEM> items;
};

}  // namespace

bool CFolderTreeCtrl::AddChildren(int fid, HTREEITEM parent, ConnectionRef conn, bool* tooManyItems) {
    // The walk reads each folder from a cursor paused in the middle of its rows while the folders
    // below it are read (ByNameChildren), on its own stack rather than on the call stack.
    const int64_t budget = folderWalkBudget(conn);  // -1 (after a diagnostic line) when unreadable
    if (budget < 0) return false;
    ByNameChildren children(conn);
    TreeFiller filler(*this, parent);
    switch (FolderWalk(conn, children, budget).run(fid, filler, EnclosingIds(parent))) {
    case WalkEnd::Complete: return true;
    case WalkEnd::TooManyItems:
        std::fprintf(stderr, "CFolderTreeCtrl : more than %lld items for the folder table; stopped\n",
                     static_cast<long long>(budget));
        if (tooManyItems) *tooManyItems = true;
        return false;
    case WalkEnd::ReadFailed:
    case WalkEnd::Stopped: break;
    }
    return false;
}

std::vector<int> CFolderTreeCtrl::EnclosingIds(HTREEITEM item) const {
    std::vector<int> ids;
    for (HTREEITEM h = item; h; h = GetParentItem(h)) ids.push_back(static_cast<int>(GetItemData(h)));
    return ids;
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
