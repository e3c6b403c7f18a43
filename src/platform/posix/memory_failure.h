// Memory that cannot be had fails a call as the Win32 call it stands in for
// fails (its failure result, last error ERROR_NOT_ENOUGH_MEMORY): no
// std::bad_alloc leaves the layer.
#pragma once

#include <new>
#include <stdexcept>

#include "growing_call.h"
#include "win32_kernel.h"

namespace pxgdi {

using pxmem::grown;

// The one object of type T for Tag, made in static storage on first use (no
// allocation that could fail) and never destroyed, so that nothing is freed
// under a late caller at exit.
template <class T, class Tag = T>
T& lasting() {
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* object = ::new (static_cast<void*>(storage)) T();
    return *object;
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
