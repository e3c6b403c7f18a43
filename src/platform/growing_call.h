// One growing call of a standard container (resize, reserve, push_back,
// insert), for code that lets no std::bad_alloc out: our Win32 layer and the
// library alike.
#pragma once

#include <new>
#include <stdexcept>

namespace pxmem {

// False, with the container as it was, when memory is short.
template <class Grow>
[[nodiscard]] bool grown(Grow&& grow) noexcept {
    try {
        grow();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

}  // namespace pxmem
