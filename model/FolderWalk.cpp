// The walk of the folder tree (FolderWalk.h) and its child queries.
#include "model/FolderWalk.h"

#include "db/SqliteException.h"
#include "model/FolderHierarchy.h"

namespace {

class IdRows final : public FolderRows {
public:
    bool next(FolderChild& child) override {
        if (next_ == ids.size()) return false;
        // The walk reuses one FolderChild for every row, so it is reset first: type stays -1,
        // named stays false, and no name is left over from the row before.
        child = FolderChild();
        child.eid = ids[next_++];
        return true;
    }
    std::vector<int> ids;

private:
    size_t next_ = 0;
};

// Reads the tree statement's rows one at a time from a cursor that stays open while the folders
// below are walked.
class CursorRows final : public FolderRows {
public:
    explicit CursorRows(sqliteplus::CursorRef cursor) : cursor_(std::move(cursor)) {}
    bool next(FolderChild& child) override {
        while (cursor_->next()) {
            if (cursor_->columnCount != 3) continue;
            child.eid = cursor_->getInt(0);
            child.type = cursor_->getInt(1);
            // named records whether the name column held a value at all, which the name text alone
            // does not show.
            child.named = cursor_->values != nullptr && cursor_->values[2] != nullptr;
            child.name = cursor_->getString(2);
            return true;
        }
        return false;
    }

private:
    sqliteplus::CursorRef cursor_;
};

}  // namespace

std::unique_ptr<FolderRows> DatabaseOrderChildren::open(int fid) {
    auto rows = std::make_unique<IdRows>();
    // A failed read returns null, and the walk then ends with ReadFailed.
    if (!getChildIds(conn_, rows->ids, fid)) return nullptr;
    return rows;
}

std::unique_ptr<FolderRows> ByNameChildren::open(int fid) {
    return std::make_unique<CursorRows>(openChildrenByName(conn_, fid));
}

bool ListedRows::next(FolderChild& child) {
    if (next_ == rows_.size()) return false;
    // Each row is moved out, so each row can be handed out only once.
    child = std::move(rows_[next_++]);
    return true;
}

WalkEnd FolderWalk::run(int fid, FolderWalkVisitor& visitor, const std::vector<int>& enclosing) {
    struct Level {
        int fid;
        std::unique_ptr<FolderRows> rows;
    };
    std::vector<Level> levels;
    // onPath holds the open folders and the enclosing ones; a child found in it is a cycle.
    std::unordered_set<int> onPath(enclosing.begin(), enclosing.end());  // a child among them repeats
    try {
        std::unique_ptr<FolderRows> rows = children_.open(fid);
        if (!rows) return WalkEnd::ReadFailed;
        levels.push_back(Level{fid, std::move(rows)});
        onPath.insert(fid);
        FolderChild child;
        while (!levels.empty()) {
            if (visitor.stopped()) return WalkEnd::Stopped;
            Level& level = levels.back();
            if (!level.rows->next(child)) {
                const int done = level.fid;
                levels.pop_back();
                // Erased on leaving, so a folder that a later sibling lists again is visited
                // there, not taken for a cycle.
                onPath.erase(done);
                visitor.leave(done);
                continue;
            }
            // A folder that holds itself, directly or further down, would be walked forever.
            if (onPath.count(child.eid)) {
                visitor.cycle(level.fid, child.eid);
                continue;
            }
            // Budget 2: the first child leaves 1, the second 0, and the third finds 0 and ends the
            // walk before it is visited.
            if (itemsLeft_-- == 0) return WalkEnd::TooManyItems;
            // push_back may move the levels: level is not used after the visit.
            switch (visitor.item(child, level.fid)) {
            case FolderWalkVisitor::Step::Leaf: break;
            case FolderWalkVisitor::Step::Stop: return WalkEnd::Stopped;
            case FolderWalkVisitor::Step::Folder:
                rows = children_.open(child.eid);
                if (!rows) return WalkEnd::ReadFailed;
                levels.push_back(Level{child.eid, std::move(rows)});
                onPath.insert(child.eid);
                break;
            }
        }
        return WalkEnd::Complete;
    } catch (const sqliteplus::SqliteException& e) {
        // A cursor's exception from any level is noted once here, and the walk ends with
        // ReadFailed.
        reportReadFailure(conn_, e);
    }
    return WalkEnd::ReadFailed;
}
