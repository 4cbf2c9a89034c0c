// Counting replacements of the global allocation functions (see HeapMeter.h). Each block carries
// its size in a header in front of it, so that the count goes down again when it is freed.
#include "support/HeapMeter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> gLive{0};
std::atomic<size_t> gPeak{0};
constexpr size_t kHeader = 16;  // keeps the caller's block 16-byte aligned

void* countedAlloc(size_t n) {
    void* p = std::malloc(n + kHeader);
    if (!p) return nullptr;
    *static_cast<size_t*>(p) = n;
    size_t now = gLive.fetch_add(n) + n;
    size_t peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(p) + kHeader;
}

void countedFree(void* q) {
    if (!q) return;
    void* p = static_cast<char*>(q) - kHeader;
    gLive.fetch_sub(*static_cast<size_t*>(p));
    std::free(p);
}

}  // namespace

void* operator new(size_t n) {
    void* p = countedAlloc(n);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return countedAlloc(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return countedAlloc(n); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, size_t) noexcept { countedFree(p); }
void operator delete[](void* p, size_t) noexcept { countedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { countedFree(p); }

namespace heapmeter {

size_t liveBytes() { return gLive.load(); }

Peak::Peak() : start_(gLive.load()) { gPeak.store(start_); }

size_t Peak::peakAbove() const {
    size_t peak = gPeak.load();
    return peak > start_ ? peak - start_ : 0;
}

}  // namespace heapmeter
