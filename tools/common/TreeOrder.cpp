// Sorting names in a hidden tree control, as the dialog's tree sorts its items.
#include "tools/common/TreeOrder.h"

#ifdef _WIN32
#include <windows.h>

#include <commctrl.h>
#endif

namespace treeorder {

#ifdef _WIN32

namespace {

// One hidden tree control for the whole run, made at the first sort. Its messages are sent on
// this thread, so it needs no message loop.
HWND sortingTree() {
    static HWND tree = [] {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        return CreateWindowExW(0, WC_TREEVIEWW, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    }();
    return tree;
}

}  // namespace

bool sortsLikeTheTree() { return true; }

std::vector<size_t> treeOrder(const std::vector<std::wstring>& names) {
    std::vector<size_t> order;
    const HWND tree = names.size() > 1 ? sortingTree() : nullptr;
    if (tree == nullptr) {
        for (size_t i = 0; i < names.size(); ++i) order.push_back(i);
        return order;
    }
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    for (size_t i = 0; i < names.size(); ++i) {
        TVINSERTSTRUCTW insert = {};
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = const_cast<wchar_t*>(names[i].c_str());
        insert.item.lParam = static_cast<LPARAM>(i);
        SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
    }
    SendMessageW(tree, TVM_SORTCHILDREN, FALSE, reinterpret_cast<LPARAM>(TVI_ROOT));
    auto next = [tree](HTREEITEM item, WPARAM how) {
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
    };
    for (HTREEITEM item = next(nullptr, TVGN_ROOT); item != nullptr; item = next(item, TVGN_NEXT)) {
        TVITEMW read = {};
        read.mask = TVIF_PARAM;
        read.hItem = item;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read));
        order.push_back(static_cast<size_t>(read.lParam));
    }
    // A control that lost items (out of memory) must not lose elements: the statement's order.
    if (order.size() != names.size()) {
        order.clear();
        for (size_t i = 0; i < names.size(); ++i) order.push_back(i);
    }
    return order;
}

#else

bool sortsLikeTheTree() { return false; }

std::vector<size_t> treeOrder(const std::vector<std::wstring>& names) {
    std::vector<size_t> order;
    for (size_t i = 0; i < names.size(); ++i) order.push_back(i);
    return order;
}

#endif

}  // namespace treeorder
