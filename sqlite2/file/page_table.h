/*
** The pager's index of cached pages: page number -> CachedPage*.
**
** Every step of every b-tree descent looks a page up here, so the lookup is kept to one slot
** load in the common case. The slots form one power-of-two array of (page number, page) pairs
** with linear probing; page number 0, which no page has, marks an empty slot. The array is kept
** at most half full, so a probe run is short, and a page number is spread over the array by a
** multiplicative hash, since the pages of a walk come in runs of consecutive numbers that would
** otherwise fill neighbouring slots into long runs.
**
** Removal moves later members of the probe run back into the freed slot where their home slot
** allows it, so no tombstones build up over the many evictions of a long export and a lookup
** never has to search past an empty slot.
*/
#ifndef QUORVANE_SQLITE2_FILE_PAGE_TABLE_H
#define QUORVANE_SQLITE2_FILE_PAGE_TABLE_H

#ifndef QUORVANE_LAYER_SQLITE2_FILE
#error "page_table.h is inside the engine: only code that links sqlite2_file may include it"
#endif

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sqlite2 {

template <typename Page>
class PageTable {
public:
    // The page of that number, or null.
    Page* find(uint32_t pgno) const {
        if (count_ == 0) return nullptr;
        for (size_t i = home(pgno);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.pgno == pgno) return s.page;
            if (s.pgno == 0) return nullptr;
        }
    }

    // Adds pgno (not 0, not present) -> page.
    void insert(uint32_t pgno, Page* page) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        place(pgno, page);
        count_++;
    }

    // Removes pgno if present.
    void erase(uint32_t pgno) {
        if (count_ == 0) return;
        size_t i = home(pgno);
        while (slots_[i].pgno != pgno) {
            if (slots_[i].pgno == 0) return;
            i = (i + 1) & mask_;
        }
        // i is free now. A later slot of the run may move back into it only if its home slot is
        // not in the cyclic range (i, j]: there a lookup would start after i and miss it.
        for (size_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
            if (slots_[j].pgno == 0) break;
            const size_t h = home(slots_[j].pgno);
            if (((j - h) & mask_) >= ((j - i) & mask_)) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = Slot();
        count_--;
    }

    size_t size() const { return count_; }

    // Calls f(page) for every page; f may not change the table.
    template <typename F>
    void forEach(F f) const {
        for (const Slot& s : slots_)
            if (s.pgno != 0) f(s.page);
    }

    // Forgets every page; the array is kept for the next snapshot.
    void clear() {
        if (count_ == 0) return;
        for (Slot& s : slots_) s = Slot();
        count_ = 0;
    }

private:
    struct Slot {
        uint32_t pgno = 0;
        Page* page = nullptr;
    };

    size_t home(uint32_t pgno) const { return size_t((pgno * 0x9E3779B1u) >> shift_) & mask_; }

    void place(uint32_t pgno, Page* page) {
        size_t i = home(pgno);
        while (slots_[i].pgno != 0) i = (i + 1) & mask_;
        slots_[i] = Slot{pgno, page};
    }

    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        const size_t size = old.empty() ? 64 : old.size() * 2;
        slots_.resize(size);
        mask_ = size - 1;
        int bits = 0;
        while ((size_t(1) << bits) < size) bits++;
        shift_ = 32 - bits;
        for (const Slot& s : old)
            if (s.pgno != 0) place(s.pgno, s.page);
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    int shift_ = 32;
    size_t count_ = 0;
};

}  // namespace sqlite2

#endif
