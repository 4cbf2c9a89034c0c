// The folder tree of a P-Study System database as a list, for the command line: every folder and
// collection with its id, kind, number of questions and path, in the order of the dialog's tree
// (each folder's elements by name, each folder followed by what it holds).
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
    std::wstring path;      // in the command line's notation (tools/common/TargetNotation.h)
};

enum class ListResult {
    Complete,
    ReadFailed,      // a statement failed; the failure is noted on the connection
    TooManyElements  // the folder table lists folders inside each other without end
};

// Lists the root folder (id 0, empty path) and everything below it into out. Like the dialog's
// tree, an element that is its own ancestor is left out where it would repeat, and a folder listed
// in several folders appears below each of them, up to the walk budget of the folder table.
ListResult listElements(ConnectionRef& conn, std::vector<ListedElement>& out);
