// Walks the folder tree in the dialog's order and counts the questions of each collection.
//
// The walk needs, for every folder it enters, the rows that the tree's statement gives for it.
// Sent once per folder, that statement reads every element of the database each time, so a large
// tree costs the square of its size. One statement over the whole folder table, sorted by folder
// and then by name, gives the same rows for every folder in the same order: both statements loop
// over element_info on the outside, in the same order, and the sort is stable on a total order of
// its keys, so the rows of one folder keep among themselves the order that the folder's own
// statement gives them. Only the folder's id is compared differently: "f.fid = %d" also matches
// an id stored as other text of the same number ("5.0"), while the list groups the rows by the
// id's text. Where any folder id is not the plain text of an integer, the list is read folder by
// folder instead. The same holds for the section table, whose rows give the collections' numbers
// of questions.
#include "model/ElementList.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "db/SqliteCursor.h"
#include "db/SqliteException.h"
#include "model/FolderHierarchy.h"
#include "model/FolderWalk.h"
#include "platform/Diagnostics.h"

namespace {

// The integer whose plain text ("%d") text is, in value; false for any other text or NULL.
bool plainInteger(const char* text, int& value, sqliteplus::SqliteCursor& cursor, int column) {
    if (text == nullptr) return false;
    value = cursor.getInt(column);
    return std::to_string(value) == text;
}

// The rows of the tree's statement for a folder: its elements.
using Rows = std::vector<FolderChild>;

FolderChild readRow(sqliteplus::SqliteCursor& cursor, int first) {
    FolderChild row;
    row.eid = cursor.getInt(first);
    row.type = cursor.getInt(first + 1);
    row.named = cursor.values != nullptr && cursor.values[first + 2] != nullptr;
    row.name = cursor.getString(first + 2);
    return row;
}

// Where the walk gets a folder's rows from.
class RowSource {
public:
    virtual ~RowSource() = default;
    // The rows of folder fid into rows; false when a statement failed (noted on the connection).
    virtual bool rowsOf(int fid, Rows& rows) = 0;
    // The number of questions of section sid: the rows of "SELECT qid FROM section WHERE sid = %d".
    virtual bool questionsOf(int sid, int64_t& count) = 0;
};

// The tree's statement for every folder, as the dialog sends it.
class StatementPerFolder final : public RowSource {
public:
    explicit StatementPerFolder(ConnectionRef& c) : conn(c), byName(c) {}
    bool rowsOf(int fid, Rows& rows) override {
        rows.clear();
        std::unique_ptr<FolderRows> folder = byName.open(fid);
        FolderChild row;
        while (folder->next(row)) rows.push_back(std::move(row));
        return true;
    }
    bool questionsOf(int sid, int64_t& count) override {
        questionIds.clear();
        if (!getQuestionIds(conn, questionIds, sid)) return false;
        count = static_cast<int64_t>(questionIds.size());
        return true;
    }

private:
    ConnectionRef& conn;
    ByNameChildren byName;
    std::vector<int> questionIds;
};

// Every folder's rows read at once (see the top of the file).
class WholeFolderTable final : public RowSource {
public:
    // False when a folder or section id is not the plain text of an integer: the rows cannot be
    // grouped as the statements for one id select them.
    bool load(ConnectionRef& conn) {
        int id = 0;
        sqliteplus::CursorRef cursor = openAllChildrenByName(conn);
        while (cursor->next()) {
            if (cursor->columnCount != 4) continue;
            const char* fid = cursor->values ? cursor->values[0] : nullptr;
            if (fid == nullptr) continue;  // a NULL folder id equals no folder's id
            if (!plainInteger(fid, id, *cursor, 0)) return false;
            folders[id].push_back(readRow(*cursor, 1));
        }
        cursor = openSectionRows(conn);
        while (cursor->next()) {
            const char* sid = cursor->columnCount == 1 && cursor->values ? cursor->values[0] : nullptr;
            if (sid == nullptr) continue;
            if (!plainInteger(sid, id, *cursor, 0)) return false;
            ++questions[id];
        }
        return true;
    }
    bool questionsOf(int sid, int64_t& count) override {
        auto found = questions.find(sid);
        count = found == questions.end() ? 0 : found->second;
        return true;
    }
    bool rowsOf(int fid, Rows& rows) override {
        auto found = folders.find(fid);
        if (found == folders.end()) {
            rows.clear();
        } else {
            rows = found->second;
        }
        return true;
    }

private:
    std::unordered_map<int, Rows> folders;
    std::unordered_map<int, int64_t> questions;
};

// A folder's rows in the order the caller shows them.
void sortLikeTheTree(Rows& rows, const ElementNaming& naming) {
    if (!naming.order || rows.size() < 2) return;
    std::vector<std::wstring> names;
    for (const FolderChild& row : rows) names.push_back(row.name);
    Rows sorted;
    for (size_t at : naming.order(names)) sorted.push_back(std::move(rows[at]));
    rows.swap(sorted);
}

// The walk's child query: a folder's rows from the source, in the tree's order.
class TreeOrderRows final : public ChildQuery {
public:
    TreeOrderRows(RowSource& s, const ElementNaming& n) : source(s), naming(n) {}
    std::unique_ptr<FolderRows> open(int fid) override {
        Rows rows;
        if (!source.rowsOf(fid, rows)) return nullptr;
        sortLikeTheTree(rows, naming);
        return std::make_unique<ListedRows>(std::move(rows));
    }

private:
    RowSource& source;
    const ElementNaming& naming;
};

bool breaksTheLine(const std::wstring& name) { return name.find_first_of(L"\r\n") != std::wstring::npos; }

// Lists what the walk visits into out.
class Lister final : public FolderWalkVisitor {
public:
    Lister(ConnectionRef& c, RowSource& s, const ElementNaming& n, std::vector<ListedElement>& o)
        : conn(c), source(s), naming(n), out(o) {
        ListedElement root;
        root.target = L"0";
        out.push_back(root);
        levels.push_back(Level{0, 0, 0});
    }

