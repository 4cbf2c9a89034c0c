// RecycledBlocks: memory blocks of one size, a freed one kept for the next request.
//
// Every statement the model runs makes a cursor and the counter of its handle, and frees both
// before the next statement: one kept block of each size serves them all without a trip through
// the heap. The block is kept in an atomic slot, so threads may share it, and no per-thread
// storage is needed (which some run times reach only through a locked lookup). A freed block
// that finds the slot taken goes back to the heap; the kept one is the heap's again only when
// the process ends.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

namespace sqliteplus {

template <size_t Size>
class RecycledBlocks {
public:
    static void* take() {
        void* block = spare().exchange(nullptr, std::memory_order_acquire);
        return block ? block : ::operator new(Size);
    }

    static void give(void* block) noexcept {
        if (!block) return;
        void* empty = nullptr;
        if (!spare().compare_exchange_strong(empty, block, std::memory_order_release,
                                             std::memory_order_relaxed)) {
            ::operator delete(block);
        }
    }

private:
    static std::atomic<void*>& spare() {
        static std::atomic<void*> slot{nullptr};
        return slot;
    }
};

}  // namespace sqliteplus
