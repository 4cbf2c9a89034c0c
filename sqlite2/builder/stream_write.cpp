/*
** Writing a new file as the rows come.
**
** The file is the one assemble() in builder.cpp lays out, page for page: page 1, page 2 for
** sqlite_master, one root per table and index in declaration order, then the other pages of each
** tree, tree by tree in declaration order, then those of sqlite_master. So the trees are written
** in declaration order too, and each one only once everything it holds is known:
**
**   - a table's tree is open while its rows come (they come in rowid order, the tree's order) and
**     is finished when the rows of a later table come, or at endWrite();
**   - every index key is made as its row comes and put in the index's key spill; the index's
**     tree is written when its turn in declaration order comes, after its table is finished
**     (an index is always declared after its table), from the keys sorted by sortSpill();
**   - a table without rows, or an index over one, is an empty root.
**
** What is held: the open table's TreeWriter (a page of entries per level), one merge head per
** sorted run while an index is written, a run being sorted (kSortChunk), and sqlite_master's
** rows. Everything else waits in spill files beside the new file.
*/
#include "builder_impl.h"
#include "format.h"
#include "page_file.h"
#include "spill.h"

namespace fs = std::filesystem;

namespace sqlite2 {

namespace {

constexpr size_t kSortChunk = size_t(8) << 20;  // bytes of index keys sorted in memory at once

}  // namespace

struct DatabaseBuilder::Impl::Stream {
    fs::path target;
    std::string path;  // target as the caller gave it
    fs::path temp;     // the file being written
    std::unique_ptr<PageFile> file;
    std::vector<uint32_t> roots;                    // by master position; 0 for a view or trigger
    std::vector<std::unique_ptr<Spill>> indexKeys;  // by index position; null until its table opens
    size_t nextObject = 0;                          // master objects before this one are written
    int openTable = -1;                             // the table whose rows come now
    std::unique_ptr<TreeWriter> tree;               // its tree
    std::string failure;                            // the first thing that went wrong, sticky
    int spills = 0;                                 // spill files made so far, for their names

