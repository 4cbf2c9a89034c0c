// Navigation of P-Study System's folder tree: the `folder` table's rows (fid, eid) put element
// eid into folder fid; 0 is the root folder. An element path is the names from the top-level
// element down to the element, joined by "/" (the root's path is empty).
#pragma once

#include <string>
#include <vector>

#include "model/QueryHelpers.h"

int getElementType(ConnectionRef& conn, int eid);                             // -1 when unreadable
bool getChildIds(ConnectionRef& conn, std::vector<int>& out, int fid);        // appends, database order
bool getQuestionIds(ConnectionRef& conn, std::vector<int>& out, int sid);     // appends, by rowid
int findChildByName(ConnectionRef& conn, int fid, const std::wstring& name);  // -1 when none
int resolvePath(ConnectionRef& conn, int fid, const std::wstring& path);      // -1 when any step fails
// True when the whole path was built; on false out holds what was built (a cycle in the folder
// table also ends the walk with false).
bool buildPath(ConnectionRef& conn, std::wstring& out, int eid);
std::wstring elementPath(ConnectionRef& conn, int eid);  // buildPath's text, whatever its result
// buildPath for a walk that goes down the tree and knows the whole path of the folder it is in:
// when folderPath is what buildPath gives (true) for folder fid, the result is buildPath's for
// eid, read with two statements instead of two per level. Where fid is not eid's parent (the
// element's first folder row names another folder) it is buildPath itself.
bool buildPathBelow(ConnectionRef& conn, std::wstring& out, int eid, int fid, const std::wstring& folderPath);

// Element blocks (or tree items) per row of the folder table that a walk of the tree may make.
// A tree needs one per row; only a folder table that lists folders inside each other over and
// over (40 folders, each listed twice in the one before, would make 2^40) comes near the limit.
constexpr int64_t kWalkItemsPerFolderRow = 8;
// The most blocks a walk of the folder tree may make: kWalkItemsPerFolderRow for every row of the
// folder table and for the root. -1 when the rows cannot be counted (the failure is noted on
// the connection).
int64_t folderWalkBudget(ConnectionRef& conn);
