// The operator new family of the suites that watch allocations: counted while
// an AllocationCount lives, refused while an AllocationLimit or a
// RefusedAllocations lives. It is
// defined in test_allocator.cpp, and a program may define it only once, so
// that file is not in the support library: tests/CMakeLists.txt links it into
// every suite that includes this header (seen at the configure step), and
// into no other. malloc is neither counted nor refused: what libjpeg and zlib
// take for themselves (libjpeg's pools of each image) is theirs, not the
// library's.
#pragma once

#include <cstddef>

namespace pxtest {

// Counts the operator new calls of the whole process, every thread.
class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    // Allocations since this object was made.
    long allocations() const;

private:
    long m_start = 0;
};

// While one lives, every operator new of more than `bytes` fails as exhausted
// memory does (std::bad_alloc, or null from the nothrow forms): the limits of
// a 32-bit process, met on a 64-bit host.
class AllocationLimit {
public:
    explicit AllocationLimit(std::size_t bytes);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    std::size_t m_previous;
};

// Allocations made by the second and later of `repeats` runs of body: the
// first run may make the buffers that the steady state keeps.
template <class Body>
long allocationsAfterTheFirst(int repeats, Body&& body) {
    body();
    const AllocationCount count;
    for (int i = 1; i < repeats; ++i) body();
    return count.allocations();
}

// Makes allocations without exceptions (new (std::nothrow)) return null, so
// that the library's way out of a failed allocation runs: those of single
// objects of one size, or those of arrays. One at a time.
class RefusedAllocations {
public:
    template <class T>
    static RefusedAllocations objectsOf() {
        return RefusedAllocations(sizeof(T), false);
    }
    static RefusedAllocations arrays() { return RefusedAllocations(0, true); }

    ~RefusedAllocations();
    RefusedAllocations(const RefusedAllocations&) = delete;
    RefusedAllocations& operator=(const RefusedAllocations&) = delete;

private:
    RefusedAllocations(std::size_t objectSize, bool arrays);
};

// While one lives, the allocation numbered `index` (0 for the first one made
// after it) fails as exhausted memory does, whatever its form: std::bad_alloc
// from the throwing forms, null from the nothrow ones. Every thread counts.
class RefusedAllocationAt {
public:
    explicit RefusedAllocationAt(long index);
    ~RefusedAllocationAt();
    RefusedAllocationAt(const RefusedAllocationAt&) = delete;
    RefusedAllocationAt& operator=(const RefusedAllocationAt&) = delete;

    // Whether the allocation of that number was made, and refused.
    bool refused() const;
};

}  // namespace pxtest
