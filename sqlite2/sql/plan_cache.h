/*
** Compiled programs kept for statements that differ only in their integer literals.
**
** A program that has literal slots (compile.h) serves any text of the same shape: the same bytes
** but for the digits of its integer literals. The shape is found with the tokenizer, so digits
** inside names, strings, numbers with a fraction and comments stay part of it. A program is kept
** only when every integer literal of its text became a slot, so that nothing else in it can
** depend on one of them, and only for a text that is one whole statement.
**
** A program depends on nothing but the schema it was compiled against, never on the file's rows:
** an entry is served only while the catalog it names is the connection's current one, which is
** itself re-read whenever the schema cookie moves. The cache holds a fixed number of entries.
*/
#ifndef QUORVANE_SQLITE2_SQL_PLAN_CACHE_H
#define QUORVANE_SQLITE2_SQL_PLAN_CACHE_H

#ifndef QUORVANE_LAYER_SQLITE2_SQL
#error "plan_cache.h is inside the engine: only code that links sqlite2_sql may include it"
#endif

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "compile.h"
#include "compiled.h"

namespace sqlite2 {

// Where the integer literals of a text are.
struct LiteralSpan {
    size_t at = 0;  // offset of the first digit
    size_t n = 0;   // number of digits
};

// The shape of a statement's text: the text with the digits of each integer literal replaced by a
// mark, and where those digits were. False when the text cannot be given a shape (it holds the
// mark's byte itself).
bool statementShape(const char* sql, size_t n, std::string* shape, std::vector<LiteralSpan>* spans);

class PlanCache {
public:
    // The program kept for shape, compiled against catalog, with *literals set to the values of
    // the given text's literals; null when there is none.
    std::shared_ptr<const CompiledSelect> find(const std::string& shape,
                                               const std::vector<LiteralSpan>& spans, const char* sql,
                                               const Catalog* catalog, LiteralValues* literals);

    // Keeps program for shape when every literal in spans is one of its slots.
    void add(const std::string& shape, const std::vector<LiteralSpan>& spans,
             std::shared_ptr<const CompiledSelect> program);

private:
    struct Entry {
        std::shared_ptr<const CompiledSelect> program;
        std::vector<size_t> spanOfSlot;  // for each slot, which literal of the text fills it
    };
    static constexpr size_t kMaxEntries = 64;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_SQL_PLAN_CACHE_H
