// Owns one GDI region: the dirty area of a canvas, or a clip being built.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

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
    // Unites count rectangles in one pass: one region made of all of them,
    // one combination. Same result codes as AddRect.
    int AddRects(const RECT* rects, std::size_t count);
    // Keeps rect to be united with the others at the next use of the handle,
    // so that many rectangles cost one pass rather than one combination each.
    // What is kept stays within the size of the region itself (and a batch).
    void Gather(const RECT& rect);

    // The region, with every gathered rectangle united into it.
    HRGN Handle() const;
    // Runs take(region) under the gather lock, every gathered rectangle united
    // into the region first, and empties the region when take returns true: a
    // rectangle gathered meanwhile waits for the next use, and two takes at
    // once run one after the other. take must not gather into this region.
    template <class Take>
    void TakeAll(Take&& take) {
        const std::lock_guard<std::mutex> lock(m_gatherLock);
        if (!m_gathered.empty()) {
            UniteGathered();
        }
        if (take(m_hRgn)) {
            SetRectRgn(m_hRgn, 0, 0, 0, 0);
        }
    }

private:
    void UniteGathered() const;

    HRGN m_hRgn;
    // A canvas gathers on the decoding thread while its flush timer, on the
    // window's thread, takes the handle.
    mutable std::mutex m_gatherLock;
    mutable std::vector<RECT> m_gathered;
    mutable std::size_t m_uniteAt;
};
