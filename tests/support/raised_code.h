// The code of the structured exception that a body raises; 0 when it raises none.
#pragma once

#include <cstdint>

#include "pixora/PixoraMobile.h"

namespace pxtest {

template <class Body>
std::uint32_t raisedCode(Body&& body) {
    try {
        body();
    } catch (const StructuredException& e) {
        return e.code;
    }
    return 0;
}

}  // namespace pxtest
