// How a viewer catches the library's decoding failures on either platform:
// a structured exception handled on Windows, a StructuredException caught
// elsewhere. Code 0 and a null address when the body raises none.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "host_kernel.h"
#include "pixora/PixoraMobile.h"

namespace pxhost {

struct RaisedException {
    std::uint32_t code;
    const void* address;
};

template <class Body>
RaisedException raisedException(Body&& body) {
#ifdef _WIN32
    CaughtException caught{};
    auto call = [](void* context) { (*static_cast<std::remove_reference_t<Body>*>(context))(); };
    if (catchStructured(call, &body, &caught)) {
        return RaisedException{static_cast<std::uint32_t>(caught.code), caught.address};
    }
#else
    try {
        std::forward<Body>(body)();
    } catch (const StructuredException& e) {
        return RaisedException{e.code, e.address};
    }
#endif
    return RaisedException{0, nullptr};
}

// Raises code as the viewer's own code does (its payload Read, say): a
// structured exception on Windows, whose address the system records; a thrown
// StructuredException with the given address elsewhere.
[[noreturn]] inline void raiseAsViewer(std::uint32_t code, const void* address) {
#ifdef _WIN32
    (void)address;
    RaiseException(code, 0, 0, nullptr);
    __builtin_unreachable();
#else
    throw StructuredException{code, address};
#endif
}

}  // namespace pxhost