    Step item(const FolderChild& row, int) override {
        const Level& level = levels.back();
        ListedElement element;
        element.eid = row.eid;
        element.folder = row.type == 0;
        element.parent = level.entry;
        path.resize(level.pathLength);
        naming.appendName(path, row.name, levels.size() == 1);
        int resolvesTo = -1;
        if (level.resolvesTo != -1 && row.named && !breaksTheLine(row.name)) {
            resolvesTo = findChildByName(conn, level.resolvesTo, row.name);
            if (resolvesTo == -1 && conn->getFailure().failed) {
                if (!failedAsTooLong(conn)) return Step::Stop;
                conn->clearFailure();  // a name too long to look up: this path names nothing
            }
        }
        element.pathNamesIt = resolvesTo == row.eid && resolvesTo != -1;
        element.target = element.pathNamesIt ? naming.asTarget(path) : std::to_wstring(row.eid);

        if (element.folder) {
            out.push_back(std::move(element));
            levels.push_back(Level{static_cast<int>(out.size() - 1), path.size(), resolvesTo});
            return Step::Folder;
        }
        auto counted = questionCounts.find(element.eid);
        if (counted == questionCounts.end()) {
            int64_t count = 0;
            if (!source.questionsOf(element.eid, count)) return Step::Stop;
            counted = questionCounts.emplace(element.eid, count).first;
        }
        element.questions = counted->second;
        out.push_back(std::move(element));
        return Step::Leaf;
    }

    void leave(int) override { levels.pop_back(); }

private:
    // One level per open folder: its index in out and its path, which the path buffer holds up
    // to pathLength. resolvesTo is the element that the tool's lookup finds by that path (-1:
    // none), so each child's path is checked with one lookup, the one that a TARGET of that path
    // would make last.
    struct Level {
        int entry;
        size_t pathLength;
        int resolvesTo;
    };
    ConnectionRef& conn;
    RowSource& source;
    const ElementNaming& naming;
    std::vector<ListedElement>& out;
    std::vector<Level> levels;
    std::unordered_map<int, int64_t> questionCounts;  // a collection listed twice is counted once
    std::wstring path;
};

ListResult walk(ConnectionRef& conn, RowSource& source, const ElementNaming& naming, int64_t budget,
                std::vector<ListedElement>& out) {
    TreeOrderRows children(source, naming);
    Lister lister(conn, source, naming, out);
    switch (FolderWalk(conn, children, budget).run(0, lister)) {
    case WalkEnd::Complete: break;
    case WalkEnd::TooManyItems: return ListResult::TooManyElements;
    case WalkEnd::ReadFailed:
    case WalkEnd::Stopped: return ListResult::ReadFailed;  // the lister stops on a failed read
    }
    // Every entry comes after its folder's: from the end, each total is whole before it is added on.
    for (size_t i = out.size(); i-- > 1;)
        out[static_cast<size_t>(out[i].parent)].questions += out[i].questions;
    return ListResult::Complete;
}

// Runs list under one read lock, turning the access layer's exceptions into a noted failure.
template <typename List>
ListResult guarded(ConnectionRef& conn, std::vector<ListedElement>& out, List list) {
    out.clear();
    conn->clearFailure();
    try {
        ReadSnapshot snapshot(conn);
        if (conn->getFailure().failed) return ListResult::ReadFailed;
        const int64_t budget = folderWalkBudget(conn);  // -1 (noted on conn) when unreadable
        if (budget < 0) return ListResult::ReadFailed;
        return list(budget);
    } catch (const sqliteplus::SqliteException& e) {
        reportReadFailure(conn, e);
    }
    out.clear();
    return ListResult::ReadFailed;
}

}  // namespace

ListResult listElementsByFolder(ConnectionRef& conn, const ElementNaming& naming,
                                std::vector<ListedElement>& out) {
    return guarded(conn, out, [&](int64_t budget) {
        StatementPerFolder source(conn);
        return walk(conn, source, naming, budget, out);
    });
}

ListResult listElements(ConnectionRef& conn, const ElementNaming& naming, std::vector<ListedElement>& out) {
    bool byFolder = false;
    const ListResult result = guarded(conn, out, [&](int64_t budget) {
        WholeFolderTable source;
        try {
            byFolder = !source.load(conn);
        } catch (const sqliteplus::SqliteException& e) {
            // Reading folder by folder decides whether the database can be listed: it reads other
            // pages (the folder index) and fails, if it fails, as the dialog's tree would.
            platform::diagnostic("%s : %s\n", e.what(), e.getMessage());
            byFolder = true;
        }
        if (byFolder) return ListResult::ReadFailed;
        return walk(conn, source, naming, budget, out);
    });
    if (!byFolder) return result;
    return listElementsByFolder(conn, naming, out);
}
