// Counts the operator new calls of the whole process, every thread, while an
// AllocationCount lives. malloc is not counted: what libjpeg and zlib take for
// themselves (libjpeg's pools of each image) is theirs, not the library's. The counting operator new family is defined in
// allocation_counter.cpp; a program may define it only once, so that file is
// not in the support library: tests/CMakeLists.txt links it into every suite
// that includes this header, and into no other.
#pragma once

namespace pxtest {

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

// Allocations made by the second and later of `repeats` runs of body: the
// first run may make the buffers that the steady state keeps.
template <class Body>
long allocationsAfterTheFirst(int repeats, Body&& body) {
    body();
    const AllocationCount count;
    for (int i = 1; i < repeats; ++i) body();
    return count.allocations();
}

}  // namespace pxtest
