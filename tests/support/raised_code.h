// The structured exception that a body raises, or its code alone; code 0 and
// a null address when it raises none.
#pragma once

#include <cstdint>
#include <utility>

#include "host/host_exceptions.h"

namespace pxtest {

using pxhost::RaisedException;

template <class Body>
RaisedException raisedException(Body&& body) {
    return pxhost::raisedException(std::forward<Body>(body));
}

template <class Body>
std::uint32_t raisedCode(Body&& body) {
    return raisedException(std::forward<Body>(body)).code;
}

}  // namespace pxtest
