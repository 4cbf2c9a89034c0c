/*
** Building and consulting the in-memory equality indices (see memindex.h).
*/
#include "sqlite2/memindex.h"

#include <cstring>

#include "sqlite2/btree.h"
#include "sqlite2/format.h"
#include "sqlite2/sqlite.h"

namespace sqlite2 {

namespace {

// Above this estimate of cached bytes no further table is indexed: the engine's heap stays
// small whatever the file's size.
constexpr size_t kMaxCacheBytes = 16u * 1024u * 1024u;

// The key under which a value is filed. Numeric equality: a number-looking text by its value
// (so '5', '5.0' and '05' meet), anything else by its bytes; text equality: always the bytes.
std::string keyOf(const char* text, size_t n, bool numeric) {
    std::string key;
    if (numeric && looksLikeNumber(text)) {
        double d = textToDouble(text);
        if (d == 0) d = 0;  // -0 and 0 are equal
        key.push_back('N');
        char raw[sizeof d];
        std::memcpy(raw, &d, sizeof d);
        key.append(raw, sizeof d);
    } else {
        key.push_back('T');
        key.append(text, n);
    }
    return key;
}

}  // namespace

int MemIndexCache::build(Pager* pager, const TableInfo& table, int column, bool numeric,
                         Index* idx) {
    BtCursor cur(pager, table.root);
    bool eof = false;
    int rc = cur.first(&eof);
    std::string data;
    std::vector<FieldView> fields;
    int nCol = static_cast<int>(table.def.columns.size());
    size_t added = 0;
    while (rc == SQLITE_OK && !eof) {
        int32_t rowid = 0;
        rc = cur.rowid(&rowid);
        if (rc != SQLITE_OK) break;
        rc = cur.data(&data);
        if (rc != SQLITE_OK) break;
        if (!decodeRecord(reinterpret_cast<const uint8_t*>(data.data()),
                          static_cast<uint32_t>(data.size()), nCol, &fields)) {
            return SQLITE_CORRUPT;
        }
        const FieldView& f = fields[column];
        if (f.text) {
            std::string key = keyOf(f.text, f.size, numeric);
            added += key.size() + 48;
            idx->rows[std::move(key)].push_back(rowid);
        }
        if (bytes_ + added > kMaxCacheBytes) {
            idx->rows.clear();
            idx->tooLarge = true;
            return SQLITE_OK;
        }
        rc = cur.next(&eof);
    }
    if (rc != SQLITE_OK) {
        idx->rows.clear();
        return rc;
    }
    bytes_ += added;
    return SQLITE_OK;
}

int MemIndexCache::lookup(Pager* pager, const TableInfo& table, int column, bool numeric,
                          const Value& v, std::vector<int32_t>* out) {
    out->clear();
    if (!haveGeneration_ || generation_ != pager->generation()) {
        indices_.clear();
        bytes_ = 0;
        generation_ = pager->generation();
        haveGeneration_ = true;
    }
    auto id = std::make_tuple(table.root, column, numeric);
    auto it = indices_.find(id);
    if (it == indices_.end()) {
        Index idx;
        int rc = build(pager, table, column, numeric, &idx);
        if (rc != SQLITE_OK) return rc;
        it = indices_.emplace(id, std::move(idx)).first;
    }
    if (it->second.tooLarge) return SQLITE_NOTFOUND;
    if (v.isNull()) return SQLITE_OK;  // = NULL is never true
    std::string text = valueText(v);
    auto hit = it->second.rows.find(keyOf(text.c_str(), text.size(), numeric));
    if (hit != it->second.rows.end()) *out = hit->second;
    return SQLITE_OK;
}

}  // namespace sqlite2
