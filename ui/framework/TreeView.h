// TreeView: wrapper of a tree-view common control (SysTreeView32). A handle plus one message per
// method, returning what the control returns; it borrows its window.
//
// Classes in this file: TreeView.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "ui/framework/Window.h"

namespace ui {

class TreeView : public Window {
public:
    // Attributes
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
        return reinterpret_cast<HTREEITEM>(
            SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }

    // The item's data (lParam); 0 when the item cannot be read.
    LPARAM GetItemData(HTREEITEM item) const {
        TVITEMW tvi = {};
        tvi.mask = TVIF_PARAM;
        tvi.hItem = item;
        return SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tvi)) ? tvi.lParam : 0;
    }
    bool SetItemData(HTREEITEM item, LPARAM data) {
        TVITEMW tvi = {};
        tvi.mask = TVIF_PARAM;
        tvi.hItem = item;
        tvi.lParam = data;
        return SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tvi)) != 0;
    }
    bool ItemHasChildren(HTREEITEM item) const {
        TVITEMW tvi = {};
        tvi.mask = TVIF_CHILDREN;
        tvi.hItem = item;
        return SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tvi)) && tvi.cChildren != 0;
    }

    // Operations
    HTREEITEM InsertItem(const wchar_t* text, HTREEITEM parent, HTREEITEM insertAfter) {
        TVINSERTSTRUCTW tvis = {};
        tvis.hParent = parent;
        tvis.hInsertAfter = insertAfter;
        tvis.item.mask = TVIF_TEXT;
        tvis.item.pszText = const_cast<wchar_t*>(text);
        return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&tvis)));
    }
    bool DeleteAllItems() { return SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)) != 0; }
    // Orders the direct children of item by their text, in the control's own order.
    bool SortChildren(HTREEITEM item) {
        return SendMessage(TVM_SORTCHILDREN, FALSE, reinterpret_cast<LPARAM>(item)) != 0;
    }
    bool Expand(HTREEITEM item, UINT code) {
        return SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)) != 0;
    }
    bool SelectItem(HTREEITEM item) {
        return SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) != 0;
    }
    bool EnsureVisible(HTREEITEM item) {
        return SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item)) != 0;
    }
};

}  // namespace ui