    std::unique_ptr<Spill> newSpill() {
        fs::path name;
        std::string err;
        if (!freeNameBeside(temp, "-" + std::to_string(++spills), &name, &err)) {
            if (failure.empty()) failure = err;
            return memorySpill();
        }
        return fileSpill(name.u8string());
    }
    SpillMaker maker() {
        return [this] { return newSpill(); };
    }
    void fail(const std::string& why) {
        if (failure.empty()) failure = why;
    }
};

DatabaseBuilder::Impl::Impl() = default;

bool DatabaseBuilder::Impl::refusedWhileWriting(std::string* err) const {
    if (!stream) return false;
    *err = "the file is being written as the rows come: nothing more can be declared, nor written in one go";
    return true;
}

DatabaseBuilder::Impl::~Impl() {
    if (stream) {
        Stream& s = *stream;
        s.tree.reset();
        s.indexKeys.clear();
        if (s.file) s.file->close();
        std::error_code ec;
        fs::remove(s.temp, ec);
    }
}

// Writes the master objects before `until`; when the table openTable comes on the way, opens its
// tree and stops there.
void DatabaseBuilder::Impl::advance(size_t until, int openTable) {
    Impl& impl = *this;
    Stream& s = *stream;
    std::string err;
    if (s.tree && !s.tree->finish(&err)) s.fail(err);
    s.tree.reset();
    s.openTable = -1;
    for (; s.nextObject < until; s.nextObject++) {
        const MasterObject& obj = impl.master[s.nextObject];
        const uint32_t root = s.roots[s.nextObject];
        if (obj.kind == MasterObject::Text) continue;
        if (obj.kind == MasterObject::Table && int(obj.position) == openTable) {
            s.tree.reset(new TreeWriter(*s.file, root, s.maker()));
            s.openTable = openTable;
            for (size_t i = 0; i < impl.indices.size(); i++)
                if (impl.indices[i].table == obj.position) s.indexKeys[i] = s.newSpill();
            s.nextObject++;
            return;
        }
        TreeWriter tree(*s.file, root, s.maker());
        if (obj.kind == MasterObject::Index && s.indexKeys[obj.position]) {
            // The keys in order, each with its NULL flag in the data; adjacent ones show a repeat.
            const IndexData& ix = impl.indices[obj.position];
            TreeEntry prev;
            bool prevNull = true, repeated = false;
            bool sorted = sortSpill(
                *s.indexKeys[obj.position], kSortChunk, s.maker(),
                [&](TreeEntry& e) {
                    bool null = !e.data.empty();
                    if (ix.unique && !repeated && impl.repeatsUnique(prev.key, prevNull, e.key, null)) {
                        repeated = true;
                        s.fail(impl.uniqueMessage(
                            ix,
                            decodeRowidKey(reinterpret_cast<const uint8_t*>(&prev.key[prev.key.size() - 4])),
                            decodeRowidKey(reinterpret_cast<const uint8_t*>(&e.key[e.key.size() - 4]))));
                    }
                    prev.key = e.key;
                    prevNull = null;
                    e.data.clear();
                    tree.add(std::move(e));
                },
                &err);
            if (!sorted) s.fail(err);
            s.indexKeys[obj.position].reset();
        }
        if (!tree.finish(&err)) s.fail(err);
    }
}

bool DatabaseBuilder::beginWrite(const std::string& path, std::string* err) {
    Impl& impl = *impl_;
    if (impl.stream) {
        *err = "the file is already being written";
        return false;
    }
    for (const TableData& t : impl.tables) {
        if (t.rowCount != 0) {
            *err = "rows were added before the file was begun";
            return false;
        }
    }
    auto s = std::make_unique<Impl::Stream>();
    s->path = path;
    s->target = fs::u8path(path);
    if (!freeNameBeside(s->target, ".building", &s->temp, err)) return false;
    s->file.reset(new PageFile(s->temp, ByteOrder{}));
    if (s->file->failed()) {
        *err = "cannot create " + s->temp.u8string();
        return false;
    }
    s->file->allocate();  // page 1: the header
    s->file->allocate();  // page 2: sqlite_master
    for (const MasterObject& obj : impl.master)
        s->roots.push_back(obj.kind == MasterObject::Text ? 0 : s->file->allocate());
    s->indexKeys.resize(impl.indices.size());
    impl.stream = std::move(s);
    return true;
}

bool DatabaseBuilder::Impl::streamRow(size_t t, int32_t rowid, const RowValues& values, std::string* err) {
    Stream& s = *stream;
    TableData& td = tables[t];
    if (int(t) < s.openTable || (int(t) != s.openTable && td.rowCount != 0)) {
        *err = "the rows of table " + td.def.name + " come after those of a later table";
        return false;
    }
    if (td.rowCount != 0 && rowid <= td.maxRowid) {
        *err = rowid == td.maxRowid
                   ? "PRIMARY KEY must be unique: rowid " + std::to_string(rowid) +
                         " is already used in table " + td.def.name
                   : "the rows of table " + td.def.name + " do not come in rising rowid order (" +
                         std::to_string(rowid) + " after " + std::to_string(td.maxRowid) + ")";
        return false;
    }
    // Every key first: a key too large leaves the row out before anything of it is written.
    std::vector<std::pair<size_t, TreeEntry>> keys;
    for (size_t i = 0; i < indices.size(); i++) {
        if (indices[i].table != t) continue;
        bool hasNull = false;
        TreeEntry k;
        k.key = indexKeyOf(td.def, indices[i].columns, rowid, values, &hasNull);
        if (k.key.size() > kMaxPayload) {
            *err = "index " + indices[i].name + ": key of rowid " + std::to_string(rowid) + " is too large";
            return false;
        }
        if (hasNull) k.data = "\1";
        keys.emplace_back(i, std::move(k));
    }
    if (int(t) != s.openTable) advance(master.size(), int(t));
    for (auto& [i, k] : keys) s.indexKeys[i]->put(k);
    TreeEntry e;
    e.key.resize(4);
    encodeRowidKey(rowid, reinterpret_cast<uint8_t*>(&e.key[0]));
    e.data = encodeRecord(values);
    s.tree->add(std::move(e));
    td.rowCount++;
    td.maxRowid = rowid;
    return true;
}

bool DatabaseBuilder::endWrite(std::string* err) {
    Impl& impl = *impl_;
    if (!impl.stream) {
        *err = "the file was not begun";
        return false;
    }
    Impl::Stream& s = *impl.stream;
    impl.advance(impl.master.size(), -1);
    std::vector<TreeEntry> masterEntries;
    for (size_t i = 0; i < impl.master.size(); i++) masterEntries.push_back(impl.masterEntry(i, s.roots[i]));
    writeTree(*s.file, masterEntries, kMasterRoot);
    uint8_t page1[kPageSize];
    impl.headerPage(s.file->order(), page1);
    s.file->store(1, page1);
    bool written = s.file->close();
    if (!written) s.fail("cannot write " + s.temp.u8string());
    bool moved = s.failure.empty() && moveInto(s.temp, s.target, s.path, err);
    if (!s.failure.empty()) *err = s.failure;
    fs::path temp = s.temp;
    impl.stream.reset();
    std::error_code ec;
    if (!moved) fs::remove(temp, ec);
    return moved;
}

}  // namespace sqlite2
