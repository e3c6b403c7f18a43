#include "lib_region/MSRgnEx.h"

#include "utils/logger.h"

MSRgnEx::MSRgnEx() : m_hRgn(CreateRectRgn(0, 0, 0, 0)) {}

MSRgnEx::~MSRgnEx() { PX_ASSERT(::DeleteObject(m_hRgn)); }

int MSRgnEx::AddRect(const RECT& rect) {
    HRGN added = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
    if (added == nullptr) {
        return ERROR;
    }
    const int result = CombineRgn(m_hRgn, m_hRgn, added, RGN_OR);
    DeleteObject(added);
    return result;
}
