// Memory that cannot be had fails a call as the Win32 call it stands in for
// fails (its failure result, last error ERROR_NOT_ENOUGH_MEMORY): no
// std::bad_alloc leaves the layer.
#pragma once

#include <new>
#include <stdexcept>

#include "win32_kernel.h"

namespace pxgdi {

// One growing step of a standard container; false, with the container as it
// was, when memory is short.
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

// body's result, or `failure` with the last error set when it ran out of
// memory. Other exceptions (a viewer's paint handler) pass unchanged.
template <class Result, class Body>
Result orOutOfMemory(Result failure, Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return failure;
}

}  // namespace pxgdi
