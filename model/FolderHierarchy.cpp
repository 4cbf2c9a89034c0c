// Navigation of P-Study System's folder tree: kinds and children of elements, questions of a
// section, and the conversions between an element and its path. Reads only; every failure of a
// query shows as -1, false or a partial path.
#include "model/FolderHierarchy.h"

#include <unordered_set>

#include "platform/WideFormat.h"

namespace {

const wchar_t* const kTypeOf = L"SELECT type FROM element_info WHERE eid=%d";
const wchar_t* const kNameOf = L"SELECT name FROM element_info WHERE eid = %d";
const wchar_t* const kParentOf = L"SELECT fid FROM folder WHERE eid = %d";
const wchar_t* const kChildByName =
    L"SELECT eid FROM element_info WHERE name = '%s' AND eid in (SELECT eid FROM folder WHERE fid = %d)";
const wchar_t* const kChildrenOf = L"SELECT eid FROM folder WHERE fid=%d";
const wchar_t* const kQuestionsOf = L"SELECT qid FROM section WHERE sid = %d ORDER BY rowid";
const wchar_t* const kFolderRows = L"SELECT fid FROM folder";
const wchar_t* const kAllQuestions = L"SELECT qid FROM question";
const wchar_t* const kElementRow = L"SELECT eid FROM element_info WHERE eid=";
const wchar_t kChildrenByName[] =
    L"SELECT e.eid, type, name FROM element_info as e, folder as f WHERE e.eid = f.eid AND f.fid = %d "
    L"ORDER BY name";
const wchar_t kAllChildrenByName[] =
    L"SELECT f.fid, e.eid, type, name FROM element_info as e, folder as f WHERE e.eid = f.eid "
    L"ORDER BY f.fid, name";
const wchar_t kSectionRows[] = L"SELECT sid FROM section";

// Rows that name an element as data (idNamesData).
const wchar_t* const kRowsNamingAnId[] = {
    L"SELECT eid FROM element_info WHERE eid = %d",
    L"SELECT eid FROM folder WHERE eid = %d",
    L"SELECT fid FROM folder WHERE fid = %d",
    L"SELECT sid FROM section WHERE sid = %d",
};

}  // namespace

int getElementType(ConnectionRef& conn, int eid) {
    try {
        return getSqlInt(conn, kTypeOf, eid);
    } catch (...) {
        return -1;
    }
}

bool getElementName(ConnectionRef& conn, std::wstring& out, int eid) {
    return getSqlString(conn, out, kNameOf, eid);
}

bool getChildIds(ConnectionRef& conn, std::vector<int>& out, int fid) {
    // No ORDER BY: the export keeps the database's order.
    return getSqlIntList(conn, out, kChildrenOf, fid);
}

bool getQuestionIds(ConnectionRef& conn, std::vector<int>& out, int sid) {
    return getSqlIntList(conn, out, kQuestionsOf, sid);
}

int findChildByName(ConnectionRef& conn, int fid, const std::wstring& name) {
    // The name is data: quoted so that no name can change what the statement does.
    std::wstring quoted = escapeSqlText(name);
    try {
        return getSqlInt(conn, kChildByName, quoted.c_str(), fid);
    } catch (...) {
        return -1;
    }
}

bool idNamesData(ConnectionRef& conn, int eid) {
    for (const wchar_t* format : kRowsNamingAnId) {
        int64_t rows = 0;
        if (!countRows(conn, rows, platform::formatWide(format, eid).c_str())) return false;
        if (rows > 0) return true;
    }
    return false;
}

bool getAllQuestionIds(ConnectionRef& conn, std::vector<int>& out) {
    return selectIntList(conn, out, kAllQuestions);
}

bool hasElementRow(ConnectionRef& conn, int eid) {
    int64_t n = 0;
    return countRows(conn, n, (kElementRow + std::to_wstring(eid)).c_str()) && n > 0;
}

sqliteplus::CursorRef openChildrenByName(ConnectionRef& conn, int fid) {
    return conn->createCursor(platform::formatWide(kChildrenByName, fid).c_str());
}

sqliteplus::CursorRef openAllChildrenByName(ConnectionRef& conn) {
    return conn->createCursor(kAllChildrenByName);
}

sqliteplus::CursorRef openSectionRows(ConnectionRef& conn) { return conn->createCursor(kSectionRows); }

int resolveNames(ConnectionRef& conn, int fid, const std::vector<std::wstring>& names,
                 bool onlyMinusOneEnds) {
    // A failed lookup gives -1 and nothing below it is queried.
    for (const std::wstring& name : names) {
        if (onlyMinusOneEnds ? fid == -1 : fid < 0) return -1;
        fid = findChildByName(conn, fid, name);
    }
    return fid;
}

int resolvePath(ConnectionRef& conn, int fid, const std::wstring& path) {
    // The components between the slashes; the empty path is one empty name.
    std::vector<std::wstring> names;
    std::wstring::size_type start = 0;
    for (;;) {
        std::wstring::size_type slash = path.find(L'/', start);
        if (slash == std::wstring::npos) break;
        names.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    names.push_back(path.substr(start));
    return resolveNames(conn, fid, names, false);
}

bool buildPath(ConnectionRef& conn, std::wstring& out, int eid) {
    if (eid == 0) {
        out.clear();
        return true;
    }
    if (!getSqlString(conn, out, kNameOf, eid)) return false;
    // The folder table comes from another program: an element may turn out to be its own
    // ancestor. The walk stops at the first element met twice, so each name appears once.
    std::unordered_set<int> passed{eid};
    int parent = findSqlInt(conn, kParentOf, eid);
    for (;;) {
        if (parent == -1) return false;
        if (parent == 0) return true;
        if (!passed.insert(parent).second) return false;
        std::wstring name;
        if (!getSqlString(conn, name, kNameOf, parent)) return false;
        out.insert(0, 1, L'/');
        out.insert(0, name);
        parent = findSqlInt(conn, kParentOf, parent);
    }
}

bool buildPathBelow(ConnectionRef& conn, std::wstring& out, int eid, int fid,
                    const std::wstring& folderPath) {
    if (eid == 0 || eid == fid || fid == -1) return buildPath(conn, out, eid);
    // buildPath of eid reads its name, then walks up from its parent. When that parent is fid,
    // the walk from there is fid's own, which ended at the root: eid is not on it (else fid's
    // walk would have met fid twice), so no name repeats and the names are folderPath's.
    std::wstring name;
    if (!getSqlString(conn, name, kNameOf, eid)) return false;
    const int parent = findSqlInt(conn, kParentOf, eid);
    if (parent != fid) return buildPath(conn, out, eid);
    out = folderPath;
    if (fid != 0) out += L'/';
    out += name;
    return true;
}

std::wstring elementPath(ConnectionRef& conn, int eid) {
    std::wstring path;
    buildPath(conn, path, eid);
    return path;
}

int64_t folderWalkBudget(ConnectionRef& conn) {
    int64_t rows = 0;
    if (!countRows(conn, rows, kFolderRows)) return -1;
    const int64_t perRow = kWalkItemsPerFolderRow * (rows + 1);
    return perRow > kWalkItemsFloor ? perRow : kWalkItemsFloor;
}
