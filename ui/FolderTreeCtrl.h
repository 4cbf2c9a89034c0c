// CFolderTreeCtrl: the whole element hierarchy of the P-Study System database in a tree-view
// control, under one root item that stands for the root folder. Every item carries the eid of
// its element as its data (the root item 0), so an element can be selected and read back by id.
// The items themselves are the only copy of the hierarchy; the control keeps no reference to the
// database.
//
// CMyFolderTreeCtrl: the kind that the selection dialog embeds.
//
// Classes in this file: CFolderTreeCtrl, CMyFolderTreeCtrl.
#pragma once

#include <vector>

#include "model/QueryHelpers.h"
#include "ui/framework/TreeView.h"

class CFolderTreeCtrl : public ui::TreeView {
public:
    enum class FillResult {
        Complete,      // every element is in the tree
        Busy,          // P-Study System holds its write lock: the tree is not what the database holds
        NoTables,      // nothing could be read: the database lacks the tables (as the empty one does)
        Failed,        // reading failed part-way (a damaged file, ...): the tree lacks the rest
        TooManyItems,  // folders listed inside each other so often that the tree would not end
    };

    // Rebuilds the whole tree: the root item (kRootFolderName) with everything below it, expanded.
    // Whatever could be inserted stays in the tree, also when the filling ended early. The
    // connection's failure note is cleared first and holds the failure that ended the filling.
    FillResult Fill(ConnectionRef& conn);
    // Inserts the elements of folder fid below parent, and below each folder element its own
    // elements, depth first; sorts each folder's items when its rows are done. True when every
    // row of this folder and of every folder below it was read. On a database error writes one
    // line to standard error, notes the failure on the connection, stops at once and keeps what
    // was inserted. Stops the same way before
    // it would insert more items than folderWalkBudget allows (an element listed in several
    // folders gets an item in each, so folders listed inside each other multiply), and then sets
    // *tooManyItems when it is given.
    bool AddChildren(int fid, HTREEITEM parent, ConnectionRef conn, bool* tooManyItems = nullptr);
    // The first item, in depth-first pre-order from first through its following siblings, whose
    // data is eid; null when there is none.
    HTREEITEM FindItemById(int eid, HTREEITEM first);
    // Selects the first item carrying eid and scrolls it into view; false (and nothing changed)
    // when no item carries it.
    bool SelectItemById(int eid);
    // The data of the selected item; -1 when no item is selected.
    int GetSelectedId();

private:
    // The eids that item and its ancestors carry: an element among them would put a folder inside
    // itself.
    std::vector<int> EnclosingIds(HTREEITEM item) const;
};

class CMyFolderTreeCtrl : public CFolderTreeCtrl {};
