// FolderWalk: the one walk of P-Study System's folder tree. Every reader that goes down the tree
// (the dialog's tree control, the command line's list, the pss-db writer) is a visitor of it, so
// the rules that keep a walk of another program's folder table finite are written once, here:
//
//   - The walk is iterative: one level per open folder on an explicit stack, never on the call
//     stack, so a deeply nested folder table cannot exhaust the thread's stack.
//   - One cycle rule: a child that is one of the open folders (the folders from the start down
//     to the one being read, and those the start lies in) encloses itself; it is skipped, and
//     the visitor hears of it (cycle). An element that several folders list is not a cycle: it
//     is visited below each of them.
//   - One budget: the walk visits at most the given number of children (folderWalkBudget for
//     the database); the child after them ends the walk with TooManyItems, before it is visited.
//   - Failures are noted once: a query that fails notes it on the connection (a cursor's
//     exception is noted here, with its diagnostic line) and the walk ends with ReadFailed.
//
// The order of the children is the choice of child query (ChildQuery): the folder table's own
// order for the export, the tree's statement (by name, with type and name) for the tree and the
// list. The walk emits, for every child, item; for a folder that the visitor enters, its
// children follow, then leave for it; leave also closes the start folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/QueryHelpers.h"

// One child of a folder as the walk reads it.
struct FolderChild {
    int eid = 0;
    int type = -1;       // the element's type where the query reads it; -1 where it does not
    bool named = false;  // false: no name was read (NULL, or a query without names)
    std::wstring name;
};

// The children of one open folder, read one at a time.
class FolderRows {
public:
    virtual ~FolderRows() = default;
    // The next child into child; false after the last. A cursor's exception passes on.
    virtual bool next(FolderChild& child) = 0;
};

// The choice of child query: how the walk reads the children of a folder it enters.
class ChildQuery {
public:
    virtual ~ChildQuery() = default;
    // The children of folder fid; null when the read failed (noted on the connection). A
    // cursor's exception passes on.
    virtual std::unique_ptr<FolderRows> open(int fid) = 0;
};

// The folder table's own order, as the export keeps it: "SELECT eid FROM folder WHERE fid=%d"
// read whole when the folder is entered; children carry ids only.
class DatabaseOrderChildren final : public ChildQuery {
public:
    explicit DatabaseOrderChildren(ConnectionRef& conn) : conn_(conn) {}
    std::unique_ptr<FolderRows> open(int fid) override;

private:
    ConnectionRef& conn_;
};

// The tree's statement (openChildrenByName): id, type and name, sorted by name, read from a
// cursor that stays open on the folder's rows while the folders below it are read, as the
// dialog's tree reads them. Rows without those three columns are passed over.
class ByNameChildren final : public ChildQuery {
public:
    explicit ByNameChildren(ConnectionRef& conn) : conn_(conn) {}
    std::unique_ptr<FolderRows> open(int fid) override;

private:
    ConnectionRef& conn_;
};

// Children already read, handed out in order (a query that reads a folder's rows at once).
class ListedRows final : public FolderRows {
public:
    explicit ListedRows(std::vector<FolderChild> rows) : rows_(std::move(rows)) {}
    bool next(FolderChild& child) override;

private:
    std::vector<FolderChild> rows_;
    size_t next_ = 0;
};

// What the walk tells its visitor.
class FolderWalkVisitor {
public:
    enum class Step {
        Leaf,    // the child is visited; the walk goes on with its next sibling
        Folder,  // the walk enters the child: its children come next, then leave(child.eid)
        Stop     // the walk ends at once (Stopped)
    };
    virtual ~FolderWalkVisitor() = default;
    // A child of open folder fid that is not a cycle, within the budget.
    virtual Step item(const FolderChild& child, int fid) = 0;
    // Folder fid (an entered child, or the start) has no more children.
    virtual void leave(int fid) = 0;
    // Folder fid lists child, which is one of the open folders: it is not visited.
    virtual void cycle(int fid, int child) {
        (void)fid;
        (void)child;
    }
    // True when the visitor has stopped since its last call (asked before every step).
    virtual bool stopped() const { return false; }
};

enum class WalkEnd {
    Complete,
    ReadFailed,    // a query failed; the failure is noted on the connection
    TooManyItems,  // the budget was spent and another child was due
    Stopped        // the visitor stopped the walk
};

class FolderWalk {
public:
    // A walk with budget children to visit in all, however many times run is called.
    FolderWalk(ConnectionRef& conn, ChildQuery& children, int64_t budget)
        : conn_(conn), children_(children), itemsLeft_(budget) {}

    // Walks folder fid's children and everything below them. enclosing names the folders that
    // fid already lies in, which are cycles below it as the open folders are.
    WalkEnd run(int fid, FolderWalkVisitor& visitor, const std::vector<int>& enclosing = {});
    // What is left of the budget.
    int64_t itemsLeft() const { return itemsLeft_; }

private:
    ConnectionRef& conn_;
    ChildQuery& children_;
    int64_t itemsLeft_;
};
