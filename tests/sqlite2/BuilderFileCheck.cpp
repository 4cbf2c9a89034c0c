// The structural check behind BuilderFileCheck.h. It reads the file into memory and walks it with
// its own page and cell decoding (only the record, key and schema helpers of the engine are
// shared), so a layout mistake of the builder cannot hide behind the same mistake in a reader.
#include "BuilderFileCheck.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "sqlite2/file/format.h"
#include "sqlite2/sql/schema.h"

namespace buildercheck {

using namespace sqlite2;

// Linear search by name; nullptr when no tree of that name was recorded.
const TreeReport* FileReport::tree(const std::string& name) const {
    for (const TreeReport& t : trees)
        if (t.name == name) return &t;
    return nullptr;
}

// One problem per line; empty when no problem was recorded.
std::string describe(const FileReport& report) {
    std::string s;
    for (const std::string& p : report.problems) s += p + "\n";
    return s;
}

namespace {

// One cell's payload split at nKey: the key bytes first, the data bytes after; index entries must
// have empty data.
struct Entry {
    std::string key;
    std::string data;
};

// Holds the file bytes and fills report_ in a single run(); owner_ tracks which tree claimed each
// page, so pages used twice or never can be reported, and leafDepth_ is reset for every tree.
class Checker {
public:
    explicit Checker(std::string bytes) : file_(std::move(bytes)) {}
    FileReport run();

private:
    // At most 50 problems are kept, so a badly broken file still gives a bounded report; later
    // ones are dropped.
    void problem(const std::string& p) {
        if (report_.problems.size() < 50) report_.problems.push_back(p);
    }
    // Pages are numbered from 1, so page pg starts at (pg-1)*kPageSize; callers must first check
    // pg against pageCount, as claim does.
    const uint8_t* page(uint32_t pg) const {
        return reinterpret_cast<const uint8_t*>(file_.data()) + size_t(pg - 1) * kPageSize;
    }
    bool claim(uint32_t pg, const std::string& who);
    // Walks a whole tree; entries come back in walk order.
    bool walkTree(const std::string& name, uint32_t root, std::vector<Entry>* entries);
    void walkPage(uint32_t pg, int depth, bool isRoot, TreeReport& tr, std::vector<Entry>* entries);
    bool readPayload(uint32_t pg, uint32_t off, uint32_t nKey, uint32_t nData, TreeReport& tr, Entry* out);
    void checkTable(const std::string& name, const TableDef& def, const std::vector<Entry>& entries,
                    std::map<int32_t, const Entry*>* rows);
    void checkIndex(const std::string& name, const TableDef& def, const std::vector<int>& columns,
                    const std::vector<Entry>& entries, const std::map<int32_t, const Entry*>& rows);

