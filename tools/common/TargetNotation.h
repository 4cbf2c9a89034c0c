// How the command line names an element of the folder tree: by its id, or by its path.
//
//   id     an optional "-" and decimal digits: the element with that id (0 is the root folder)
//   path   names from the top folder down, separated by "/", as in 語学/英語/英単語 基本
//
// Inside a path a backslash makes the character after it part of the name: "\/" is a "/" that
// belongs to a name, "\\" a backslash. A path that would read as an id (a top-level name of
// digits) is written with a backslash in front. Every path that the list of elements prints is in
// this form, so it names its element again.
#pragma once

#include <string>
#include <vector>

#include "model/ElementList.h"

namespace targetnotation {

// Digits beyond the 32-bit range are refused rather than wrapped, so that a mistyped id never
// names some other element.
enum class IdParse { Id, NotANumber, OutOfRange };
IdParse parseElementId(const std::wstring& text, int& out);

// The names of a path, in order. A path without backslashes splits exactly as the model's own
// path lookup splits it; a backslash at the very end stands for itself.
std::vector<std::wstring> splitPath(const std::wstring& path);

// The path of the names in this notation (the inverse of splitPath).
std::wstring joinPath(const std::vector<std::wstring>& names);

// Builds a path one name at a time, as a walk goes down the tree: name appended to path (after a
// "/" unless path is the top level's, empty and at its start) with its "/" and "\" escaped.
void appendName(std::wstring& path, const std::wstring& name, bool topLevel);
// The built path as a TARGET: a path that would read as an id gets its backslash in front.
std::wstring asTarget(const std::wstring& path);

// The list of elements (listElements) in this notation, each folder in the dialog's tree order
// where the tool has it (tools/common/TreeOrder.h).
ElementNaming listNaming();

}  // namespace targetnotation
