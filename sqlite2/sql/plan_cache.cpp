/*
** The cache of programs by statement shape. A text's shape comes from the same tokenizer the
** parser uses, so a literal is exactly what the parser reads as one Integer token.
*/
#include "plan_cache.h"

#include <cstring>

#include "tokenize.h"

namespace sqlite2 {

namespace {

// Stands for the digits of an integer literal in a shape. A text holding this byte gets no shape:
// it could otherwise share one with a text that has a literal in its place.
constexpr char kLiteralMark = '\x01';

}  // namespace

bool statementShape(const char* sql, size_t n, std::string* shape, std::vector<LiteralSpan>* spans) {
    shape->clear();
    spans->clear();
    if (std::memchr(sql, kLiteralMark, n) != nullptr) return false;
    for (size_t i = plainTokensLength(sql, n); i < n; i += plainTokensLength(sql + i, n - i)) {
        Token t = scanToken(sql + i, n - i);
        if (t.type == Tk::Integer) spans->push_back({i, t.n});
        i += t.n;
    }
    // The text between the literals, each literal one mark.
    shape->reserve(n);
    size_t from = 0;
    for (const LiteralSpan& span : *spans) {
        shape->append(sql + from, span.at - from);
        shape->push_back(kLiteralMark);
        from = span.at + span.n;
    }
    shape->append(sql + from, n - from);
    return true;
}

std::shared_ptr<const CompiledSelect> PlanCache::find(const std::string& shape,
                                                      const std::vector<LiteralSpan>& spans, const char* sql,
                                                      const Catalog* catalog, LiteralValues* literals) {
    auto it = entries_.find(shape);
    if (it == entries_.end()) return nullptr;
    const Entry& entry = it->second;
    if (entry.program->catalog.get() != catalog || entry.spanOfSlot.size() != spans.size()) return nullptr;
    literals->clear();
    literals->reserve(spans.size());
    for (size_t slot = 0; slot < entry.spanOfSlot.size(); slot++) {
        const LiteralSpan& span = spans[entry.spanOfSlot[slot]];
        literals->push_back(integerLiteralValue(sql + span.at, span.n, entry.program->slots[slot].negative));
    }
    return entry.program;
}

void PlanCache::add(const std::string& shape, const std::vector<LiteralSpan>& spans,
                    std::shared_ptr<const CompiledSelect> program) {
    const std::vector<LiteralSlot>& slots = program->slots;
    if (slots.size() != spans.size()) return;  // a literal that decides something: not shared
    // Spans are in text order, each slot names its offset: pair them, each span used once.
    std::vector<size_t> spanOfSlot(slots.size());
    std::vector<bool> used(spans.size(), false);
    for (size_t slot = 0; slot < slots.size(); slot++) {
        size_t lo = 0, hi = spans.size();
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (spans[mid].at < slots[slot].at) lo = mid + 1;
            else hi = mid;
        }
        if (lo == spans.size() || spans[lo].at != slots[slot].at || used[lo]) return;
        used[lo] = true;
        spanOfSlot[slot] = lo;
    }
    if (entries_.size() >= kMaxEntries && entries_.find(shape) == entries_.end()) entries_.clear();
    entries_[shape] = Entry{std::move(program), std::move(spanOfSlot)};
}

}  // namespace sqlite2
