// The Set and Get calls of one device-context attribute (background colour,
// stretch mode, graphics mode), under the layer lock.
#pragma once

#include <utility>

#include "gdi_objects.h"

namespace pxgdi {

// The previous value; `failed` when the handle is no DC, or when accepts(dc)
// refuses the new value (ERROR_INVALID_PARAMETER).
template <class T, class Accepts>
T exchangeAttribute(HDC hdc, T DeviceContext::*attribute, T value, T failed, Accepts accepts) {
    LayerLock lock(layerMutex());
    DeviceContext* dc = checkedLookup<DeviceContext>(hdc);
    if (dc == nullptr) return failed;
    if (!accepts(*dc)) {
        fail(ERROR_INVALID_PARAMETER);
        return failed;
    }
    return std::exchange(dc->*attribute, value);
}

// The value; `failed` when the handle is no DC.
template <class T>
T attributeOf(HDC hdc, T DeviceContext::*attribute, T failed) {
    LayerLock lock(layerMutex());
    const DeviceContext* dc = checkedLookup<DeviceContext>(hdc);
    return dc != nullptr ? dc->*attribute : failed;
}

}  // namespace pxgdi
