// Allocations that can fail. The library makes none that throws: a failure
// takes the caller's own way out (its log line and result, or the invalid-data
// code while decoding), so that no std::bad_alloc leaves the library.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>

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

// Runs one growing call of a standard container; false, with the container
// as it was, when memory is short.
template <class Grow>
[[nodiscard]] bool tryGrow(Grow&& grow) noexcept {
    try {
        grow();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

template <class Container>
[[nodiscard]] bool tryResize(Container& container, std::size_t n) noexcept {
    return tryGrow([&] { container.resize(n); });
}

template <class Container>
[[nodiscard]] bool tryReserve(Container& container, std::size_t n) noexcept {
    return tryGrow([&] { container.reserve(n); });
}

}  // namespace ns17
