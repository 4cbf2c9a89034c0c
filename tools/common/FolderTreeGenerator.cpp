// Generator of folder trees (FolderTreeGenerator.h).
//
// Folder k (eids 1..F) lives in the root when k <= 4 and otherwise in folder (k - 1) / 4. Every
// folder holds one collection, every third folder two; collections take the eids after the
// folders. Names are drawn from a few words, so siblings share names, and a collection may be
// named like a folder beside it. Each collection has two questions. The folder rows (fid, eid) are
// written in a shuffled order when asked, so their rowids say nothing about their eids.
#include "tools/common/FolderTreeGenerator.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace studygen {

using sqlite2::DatabaseBuilder;

namespace {

// A fixed-seed pseudo-random source (Knuth's MMIX constants); the same on every platform.
class TreeDice {
public:
    explicit TreeDice(uint64_t seed) : state_(seed * 2654435761u + 1) {}
    uint32_t next(uint32_t bound) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t((state_ >> 33) % (bound ? bound : 1));
    }

private:
    uint64_t state_;
};

const char* const kNames[] = {"英語", "単語", "文法", "Grammar", "grammar",
                              "数学", "基礎", "応用", "10",      "9"};

std::optional<std::string> num(int v) { return std::to_string(v); }

}  // namespace

bool addFolderTree(DatabaseBuilder* b, const FolderTreeShape& shape, std::string* err) {
    const int folders = std::max(0, shape.folders);
    const int variety = std::max(1, std::min(shape.names, int(sizeof kNames / sizeof kNames[0])));
    TreeDice dice(shape.seed);
    const std::string eidColumn = shape.eidKey ? "eid INTEGER PRIMARY KEY" : "eid INTEGER";
    bool ok = b->addTable("CREATE TABLE element_info(" + eidColumn +
                              ", type INTEGER, name TEXT, author TEXT, writer TEXT, description TEXT, "
                              "ctime INTEGER, utime INTEGER)",
                          err) &&
              b->addTable("CREATE TABLE folder(fid INTEGER, eid INTEGER)", err) &&
              b->addTable("CREATE TABLE section(sid INTEGER, qid INTEGER)", err) &&
              b->addTable("CREATE TABLE question(qid INTEGER PRIMARY KEY, question TEXT, answer TEXT)", err);
    if (ok && shape.indexed)
        ok = b->addIndex("CREATE INDEX folder_fid ON folder(fid)", err) &&
             b->addIndex("CREATE INDEX section_sid ON section(sid)", err);

    std::vector<std::pair<int, int>> links;  // (fid, eid)
    auto element = [&](int eid, int type) {
        std::string name = kNames[dice.next(uint32_t(variety))];
        return b->addRow("element_info", eid, {num(eid), num(type), name, "作成者", "", "", num(0), num(0)},
                         err);
    };
    for (int k = 1; ok && k <= folders; k++) {
        ok = element(k, 0);
        links.emplace_back(k <= 4 ? 0 : (k - 1) / 4, k);
    }
    int eid = folders, qid = 0, sectionRow = 0;
    for (int k = 1; ok && k <= folders; k++) {
        for (int c = 0; ok && c < (k % 3 == 0 ? 2 : 1); c++) {
            ok = element(++eid, 1);
            links.emplace_back(k, eid);
            for (int q = 0; ok && q < 2; q++) {
                ++qid;
                ok = b->addRow("section", ++sectionRow, {num(eid), num(qid)}, err) &&
                     b->addRow("question", qid, {num(qid), "問" + std::to_string(qid), "答え"}, err);
            }
        }
    }
    if (shape.shuffled) {
        for (size_t i = links.size(); i > 1; i--) std::swap(links[i - 1], links[dice.next(uint32_t(i))]);
    }
    for (size_t i = 0; ok && i < links.size(); i++)
        ok = b->addRow("folder", int32_t(i + 1), {num(links[i].first), num(links[i].second)}, err);
    return ok;
}

}  // namespace studygen
