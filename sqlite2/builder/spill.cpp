/*
** Spills in memory and in files, and the external sort of a spill.
**
** A spill file holds records of [key size, data size, key bytes, data bytes], the sizes as 4 bytes
** in the machine's order: the file is read back by the same process that wrote it.
*/
#include "spill.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <queue>

#include "format.h"

namespace fs = std::filesystem;

namespace sqlite2 {

namespace {

class MemorySpill : public Spill {
public:
    void put(const TreeEntry& e) override {
        entries_.push_back(e);
        count_++;
    }
    bool rewind() override { return true; }
    bool next(TreeEntry* e) override {
        if (read_ == entries_.size()) return false;
        *e = std::move(entries_[read_++]);
        return true;
    }
    bool failed() const override { return false; }

private:
    std::vector<TreeEntry> entries_;
    size_t read_ = 0;
};

class FileSpill : public Spill {
public:
    explicit FileSpill(const std::string& path) : path_(fs::u8path(path)) {
        f_.open(path_, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
        failed_ = !f_;
    }
    ~FileSpill() override {
        f_.close();
        std::error_code ec;
        fs::remove(path_, ec);
    }
    void put(const TreeEntry& e) override {
        if (failed_) return;
        uint32_t sizes[2] = {uint32_t(e.key.size()), uint32_t(e.data.size())};
        f_.write(reinterpret_cast<const char*>(sizes), sizeof sizes);
        f_.write(e.key.data(), std::streamsize(e.key.size()));
        f_.write(e.data.data(), std::streamsize(e.data.size()));
        failed_ = !f_;
        count_++;
    }
    bool rewind() override {
        if (failed_) return false;
        f_.flush();
        f_.seekg(0);
        failed_ = !f_;
        return !failed_;
    }
    bool next(TreeEntry* e) override {
        if (failed_ || read_ == count_) return false;
        uint32_t sizes[2];
        // No entry is longer than the file format allows; a larger size means the file changed.
        if (!f_.read(reinterpret_cast<char*>(sizes), sizeof sizes) || sizes[0] > kMaxPayload ||
            sizes[1] > kMaxPayload) {
            failed_ = true;
            return false;
        }
        e->key.resize(sizes[0]);
        e->data.resize(sizes[1]);
        if (!f_.read(&e->key[0], std::streamsize(sizes[0])) ||
            !f_.read(&e->data[0], std::streamsize(sizes[1]))) {
            failed_ = true;
            return false;
        }
        read_++;
        return true;
    }
    bool failed() const override { return failed_; }

private:
    fs::path path_;
    std::fstream f_;
    bool failed_ = false;
    uint64_t read_ = 0;
};

// What an entry costs while a run is held: its bytes and the two strings around them.
size_t heldBytes(const TreeEntry& e) { return e.key.size() + e.data.size() + 2 * sizeof(std::string); }

// Runs merged at once: each is an open file and a head entry in memory. More runs than this are
// merged into one first, so that neither grows with the keys.
constexpr size_t kMergeWidth = 32;

// Hands the entries of runs (rewound, each sorted) to out in key order, the smallest head first.
// False when a run fails.
bool mergeRuns(std::vector<std::unique_ptr<Spill>>& runs, const std::function<void(TreeEntry&)>& out) {
    std::vector<TreeEntry> heads(runs.size());
    auto later = [&](size_t a, size_t b) { return heads[b].key < heads[a].key; };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> queue(later);
    for (size_t r = 0; r < runs.size(); r++)
        if (runs[r]->next(&heads[r])) queue.push(r);
    while (!queue.empty()) {
        size_t r = queue.top();
        queue.pop();
        out(heads[r]);
        if (runs[r]->next(&heads[r])) queue.push(r);
    }
    for (const auto& run : runs)
        if (run->failed()) return false;
    return true;
}

// Merges all runs into one new run, which replaces them.
bool narrowRuns(std::vector<std::unique_ptr<Spill>>& runs, const SpillMaker& make) {
    std::unique_ptr<Spill> merged = make();
    if (!mergeRuns(runs, [&](TreeEntry& e) { merged->put(e); })) return false;
    runs.clear();
    runs.push_back(std::move(merged));
    return runs.back()->rewind();
}

}  // namespace

std::unique_ptr<Spill> memorySpill() { return std::make_unique<MemorySpill>(); }
std::unique_ptr<Spill> fileSpill(const std::string& path) { return std::make_unique<FileSpill>(path); }

bool sortSpill(Spill& in, size_t chunkBytes, const SpillMaker& make,
               const std::function<void(TreeEntry&)>& out, std::string* err) {
    auto failure = [&] {
        *err = "a temporary file of the sort cannot be written or read back";
        return false;
    };
    if (!in.rewind()) return failure();
    auto byKey = [](const TreeEntry& a, const TreeEntry& b) { return a.key < b.key; };

    // Sorted runs of at most chunkBytes; the last one stays in memory.
    std::vector<std::unique_ptr<Spill>> runs;
    std::vector<TreeEntry> chunk;
    TreeEntry e;
    bool more = in.next(&e);
    while (more) {
        size_t held = 0;
        chunk.clear();
        while (more && (chunk.empty() || held + heldBytes(e) <= chunkBytes)) {
            held += heldBytes(e);
            chunk.push_back(std::move(e));
            more = in.next(&e);
        }
        std::sort(chunk.begin(), chunk.end(), byKey);
        if (!more && runs.empty()) break;  // one run: handed out from memory below
        if (runs.size() == kMergeWidth && !narrowRuns(runs, make)) return failure();
        runs.push_back(make());
        for (const TreeEntry& c : chunk) runs.back()->put(c);
        if (!runs.back()->rewind()) return failure();
        chunk.clear();
    }
    if (in.failed()) return failure();
    if (runs.empty()) {
        for (TreeEntry& c : chunk) out(c);
        return true;
    }

    return mergeRuns(runs, out) || failure();
}

}  // namespace sqlite2
