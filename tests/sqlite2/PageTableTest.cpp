// The pager's index of cached pages against a plain map: long random runs of adds and removals,
// with page numbers in runs (as walks read them) and numbers that collide in a small table.
#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "sqlite2/file/page_table.h"

using sqlite2::PageTable;

namespace {

struct Page {
    uint32_t pgno;
};

}  // namespace

TEST(PageTableTest, AgreesWithAMapThroughManyAddsAndRemovals) {
    struct Case {
        const char* name;
        uint32_t span;  // page numbers drawn from 1..span
        size_t limit;   // members kept at most, as the cache keeps a budget
    } cases[] = {
        {"few numbers, many collisions", 200, 150},
        {"runs of consecutive pages", 5000, 3000},
        {"numbers over the whole range", 0xFFFFFFFEu, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageTable<Page> table;
        std::unordered_map<uint32_t, Page*> model;
        std::vector<Page> pages(c.limit + 1);
        std::vector<Page*> spare;
        for (Page& p : pages) spare.push_back(&p);
        std::mt19937 rng(5);
        uint32_t next = 1;
        for (int step = 0; step < 60000; step++) {
            // Mostly the page after the last one, as a walk reads; now and then anywhere.
            uint32_t pgno = rng() % 4 == 0 ? 1 + uint32_t(rng() % c.span) : next;
            next = pgno % c.span + 1;
            auto found = model.find(pgno);
            ASSERT_EQ(table.find(pgno), found == model.end() ? nullptr : found->second) << pgno;
            if (found == model.end()) {
                if (model.size() == c.limit) {  // drop one member, as eviction does
                    auto victim = model.begin();
                    std::advance(victim, rng() % model.size());
                    table.erase(victim->first);
                    spare.push_back(victim->second);
                    model.erase(victim);
                }
                Page* p = spare.back();
                spare.pop_back();
                p->pgno = pgno;
                table.insert(pgno, p);
                model[pgno] = p;
            } else if (rng() % 3 == 0) {
                table.erase(pgno);
                spare.push_back(found->second);
                model.erase(found);
            }
            ASSERT_EQ(table.size(), model.size());
        }
        size_t seen = 0;
        table.forEach([&](Page* p) {
            seen++;
            EXPECT_EQ(model.at(p->pgno), p);
        });
        EXPECT_EQ(seen, model.size());
        table.erase(0xFFFFFFFFu);  // absent: nothing changes
        EXPECT_EQ(table.size(), model.size());
        table.clear();
        EXPECT_EQ(table.size(), 0u);
        for (const auto& entry : model) EXPECT_EQ(table.find(entry.first), nullptr);
    }
}
