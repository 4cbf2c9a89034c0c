// The folder tree of a P-Study System database as a list, for the command line: every folder and
// collection with its id, kind, number of questions and a TARGET that names it again, in the
// order of the dialog's tree: each folder followed by what it holds, each folder's elements in the
// order of the tree's statement ("ORDER BY name", the database's order of names), then put in the
// order that the caller's naming gives (on Windows the dialog's tree control's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/QueryHelpers.h"

struct ListedElement {
    int eid = 0;
    bool folder = true;     // type 0; every other type is a collection
    int64_t questions = 0;  // a collection's own; a folder's, those of every collection listed below it
    int parent = -1;        // index of the folder's entry in the list; -1 for the root folder
    // What names this element as the tool's TARGET: its path in the caller's notation
    // (ElementNaming) when the tool's path lookup finds this very element by it,
    // otherwise its id (pathNamesIt false): for the root folder, a name holding a line break, no
    // name at all, a name that the lookup matches in another element first, or a path too long
    // for the lookup's statement.
    std::wstring target;
    bool pathNamesIt = false;
};

// How the caller writes a path and orders a folder's elements. The model knows the tree; the
// command line's notation of paths and the dialog's order of names belong to those who use them.
struct ElementNaming {
    // Appends name to path as its next step (topLevel: the first, with path empty).
    void (*appendName)(std::wstring& path, const std::wstring& name, bool topLevel) = nullptr;
    // The built path as the caller's TARGET.
    std::wstring (*asTarget)(const std::wstring& path) = nullptr;
    // The indices of a folder's names in the order they are shown; null: the statement's order.
    std::vector<size_t> (*order)(const std::vector<std::wstring>& names) = nullptr;
};

enum class ListResult {
    Complete,
    ReadFailed,      // a statement failed; the failure is noted on the connection
    TooManyElements  // the folder table lists folders inside each other beyond the walk budget
};

// Lists the root folder (id 0) and everything below it into out. Like the dialog's tree, an
// element that is its own ancestor is left out where it would repeat, and an element listed in
// several folders appears below each of them, up to the walk budget of the folder table
// (folderWalkBudget). Everything is read in one state of the database, under one read lock.
//
// The folders' elements come from one statement over the whole folder table, sorted by folder and
// then by name, which gives each folder's rows in the tree statement's order; where the folder
// table's ids are not plain integers, or that statement fails, the list is read folder by folder
// as listElementsByFolder reads it.
ListResult listElements(ConnectionRef& conn, const ElementNaming& naming, std::vector<ListedElement>& out);

// The same list read as the dialog's tree reads it: the tree's statement once for every folder.
// The reference for listElements, and slow on a large tree (each statement reads every element).
ListResult listElementsByFolder(ConnectionRef& conn, const ElementNaming& naming,
                                std::vector<ListedElement>& out);
