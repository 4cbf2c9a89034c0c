// The repaired copy for an export, and the tally of what its document holds.
#include "export/RescueExport.h"

#include <filesystem>
#include <random>
#include <system_error>
#include <unordered_set>

#include "model/FolderHierarchy.h"
#include "platform/TextConvert.h"

namespace fs = std::filesystem;

namespace {

// On Windows the wide string goes straight into fs::path; elsewhere it becomes UTF-8 first, so the
// name's characters survive. fromFsPath below does the reverse.
fs::path fsPath(const std::wstring& path) {
#ifdef _WIN32
    return fs::path(path);
#else
    return fs::u8path(sqliteplus::toUtf8(path));
#endif
}

std::wstring fromFsPath(const fs::path& path) {
#ifdef _WIN32
    return path.wstring();
#else
    return sqliteplus::fromUtf8(path.u8string().c_str());
#endif
}

// The path as sqlite_open takes it: the ANSI code page on Windows, UTF-8 elsewhere.
std::string enginePath(const std::wstring& path) {
#ifdef _WIN32
    return sqliteplus::toAnsi(path);
#else
    return sqliteplus::toUtf8(path);
#endif
}

// True when the repair's summary names this table among those that lost rows. The walk only checks
// for missing rows in such tables.
bool tableHit(const sqlite2::RepairSummary& summary, const char* table) {
    for (const std::string& name : summary.tablesHit)
        if (name == table) return true;
    return false;
}

// The walk of tallyRescue: one element and everything below it.
class Tally {
public:
    Tally(ConnectionRef& conn, const sqlite2::RepairSummary& summary, RescueTally* out)
        : conn_(conn),
          out_(out),
          questionsHit_(tableHit(summary, "question")),
          elementsHit_(tableHit(summary, "element_info")),
          blocksLeft_(folderWalkBudget(conn)) {}

    // A budget already below zero fails the walk before any read. The question ids are then moved
    // into the set, and the vector is freed, so only one copy stays in memory through the walk.
    bool run(int eid) {
        if (blocksLeft_ < 0) return false;
        // The questions that are there, read once: one lookup per listed question would cost
        // more than the export itself.
        if (questionsHit_ && !getAllQuestionIds(conn_, questionIds_)) return false;
        present_.insert(questionIds_.begin(), questionIds_.end());
        questionIds_.clear();
        questionIds_.shrink_to_fit();
        return element(eid);
    }

private:
    bool element(int eid) {
        // Every element visited costs one block. When the budget runs out, the walk returns true,
        // so the tally counts only what came before.
        if (--blocksLeft_ < 0) return true;  // the writer stops there too; its own message says so
        // Element 0 is always walked as a folder, with no type lookup. Any other element of
        // nonzero type is tallied as a collection.
        if (eid != 0 && getElementType(conn_, eid) != 0) return collection(eid);
        // path_ holds the folders from the start down to this one. A child already on it is
        // skipped: if 5 lists 3 and 3 lists 5, then at 3 with path_ [5, 3] child 5 is passed over,
        // not recursed into forever.
        path_.push_back(eid);
        std::vector<int> children;
        if (!getChildIds(conn_, children, eid)) return false;
        for (int child : children) {
            bool onPath = false;
            for (int up : path_) onPath = onPath || up == child;
            if (onPath) continue;
            // A listed child with no element_info row is counted as lost whole and not walked.
            if (elementsHit_ && !hasElementRow(conn_, child)) {
                out_->lostWhole++;
                continue;
            }
            if (!element(child)) return false;
        }
        path_.pop_back();
        return true;
    }

    bool collection(int sid) {
        std::vector<int> qids;
        if (!getQuestionIds(conn_, qids, sid)) return false;
        // Every listed question counts toward questions, present or not. A qid listed twice counts
        // twice, both here and in missing.
        out_->questions += int64_t(qids.size());
        if (!questionsHit_) return true;
        int64_t missing = 0;
        for (int qid : qids) missing += present_.count(qid) ? 0 : 1;
        if (missing == 0) return true;
        out_->questionsWithoutRow += missing;
        // Only the first kShownPaths collections keep a path; hitCount counts them all.
        if (out_->hitPaths.size() < RescueTally::kShownPaths)
            out_->hitPaths.push_back(elementPath(conn_, sid));
        out_->hitCount++;
        return true;
    }

    ConnectionRef& conn_;
    RescueTally* out_;
    bool questionsHit_, elementsHit_;
    int64_t blocksLeft_;
    std::vector<int> path_;
    std::vector<int> questionIds_;
    std::unordered_set<int> present_;  // the question table's qids, when it lost rows
};

}  // namespace

// The error_code overload leaves a failed removal unreported, with no exception thrown from the
// destructor.
RescueCopy::~RescueCopy() {
    if (folder_.empty()) return;
    std::error_code ec;
    fs::remove_all(fsPath(folder_), ec);
}

bool RescueCopy::make(const std::wstring& database) {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) {
        lines_.push_back("no temporary folder: " + ec.message());
        return false;
    }
    std::random_device seed;
    std::mt19937 random(seed());
    // Up to 100 random names are tried. create_directory returns false for a name that already
    // exists, so folder_ is only ever a folder this call made.
    for (int attempt = 0; attempt < 100 && folder_.empty(); attempt++) {
        fs::path candidate = temp / ("quorvane-rescue-" + std::to_string(random() % 100000000u));
        if (fs::create_directory(candidate, ec)) folder_ = fromFsPath(candidate);
    }
    if (folder_.empty()) {
        lines_.push_back("cannot make a folder in " + temp.u8string());
        return false;
    }
    // The copy is put inside folder_, so the destructor's removal takes it too.
    copy_ = fromFsPath(fsPath(folder_) / "repaired.db");
    return sqlite2::repairDatabase(
        enginePath(database), sqliteplus::toUtf8(copy_),
        [&](const std::string& line) { lines_.push_back(line); }, &summary_);
}

bool tallyRescue(ConnectionRef& conn, int eid, const sqlite2::RepairSummary& summary, RescueTally* out) {
    *out = RescueTally();
    conn->clearFailure();
    return Tally(conn, summary, out).run(eid);
}
