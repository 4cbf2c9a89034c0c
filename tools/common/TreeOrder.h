// The order of one folder's elements in the selection dialog's tree. The dialog inserts a
// folder's rows in the order of the tree's statement and then has the tree control sort them by
// their text (TVM_SORTCHILDREN), in Windows' own order of names, which is not the database's. On
// Windows the list takes its order from such a control itself, so the two always agree; elsewhere
// there is no tree control, and the statement's order stays.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace treeorder {

// True when this system sorts as a tree control does (Windows); false where the order stays.
bool sortsLikeTheTree();

// The positions of names (in the statement's order) in the order the tree control shows them.
std::vector<size_t> treeOrder(const std::vector<std::wstring>& names);

}  // namespace treeorder
