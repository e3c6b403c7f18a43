#include "test_allocator.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> g_scopes{0};
std::atomic<long> g_allocations{0};
std::atomic<std::size_t> g_limit{SIZE_MAX};
std::atomic<std::size_t> g_refusedObjectSize{0};  // 0: none
std::atomic<bool> g_refuseArrays{false};

// The number of the allocation to refuse, counted down to it; -1: none.
std::atomic<long> g_refuseCountdown{-1};
std::atomic<bool> g_refusedOne{false};

// True for the one allocation RefusedAllocationAt names.
bool refusedInTurn() noexcept {
    long left = g_refuseCountdown.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (g_refuseCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            if (left != 0) return false;
            g_refusedOne = true;
            return true;
        }
    }
    return false;
}

void* counted(std::size_t size) noexcept {
    if (g_scopes.load(std::memory_order_relaxed) > 0) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (size > g_limit.load(std::memory_order_relaxed) || refusedInTurn()) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* countedAligned(std::size_t size, std::align_val_t alignment) noexcept {
    const std::size_t align = static_cast<std::size_t>(alignment);
    if (g_scopes.load(std::memory_order_relaxed) > 0) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (size > g_limit.load(std::memory_order_relaxed) || refusedInTurn()) return nullptr;
#ifdef _WIN32
    return _aligned_malloc(std::max<std::size_t>(size, 1), align);
#else
    // aligned_alloc wants a size that is a positive multiple of the alignment.
    return std::aligned_alloc(align, (std::max<std::size_t>(size, 1) + align - 1) / align * align);
#endif
}

// The Windows run time frees aligned blocks with their own function.
void freeAligned(void* p) noexcept {
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
}

void* orThrow(void* p) {
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

namespace pxtest {

AllocationCount::AllocationCount() {
    ++g_scopes;
    m_start = g_allocations.load();
}

AllocationCount::~AllocationCount() { --g_scopes; }

long AllocationCount::allocations() const { return g_allocations.load() - m_start; }

AllocationLimit::AllocationLimit(std::size_t bytes) : m_previous(g_limit.exchange(bytes)) {}

AllocationLimit::~AllocationLimit() { g_limit.store(m_previous); }
RefusedAllocations::RefusedAllocations(std::size_t objectSize, bool arrays) {
    g_refusedObjectSize = objectSize;
    g_refuseArrays = arrays;
}

RefusedAllocations::~RefusedAllocations() {
    g_refusedObjectSize = 0;
    g_refuseArrays = false;
}

RefusedAllocationAt::RefusedAllocationAt(long index) {
    g_refusedOne = false;
    g_refuseCountdown = index;
}

RefusedAllocationAt::~RefusedAllocationAt() { g_refuseCountdown = -1; }

bool RefusedAllocationAt::refused() const { return g_refusedOne; }

}  // namespace pxtest

// The whole family, so that every allocation of the program, the shared
// libraries' included, comes from the one watched allocator.
void* operator new(std::size_t size) { return orThrow(counted(size)); }
void* operator new[](std::size_t size) { return orThrow(counted(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    const std::size_t refused = g_refusedObjectSize.load(std::memory_order_relaxed);
    return refused != 0 && size == refused ? nullptr : counted(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return g_refuseArrays.load(std::memory_order_relaxed) ? nullptr : counted(size);
}
void* operator new(std::size_t size, std::align_val_t a) { return orThrow(countedAligned(size, a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return orThrow(countedAligned(size, a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return countedAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return countedAligned(size, a);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { freeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { freeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { freeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { freeAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { freeAligned(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { freeAligned(p); }
