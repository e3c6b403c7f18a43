// Owns one GDI region: the dirty area of a canvas.
#pragma once

#include "win32.h"

class MSRgnEx {
public:
    MSRgnEx();  // an empty region
    ~MSRgnEx();
    MSRgnEx(const MSRgnEx&) = delete;
    MSRgnEx& operator=(const MSRgnEx&) = delete;

    // Unites rect into the region. Returns the combination result, or ERROR (0)
    // and leaves the region as it was when no region could be made for rect.
    int AddRect(const RECT& rect);

    HRGN Handle() const { return m_hRgn; }

private:
    HRGN m_hRgn;
};
