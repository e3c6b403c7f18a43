// Allocations that can fail. The library makes none that throws: a failure
// takes the caller's own way out (its log line and result, or the invalid-data
// code while decoding), so that no std::bad_alloc leaves the library.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

#include "growing_call.h"

namespace ns17 {

// n elements, value-initialised only when T asks for it; null when memory is short.
template <class T>
std::unique_ptr<T[]> allocateArray(std::size_t n) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

// The same, all elements zero.
template <class T>
std::unique_ptr<T[]> allocateZeroedArray(std::size_t n) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]());
}

using pxmem::grown;

template <class Container>
[[nodiscard]] bool tryResize(Container& container, std::size_t n) noexcept {
    return grown([&] { container.resize(n); });
}

template <class Container>
[[nodiscard]] bool tryReserve(Container& container, std::size_t n) noexcept {
    return grown([&] { container.reserve(n); });
}

}  // namespace ns17
