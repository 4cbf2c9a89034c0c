/*
** Building and consulting the in-memory equality indices (see memindex.h).
*/
#include "memindex.h"

#include <algorithm>
#include <cstring>

#include "btree.h"
#include "format.h"
#include "result_codes.h"

namespace sqlite2 {

namespace {

// Above this much memory held by the indices no further table is indexed: with the page cache
// the engine's heap stays small whatever the file's size. A growing array may briefly hold half
// as much again.
constexpr size_t kMaxCacheBytes = 8u * 1024u * 1024u;

// Equality as the comparison decides it. Numeric: a number-looking text by its value (so '5',
// '5.0' and '05' meet), anything else by its bytes; text: always the bytes. Numbers sort before
// texts; the order among them only has to be consistent.
struct KeyView {
    bool isText = false;
    double num = 0;
    const char* text = nullptr;
    size_t size = 0;
};

KeyView keyOf(const char* text, size_t n, bool numeric) {
    KeyView k;
    if (numeric && looksLikeNumber(text)) {
        k.num = textToDouble(text);
        if (k.num == 0) k.num = 0;  // -0 and 0 are equal
    } else {
        k.isText = true;
        k.text = text;
        k.size = n;
    }
    return k;
}

int compareKeys(const KeyView& a, const KeyView& b) {
    if (a.isText != b.isText) return a.isText ? 1 : -1;
    if (!a.isText) return a.num < b.num ? -1 : (b.num < a.num ? 1 : 0);
    size_t m = a.size < b.size ? a.size : b.size;
    int c = m ? std::memcmp(a.text, b.text, m) : 0;
    if (c != 0) return c;
    return a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
}

}  // namespace

int MemIndexCache::build(Pager* pager, const TableInfo& table, int column, bool numeric, Index* idx) {
    BtCursor cur(pager, table.root);
    bool eof = false;
    int rc = cur.first(&eof);
    std::string data;
    std::vector<FieldView> fields;
    int nCol = static_cast<int>(table.def.columns.size());
    uint32_t position = 0;
    auto held = [&] { return idx->entries.capacity() * sizeof(Entry) + idx->arena.capacity(); };
    auto giveUp = [&] {
        idx->entries = std::vector<Entry>();
        idx->arena = std::string();
        idx->tooLarge = true;
        return SQLITE_OK;
    };
    while (rc == SQLITE_OK && !eof) {
        int32_t rowid = 0;
        rc = cur.rowid(&rowid);
        if (rc != SQLITE_OK) break;
        rc = cur.data(&data);
        if (rc != SQLITE_OK) break;
        if (!decodeRecord(reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()),
                          nCol, &fields)) {
            rc = SQLITE_CORRUPT;
            break;
        }
        const FieldView& f = fields[column];
        if (f.text) {
            if (position >= kTextBit || idx->arena.size() + f.size > 0xFFFFFFFFu) return giveUp();
            KeyView k = keyOf(f.text, f.size, numeric);
            Entry e;
            e.rowid = rowid;
            e.order = position++;
            if (k.isText) {
                e.key = (uint64_t(idx->arena.size()) << 32) | uint64_t(k.size);
                e.order |= kTextBit;
                idx->arena.append(k.text, k.size);
            } else {
                std::memcpy(&e.key, &k.num, sizeof e.key);
            }
            idx->entries.push_back(e);
            if (bytes_ + held() > kMaxCacheBytes) return giveUp();
        }
        rc = cur.next(&eof);
    }
    // Damage ends the walk, not the index: the rows read before it are what a scan delivers first.
    idx->error = rc;
    const std::string& arena = idx->arena;
    std::sort(idx->entries.begin(), idx->entries.end(), [&arena](const Entry& a, const Entry& b) {
        KeyView ka, kb;
        ka.isText = (a.order & kTextBit) != 0;
        kb.isText = (b.order & kTextBit) != 0;
        if (ka.isText) {
            ka.text = arena.data() + (a.key >> 32);
            ka.size = size_t(a.key & 0xFFFFFFFFu);
        } else {
            std::memcpy(&ka.num, &a.key, sizeof ka.num);
        }
        if (kb.isText) {
            kb.text = arena.data() + (b.key >> 32);
            kb.size = size_t(b.key & 0xFFFFFFFFu);
        } else {
            std::memcpy(&kb.num, &b.key, sizeof kb.num);
        }
        int c = compareKeys(ka, kb);
        if (c != 0) return c < 0;
        return (a.order & ~kTextBit) < (b.order & ~kTextBit);
    });
    bytes_ += held();
    return SQLITE_OK;
}

int MemIndexCache::lookup(Pager* pager, const TableInfo& table, int column, bool numeric, const Value& v,
                          std::vector<int32_t>* out, int* errorAfter) {
    out->clear();
    *errorAfter = SQLITE_OK;
    if (!haveGeneration_ || generation_ != pager->generation()) {
        indices_.clear();
        bytes_ = 0;
        generation_ = pager->generation();
        haveGeneration_ = true;
    }
    auto id = std::make_tuple(&table, table.root, column, numeric);
    auto it = indices_.find(id);
    if (it == indices_.end()) {
        Index idx;
        int rc = build(pager, table, column, numeric, &idx);
        if (rc != SQLITE_OK) return rc;
        it = indices_.emplace(id, std::move(idx)).first;
    }
    const Index& idx = it->second;
    if (idx.tooLarge) return SQLITE_NOTFOUND;
    *errorAfter = idx.error;
    if (v.isNull()) return SQLITE_OK;  // = NULL is never true
    std::string text = valueText(v);
    KeyView probe = keyOf(text.c_str(), text.size(), numeric);
    auto keyAt = [&idx](const Entry& e) {
        KeyView k;
        k.isText = (e.order & kTextBit) != 0;
        if (k.isText) {
            k.text = idx.arena.data() + (e.key >> 32);
            k.size = size_t(e.key & 0xFFFFFFFFu);
        } else {
            std::memcpy(&k.num, &e.key, sizeof k.num);
        }
        return k;
    };
    auto first =
        std::lower_bound(idx.entries.begin(), idx.entries.end(), probe,
                         [&](const Entry& e, const KeyView& k) { return compareKeys(keyAt(e), k) < 0; });
    for (auto p = first; p != idx.entries.end() && compareKeys(keyAt(*p), probe) == 0; ++p)
        out->push_back(p->rowid);
    return SQLITE_OK;
}

}  // namespace sqlite2
