// RecycledBlocks: memory blocks of one size, kept for reuse by the thread that frees them.
//
// Every statement the model runs makes a cursor and the counter of its handle, and frees both
// before the next statement; a short list of freed blocks hands the same memory out again
// without a trip through the heap. A thread keeps at most kKeep blocks; more go back to the
// heap. The list has no destructor (so no block is used after it is gone at the end of a
// thread): the few blocks a thread keeps are the heap's again only when the process ends.
#pragma once

#include <cstddef>
#include <new>

namespace sqliteplus {

template <size_t Size>
class RecycledBlocks {
public:
    static void* take() {
        List& list = freed();
        if (Node* n = list.head) {
            list.head = n->next;
            --list.count;
            return n;
        }
        return ::operator new(kBlock);
    }

    static void give(void* block) noexcept {
        if (!block) return;
        List& list = freed();
        if (list.count >= kKeep) {
            ::operator delete(block);
            return;
        }
        Node* n = static_cast<Node*>(block);
        n->next = list.head;
        list.head = n;
        ++list.count;
    }

private:
    struct Node {
        Node* next;
    };
    struct List {
        Node* head;
        int count;
    };
    static constexpr size_t kBlock = Size < sizeof(Node) ? sizeof(Node) : Size;
    static constexpr int kKeep = 16;

    static List& freed() {
        thread_local List list = {nullptr, 0};
        return list;
    }
};

}  // namespace sqliteplus
