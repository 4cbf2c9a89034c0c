// Navigation of P-Study System's folder tree: the `folder` table's rows (fid, eid) put element
// eid into folder fid; 0 is the root folder. An element path is the names from the top-level
// element down to the element, joined by "/" (the root's path is empty).
#pragma once

#include <string>
#include <vector>

#include "db/SqliteCursor.h"
#include "model/QueryHelpers.h"

int getElementType(ConnectionRef& conn, int eid);  // -1 when unreadable
// The element's own name into out (true); false, out untouched, when it has no row or the read
// failed (noted on the connection).
bool getElementName(ConnectionRef& conn, std::wstring& out, int eid);
bool getChildIds(ConnectionRef& conn, std::vector<int>& out, int fid);        // appends, database order
bool getQuestionIds(ConnectionRef& conn, std::vector<int>& out, int sid);     // appends, by rowid
int findChildByName(ConnectionRef& conn, int fid, const std::wstring& name);  // -1 when none
// True when a row names eid as data: its own information, a place in a folder, children of its
// own or questions. False when none does or a read failed (noted on the connection).
bool idNamesData(ConnectionRef& conn, int eid);
// Appends the id of every question row, in the table's order; false when the read failed.
bool getAllQuestionIds(ConnectionRef& conn, std::vector<int>& out);
// True when eid has an element_info row; false when it has none or the read failed (noted).
bool hasElementRow(ConnectionRef& conn, int eid);

// The rows of the folder tree's statement, "SELECT e.eid, type, name ... ORDER BY name": the
// elements of folder fid (columns eid, type, name), sorted by name, for the dialog's tree and the
// list. The cursor's exceptions pass on to the caller.
sqliteplus::CursorRef openChildrenByName(ConnectionRef& conn, int fid);
// The same rows for every folder at once (columns fid, eid, type, name), sorted by folder and
// then by name.
sqliteplus::CursorRef openAllChildrenByName(ConnectionRef& conn);
// Every row of the section table (column sid), one per question of a collection.
sqliteplus::CursorRef openSectionRows(ConnectionRef& conn);
int resolvePath(ConnectionRef& conn, int fid, const std::wstring& path);  // -1 when any step fails
// The element that the names name below folder fid, one lookup per name from fid down: -1 when a
// lookup finds nothing or fails (a failure is noted on the connection; failedAsTooLong tells a
// name too long for the statement). Elements may have negative ids: with onlyMinusOneEnds, every
// other id is a folder to look in, as the command line's paths take them; without it, a negative
// folder id ends the walk with -1, as resolvePath's paths do.
int resolveNames(ConnectionRef& conn, int fid, const std::vector<std::wstring>& names, bool onlyMinusOneEnds);
// True when the whole path was built; on false out holds what was built (a cycle in the folder
// table also ends the walk with false).
bool buildPath(ConnectionRef& conn, std::wstring& out, int eid);
std::wstring elementPath(ConnectionRef& conn, int eid);  // buildPath's text, whatever its result
// buildPath for a walk that goes down the tree and knows the whole path of the folder it is in:
// when folderPath is what buildPath gives (true) for folder fid, the result is buildPath's for
// eid, read with two statements instead of two per level. Where fid is not eid's parent (the
// element's first folder row names another folder) it is buildPath itself.
bool buildPathBelow(ConnectionRef& conn, std::wstring& out, int eid, int fid, const std::wstring& folderPath);

// The walk budget: how many element blocks (or tree items) a walk of the folder tree may make.
// Cycles are cut where they close (an element is never written inside itself), so every walk
// ends; what the budget bounds is size. A tree needs one block per row of the folder table, and
// a folder that several folders list is written below each of them: 200 collections that nine
// folders list are 1,800 blocks for some 220 rows. Only a folder table that lists folders inside
// each other over and over (40 folders, each listed twice in the one before, would make 2^40)
// comes near the budget: kWalkItemsPerFolderRow for every row of the folder table and for the
// root, and never less than kWalkItemsFloor: five times the blocks of that shared folder, and a
// tree that the selection dialog still fills in seconds.
constexpr int64_t kWalkItemsPerFolderRow = 8;
constexpr int64_t kWalkItemsFloor = 10000;
// The budget of the database's folder table; -1 when the rows cannot be counted (the failure is
// noted on the connection).
int64_t folderWalkBudget(ConnectionRef& conn);