    std::string file_;
    ByteOrder bo_;
    // Indexed directly by page number; an empty string means no tree has claimed the page yet.
    std::vector<std::string> owner_;  // per page: what claimed it
    // Depth of the first leaf met in the current tree, -1 until one is found; every later leaf
    // must match it.
    int leafDepth_ = -1;
    FileReport report_;
};

// Page numbers below 2 are refused, so page 1 never belongs to a tree. A page claimed twice is
// reported with both owners and is not walked again, which also stops loops in child or overflow
// pointers.
bool Checker::claim(uint32_t pg, const std::string& who) {
    if (pg < 2 || pg > report_.pageCount) {
        problem(who + ": page number " + std::to_string(pg) + " out of range");
        return false;
    }
    if (!owner_[pg].empty()) {
        problem(who + ": page " + std::to_string(pg) + " already used by " + owner_[pg]);
        return false;
    }
    owner_[pg] = who;
    return true;
}

// The first min(nPayload, kMaxLocalPayload) bytes sit in the cell after its header; the rest
// follows in a chain of overflow pages, each a 4-byte next pointer and then up to kOverflowPayload
// bytes.
bool Checker::readPayload(uint32_t pg, uint32_t off, uint32_t nKey, uint32_t nData, TreeReport& tr,
                          Entry* out) {
    const uint32_t nPayload = nKey + nData;
    std::string payload(reinterpret_cast<const char*>(page(pg) + off + kCellHeaderSize),
                        std::min(nPayload, kMaxLocalPayload));
    if (nPayload > kMaxLocalPayload) {
        // Ceiling division gives the pages the remainder needs: a remainder of 2.5 times
        // kOverflowPayload needs 3 pages.
        uint32_t expected = (nPayload - kMaxLocalPayload + kOverflowPayload - 1) / kOverflowPayload;
        // The first overflow page number is stored in the last 4 bytes of an overflow cell, which
        // is kOverflowCellSize bytes long.
        uint32_t next = bo_.get32(page(pg) + off + kOverflowCellSize - 4);
        for (uint32_t i = 0; i < expected; i++) {
            // A bad or reused page ends the read, and walkPage then stops reading that page.
            if (!claim(next, tr.name + " overflow")) return false;
            tr.overflowPages++;
            const uint8_t* o = page(next);
            // The last page adds only the bytes still missing.
            uint32_t n = std::min(kOverflowPayload, nPayload - uint32_t(payload.size()));
            payload.append(reinterpret_cast<const char*>(o + 4), n);
            next = bo_.get32(o);
        }
        // After the expected pages, the chain must end with 0.
        if (next != 0) problem(tr.name + ": overflow chain longer than its payload needs");
    }
    out->key = payload.substr(0, nKey);
    out->data = payload.substr(nKey);
    return true;
}

// Visits each cell's left child before reading the cell and the right child after all cells, so a
// correct tree yields its entries in key order; the root is depth 0.
void Checker::walkPage(uint32_t pg, int depth, bool isRoot, TreeReport& tr, std::vector<Entry>* entries) {
    const std::string where = tr.name + " page " + std::to_string(pg);
    // claim stops loops, and this limit bounds how deep the recursion can go.
    if (depth > 30) {
        problem(where + ": tree deeper than any real file");
        return;
    }
    tr.pages++;
    const uint8_t* p = page(pg);
    bool allZero = true;
    for (uint32_t i = 0; i < kPageSize && allZero; i++) allZero = p[i] == 0;
    // An all-zero page is accepted only as an empty root, which counts as a leaf at its depth.
    if (allZero) {
        if (!isRoot) problem(where + ": empty page below the root");
        if (leafDepth_ < 0) leafDepth_ = depth;
        return;
    }
    // One flag per byte: the header, the free blocks and the cells must together cover every byte
    // exactly once.
    std::vector<uint8_t> used(kPageSize, 0);
    for (uint32_t i = 0; i < kPageHeaderSize; i++) used[i] = 1;
    // Reports only the first overlapping byte of a range and stops marking that range.
    auto cover = [&](uint32_t from, uint32_t size, const char* what) {
        for (uint32_t i = from; i < from + size; i++) {
            if (used[i]) {
                problem(where + ": " + what + " at " + std::to_string(from) + " overlaps other bytes");
                return;
            }
            used[i] = 1;
        }
    };

    // Free blocks: ascending, aligned, inside the page.
    uint32_t prevFree = 0;
    // The free list starts at header offset 6; each block holds its size at +0 and the next
    // block's offset at +2.
    for (uint32_t f = bo_.get16(p + 6); f != 0; f = bo_.get16(p + f + 2)) {
        // The size is read only where the block's 4-byte header fits, so a wild offset is never
        // read beyond the page.
        uint32_t size = f <= kPageSize - 4 ? bo_.get16(p + f) : 0;
        // Blocks must be 4-aligned, after the header, strictly ascending (which also ends a
        // looping list), at least 4 bytes long and inside the page.
        if (f < kPageHeaderSize || f > kPageSize - 4 || f % 4 || f <= prevFree || size < 4 || size % 4 ||
            f + size > kPageSize) {
            problem(where + ": bad free block at " + std::to_string(f));
            return;
        }
        cover(f, size, "free block");
        prevFree = f;
    }

    // The right child pointer is in the page's first 4 bytes; 0 marks a leaf.
    const uint32_t right = bo_.get32(p);
    struct Cell {
        uint32_t off, left, nKey, nData;
    };
    std::vector<Cell> cells;
    std::set<uint32_t> seen;
    // The cell list starts at header offset 4; each cell's next offset is at +6.
    for (uint32_t c = bo_.get16(p + 4); c != 0; c = bo_.get16(p + c + 6)) {
        // seen rejects an offset met twice, so a looping list ends; the limit kPageSize-16 keeps
        // the fixed fields read at c through c+11 inside the page.
        if (c % 4 || c < kPageHeaderSize || c > kPageSize - 16 || !seen.insert(c).second) {
            problem(where + ": bad cell offset " + std::to_string(c));
            return;
        }
        // Left child at +0; the low 16 bits of nKey at +4 and of nData at +10; their high bytes at
        // +8 and +9.
        Cell cell{c, bo_.get32(p + c), bo_.get16(p + c + 4) + (uint32_t(p[c + 8]) << 16),
                  bo_.get16(p + c + 10) + (uint32_t(p[c + 9]) << 16)};
        uint32_t size = cellSize(cell.nKey + cell.nData);
        if (c + size > kPageSize) {
            problem(where + ": cell at " + std::to_string(c) + " runs past the page");
            return;
        }
        cover(c, size, "cell");
        cells.push_back(cell);
        // Bounds the number of cells a page may hold.
        if (cells.size() > kMaxCellsPerPage) {
            problem(where + ": more than 63 cells");
            return;
        }
    }
    // Reports only the first uncovered byte.
    for (uint32_t i = 0; i < kPageSize; i++)
        if (!used[i]) {
            problem(where + ": byte " + std::to_string(i) + " is neither cell nor free block");
            break;
        }
    // Only a root may have no cells, as for an empty table.
    if (cells.empty() && !isRoot) problem(where + ": page below the root without cells");

    // A page is a leaf when its right pointer is 0; then every cell's left pointer must be 0 as
    // well, and on an interior page none may be.
    const bool leaf = right == 0;
    for (const Cell& c : cells)
        if ((c.left == 0) != leaf) problem(where + ": child pointers mix zero and non-zero");
    if (leaf) {
        // All leaves of one tree must lie at the same depth; a root with one level of children
        // below it records depth 1.
        if (leafDepth_ < 0) leafDepth_ = depth;
        if (leafDepth_ != depth)
            problem(where + ": leaf at depth " + std::to_string(depth) + ", others at " +
                    std::to_string(leafDepth_));
        tr.depth = std::max(tr.depth, depth);
    }
    for (const Cell& c : cells) {
        if (!leaf && claim(c.left, tr.name)) walkPage(c.left, depth + 1, false, tr, entries);
        Entry e;
        if (!readPayload(pg, c.off, c.nKey, c.nData, tr, &e)) return;
        // Order is checked across the whole tree, not only within one page, because entries
        // accumulates over the walk.
        if (!entries->empty() && !(entries->back().key < e.key))
            problem(where + ": keys out of order at cell " + std::to_string(c.off));
        entries->push_back(std::move(e));
    }
    if (!leaf && claim(right, tr.name)) walkPage(right, depth + 1, false, tr, entries);
}

// A root that cannot be claimed leaves no TreeReport. Otherwise the report is recorded even when
// problems were found, and true is returned only if this walk added none.
bool Checker::walkTree(const std::string& name, uint32_t root, std::vector<Entry>* entries) {
    TreeReport tr;
    tr.name = name;
    tr.root = root;
    leafDepth_ = -1;
    entries->clear();
    if (!claim(root, name)) return false;
    size_t before = report_.problems.size();
    walkPage(root, 0, true, tr, entries);
    tr.entries = entries->size();
    report_.trees.push_back(tr);
    return report_.problems.size() == before;
}

// Table keys must be 4-byte rowid keys, and each record must decode to the declared column count
// and be non-empty. Rows that pass are mapped by rowid for the index checks; a repeated rowid
// keeps the later entry.
void Checker::checkTable(const std::string& name, const TableDef& def, const std::vector<Entry>& entries,
                         std::map<int32_t, const Entry*>* rows) {
    for (const Entry& e : entries) {
        if (e.key.size() != 4) {
            problem(name + ": table key of " + std::to_string(e.key.size()) + " bytes");
            continue;
        }
        int32_t rowid = decodeRowidKey(reinterpret_cast<const uint8_t*>(e.key.data()));
        std::vector<FieldView> fields;
        if (!decodeRecord(reinterpret_cast<const uint8_t*>(e.data.data()), uint32_t(e.data.size()),
                          int(def.columns.size()), &fields) ||
            e.data.empty()) {
            problem(name + ": malformed record of rowid " + std::to_string(rowid));
            continue;
        }
        // The INTEGER PRIMARY KEY column must be stored without text, because its value is the
        // rowid.
        if (def.ipkColumn >= 0 && fields[size_t(def.ipkColumn)].text)
            problem(name + ": INTEGER PRIMARY KEY field stored in rowid " + std::to_string(rowid));
        (*rows)[rowid] = &e;
    }
}

// Builds every key the index should hold from the table's rows, then checks that each entry is
// well formed, names an existing row and equals one of those keys.
void Checker::checkIndex(const std::string& name, const TableDef& def, const std::vector<int>& columns,
                         const std::vector<Entry>& entries, const std::map<int32_t, const Entry*>& rows) {
    // For a 'b' field, every byte from pos+2 up to its NUL must be one of these characters.
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz|~";
    std::set<std::string> expected;
    for (const auto& row : rows) {
        std::vector<FieldView> fields;
        decodeRecord(reinterpret_cast<const uint8_t*>(row.second->data.data()),
                     uint32_t(row.second->data.size()), int(def.columns.size()), &fields);
        std::string key;
        for (int c : columns) {
            // An INTEGER PRIMARY KEY column is indexed by its rowid as text (rowid 42 as '42') and
            // treated as numeric.
            std::string rowidText = std::to_string(row.first);
            const char* v = c == def.ipkColumn ? rowidText.c_str() : fields[size_t(c)].text;
            appendIndexField(key, v, c == def.ipkColumn || def.columns[size_t(c)].numeric);
        }
        uint8_t rk[4];
        encodeRowidKey(row.first, rk);
        // Every expected key ends with the row's 4-byte rowid key, so keys of different rows never
        // coincide.
        key.append(reinterpret_cast<const char*>(rk), 4);
        expected.insert(key);
    }
    for (const Entry& e : entries) {
        if (!e.data.empty()) problem(name + ": index entry with data");
        size_t pos = 0;
        bool ok = true;
        for (size_t f = 0; f < columns.size() && ok; f++) {
            // Each field starts with a type byte 'a', 'b' or 'c' and ends at the next NUL; an 'a'
            // field must be the type byte alone, with its NUL right after.
            if (pos >= e.key.size() || (e.key[pos] != 'a' && e.key[pos] != 'b' && e.key[pos] != 'c')) {
                ok = false;
                break;
            }
            size_t nul = e.key.find('\0', pos);
            if (nul == std::string::npos || (e.key[pos] == 'a' && nul != pos + 1)) ok = false;
            if (ok && e.key[pos] == 'b')
                for (size_t i = pos + 2; i < nul; i++)
                    if (!std::strchr(kDigits, e.key[i])) ok = false;
            pos = nul + 1;
        }
        // After the fields, exactly the 4-byte rowid key must remain.
        if (!ok || e.key.size() != pos + 4) {
            problem(name + ": malformed index key");
            continue;
        }
        int32_t rowid = decodeRowidKey(reinterpret_cast<const uint8_t*>(e.key.data() + pos));
        if (!rows.count(rowid)) problem(name + ": entry for missing rowid " + std::to_string(rowid));
        if (!expected.count(e.key))
            problem(name + ": key of rowid " + std::to_string(rowid) + " differs from its row");
    }
    // checkIndex runs only after a walk that found no problem, so the entries are strictly
    // increasing and distinct; with each entry matching an expected key, equal counts mean every
    // row has its entry.
    if (entries.size() != rows.size())
        problem(name + ": " + std::to_string(entries.size()) + " entries for " + std::to_string(rows.size()) +
                " rows");
}

// Checks page 1's header first, then the master tree, then each schema row in master order, and
// last sweeps for pages no tree claimed.
FileReport Checker::run() {
    // Integer division drops a trailing partial page, which is reported at the end.
    report_.pageCount = uint32_t(file_.size() / kPageSize);
    if (report_.pageCount < 2) {
        problem("file shorter than two pages");
        return report_;
    }
    // One slot more than the page count, so page numbers index owner_ directly.
    owner_.assign(report_.pageCount + 1, std::string());
    const uint8_t* p1 = page(1);
    if (std::memcmp(p1, kHeaderString, sizeof kHeaderString) != 0) problem("page 1: wrong header string");
    // Without a known byte order nothing else can be read, so the check stops here.
    if (!detectByteOrder(p1, &bo_)) {
        problem("page 1: wrong magic");
        return report_;
    }
    if (bo_.get32(p1 + kOffFreeList) != 0 || bo_.get32(p1 + kOffFreeCount) != 0)
        problem("page 1: free list not empty");
    if (bo_.get32(p1 + kOffFileFormat) != 4) problem("page 1: file format is not 4");

    std::vector<Entry> master;
    // Every other tree is found through the master rows, so a master walk with problems ends the
    // check.
    if (!walkTree("sqlite_master", kMasterRoot, &master)) return report_;

    std::map<std::string, TableDef> tables;
    std::map<std::string, std::map<int32_t, const Entry*>> tableRows;
    std::map<std::string, std::vector<Entry>> tableEntries;
    for (const Entry& m : master) {
        std::vector<FieldView> f;
        // Master rows have 5 fields: type, name, table name, root page as text and sql, read in
        // that order below.
        if (m.key.size() != 4 ||
            !decodeRecord(reinterpret_cast<const uint8_t*>(m.data.data()), uint32_t(m.data.size()), 5, &f)) {
            problem("sqlite_master: malformed row");
            continue;
        }
        // A NULL field reads as an empty string.
        auto str = [&](int i) { return f[size_t(i)].text ? std::string(f[size_t(i)].text) : std::string(); };
        const std::string type = str(0), name = str(1), tblName = str(2), rootText = str(3);
        // A view or trigger has no tree: its root page is 0 and its text is all there is.
        if (type == "view" || type == "trigger") {
            if (rootText != "0" || !f[4].text)
                problem("sqlite_master: " + type + " " + name + " is not root 0 with a text");
            continue;
        }
        int32_t root = 0;
        // The root must be a positive int32 written exactly as std::to_string writes it, so text
        // with leading zeros is reported.
        if (!textIsInt32(rootText.c_str(), &root) || root <= 0 || std::to_string(root) != rootText) {
            problem("sqlite_master: bad rootpage '" + rootText + "' of " + name);
            continue;
        }
        std::string err;
        if (type == "table") {
            TableDef def;
            if (!f[4].text || !parseCreateTable(f[4].text, &def, &err) || def.name != name ||
                tblName != name) {
                problem("sqlite_master: table row of " + name + " does not match its sql: " + err);
                continue;
            }
            std::vector<Entry>& entries = tableEntries[name];
            // tables[name] is set even when the walk fails; its indices are then checked against
            // an empty row map.
            if (walkTree(name, uint32_t(root), &entries)) checkTable(name, def, entries, &tableRows[name]);
            tables[name] = def;
        } else if (type == "index") {
            // An index row must come after its table's row in master order.
            auto t = tables.find(tblName);
            if (t == tables.end()) {
                problem("sqlite_master: index " + name + " before or without its table " + tblName);
                continue;
            }
            std::vector<int> columns;
            if (f[4].text) {
                IndexDef ix;
                if (!parseCreateIndex(f[4].text, &ix, &err) || ix.name != name) {
                    problem("sqlite_master: index row of " + name + " does not match its sql: " + err);
                    continue;
                }
                for (const std::string& c : ix.columns) columns.push_back(findColumn(t->second, c));
            } else {
                // An index without sql is an automatic one, found by matching autoIndexName for
                // each number from 1: the table's second automatic index is looked up as number 2.
                size_t k = 0;
                for (; k < t->second.autoIndices.size(); k++)
                    if (autoIndexName(tblName, int(k + 1)) == name) break;
                if (k == t->second.autoIndices.size()) {
                    problem("sqlite_master: no automatic index " + name + " in table " + tblName);
                    continue;
                }
                columns = t->second.autoIndices[k].columns;
            }
            std::vector<Entry> entries;
            if (walkTree(name, uint32_t(root), &entries))
                checkIndex(name, t->second, columns, entries, tableRows[tblName]);
        } else {
            problem("sqlite_master: unexpected type " + type);
        }
    }
    // Every page from 2 up must belong to some tree or overflow chain, since the header check also
    // requires an empty free list.
    for (uint32_t pg = 2; pg <= report_.pageCount; pg++)
        if (owner_[pg].empty()) problem("page " + std::to_string(pg) + " is never used");
    if (file_.size() % kPageSize) problem("file size is not a whole number of pages");
    return report_;
}

}  // namespace

// A path that cannot be read gives no bytes and is reported as shorter than two pages.
FileReport checkDatabaseFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Checker(std::move(bytes)).run();
}

}  // namespace buildercheck
