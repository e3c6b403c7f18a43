// The structured exception that a body raises, or its code alone; code 0 and
// a null address when it raises none.
#pragma once

#include <cstdint>
#include <utility>

#include "pixora/PixoraMobile.h"

namespace pxtest {

template <class Body>
StructuredException raisedException(Body&& body) {
    try {
        body();
    } catch (const StructuredException& e) {
        return e;
    }
    return StructuredException{};
}

template <class Body>
std::uint32_t raisedCode(Body&& body) {
    return raisedException(std::forward<Body>(body)).code;
}

}  // namespace pxtest
