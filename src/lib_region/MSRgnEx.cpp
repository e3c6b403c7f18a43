#include "lib_region/MSRgnEx.h"

#include <algorithm>
#include <cstring>

#include "utils/allocation.h"
#include "utils/logger.h"

namespace {

// Gathered rectangles are united at least this many at a time, and never
// fewer than the region holds, so that each union costs a bounded amount per
// rectangle whatever the region has grown to.
constexpr std::size_t kGatherBatch = 1024;

std::vector<unsigned char>& regionDataScratch() {
    thread_local std::vector<unsigned char> data;
    return data;
}

std::size_t rectCount(HRGN region) {
    const DWORD bytes = GetRegionData(region, 0, nullptr);
    return bytes > sizeof(RGNDATAHEADER) ? (bytes - sizeof(RGNDATAHEADER)) / sizeof(RECT) : 0;
}

int uniteOne(HRGN region, const RECT& rect) {
    HRGN added = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
    if (added == nullptr) {
        return ERROR;
    }
    const int result = CombineRgn(region, region, added, RGN_OR);
    DeleteObject(added);
    return result;
}

// One region made of all the rectangles, then one combination. Edges are
// taken in order, as CreateRectRgn takes them. Without memory for the region
// data the rectangles are united one at a time: slower, and nothing is lost.
int uniteRects(HRGN region, const RECT* rects, std::size_t count) {
    std::vector<unsigned char>& data = regionDataScratch();
    const std::size_t bytes = sizeof(RGNDATAHEADER) + count * sizeof(RECT);
    if (data.size() < bytes && !ns17::tryResize(data, bytes)) {
        int result = ERROR;
        for (std::size_t i = 0; i < count; ++i) {
            result = uniteOne(region, rects[i]);
        }
        return result;
    }
    RGNDATAHEADER header{sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(count),
                         static_cast<DWORD>(count * sizeof(RECT)), RECT{0, 0, 0, 0}};
    for (std::size_t i = 0; i < count; ++i) {
        const RECT r{std::min(rects[i].left, rects[i].right), std::min(rects[i].top, rects[i].bottom),
                     std::max(rects[i].left, rects[i].right), std::max(rects[i].top, rects[i].bottom)};
        RECT& bound = header.rcBound;
        bound = i == 0 ? r
                       : RECT{std::min(bound.left, r.left), std::min(bound.top, r.top), std::max(bound.right, r.right),
                              std::max(bound.bottom, r.bottom)};
        std::memcpy(data.data() + sizeof header + i * sizeof r, &r, sizeof r);
    }
    std::memcpy(data.data(), &header, sizeof header);
    HRGN added = ExtCreateRegion(nullptr, static_cast<DWORD>(bytes), reinterpret_cast<const RGNDATA*>(data.data()));
    if (added == nullptr) {
        return ERROR;
    }
    const int result = CombineRgn(region, region, added, RGN_OR);
    DeleteObject(added);
    return result;
}

}  // namespace

MSRgnEx::MSRgnEx() : m_hRgn(CreateRectRgn(0, 0, 0, 0)), m_uniteAt(kGatherBatch) {}

MSRgnEx::~MSRgnEx() {
    // Null when memory was short at construction.
    if (m_hRgn != nullptr) {
        PX_ASSERT(::DeleteObject(m_hRgn));
    }
}

int MSRgnEx::AddRect(const RECT& rect) { return uniteOne(m_hRgn, rect); }

int MSRgnEx::AddRects(const RECT* rects, std::size_t count) { return uniteRects(m_hRgn, rects, count); }

void MSRgnEx::Gather(const RECT& rect) {
    const std::lock_guard<std::mutex> lock(m_gatherLock);
    // The first reserve is the only one a message usually needs; without room
    // the rectangle is united at once.
    if (m_gathered.size() == m_gathered.capacity() &&
        !ns17::tryReserve(m_gathered, std::max(kGatherBatch, 2 * m_gathered.capacity()))) {
        if (!m_gathered.empty()) {
            UniteGathered();
        }
        AddRect(rect);
        return;
    }
    m_gathered.push_back(rect);
    if (m_gathered.size() >= m_uniteAt) {
        UniteGathered();
    }
}

HRGN MSRgnEx::Handle() const {
    const std::lock_guard<std::mutex> lock(m_gatherLock);
    if (!m_gathered.empty()) {
        UniteGathered();
    }
    return m_hRgn;
}

void MSRgnEx::UniteGathered() const {
    uniteRects(m_hRgn, m_gathered.data(), m_gathered.size());
    m_gathered.clear();
    m_uniteAt = std::max(kGatherBatch, rectCount(m_hRgn));
}
