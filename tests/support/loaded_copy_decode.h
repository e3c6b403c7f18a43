// A viewer's first use of a copy of the library that it loaded at run time:
// one plain frame decoded through the copy's exported functions.
#pragma once

#include "win32.h"

namespace pxtest {

// An exported function of the loaded copy, or null.
template <class Function>
Function exportedBy(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// Creates a 4x2 screen decoder of the loaded copy, decodes one plain frame
// and deletes it again; true when the canvas held the frame's pixels.
bool decodesAPlainFrame(HMODULE library);

}  // namespace pxtest
