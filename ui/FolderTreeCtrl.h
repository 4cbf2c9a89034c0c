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

#include "model/QueryHelpers.h"
#include "ui/framework/TreeView.h"

class CFolderTreeCtrl : public ui::TreeView {
public:
    // Rebuilds the whole tree: the root item "ルートフォルダ" with everything below it, expanded.
    void Fill(ConnectionRef& conn);
    // Inserts the elements of folder fid below parent, and below each folder element its own
    // elements, depth first; sorts each folder's items when its rows are done. True when every
    // row of this folder and of every folder below it was read; on a database error writes one
    // line to standard error, stops at once and keeps what was inserted.
    bool AddChildren(int fid, HTREEITEM parent, ConnectionRef conn);
    // The first item, in depth-first pre-order from first through its following siblings, whose
    // data is eid; null when there is none.
    HTREEITEM FindItemById(int eid, HTREEITEM first);
    // Selects the first item carrying eid and scrolls it into view; false (and nothing changed)
    // when no item carries it.
    bool SelectItemById(int eid);
    // The data of the selected item; -1 when no item is selected.
    int GetSelectedId();

private:
    // Whether item or one of its ancestors carries eid: such an element would put a folder
    // inside itself.
    bool IsOnPathToRoot(HTREEITEM item, int eid) const;
};

class CMyFolderTreeCtrl : public CFolderTreeCtrl {};
