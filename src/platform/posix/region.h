// A set of pixels as an exact union of half-open rectangles, kept in the
// canonical banded form: bands sorted top to bottom, each band's rectangles
// sharing its top and bottom, sorted left to right and never touching; no two
// vertically touching bands with the same spans. Equal sets have equal forms.
#pragma once

#include <cstdint>
#include <vector>

#include "win32_types.h"

namespace pxgdi {

class Region {
public:
    enum class Op { And, Or, Xor, Diff };

    const std::vector<RECT>& rects() const { return m_rects; }
    const RECT& box() const { return m_box; }
    bool empty() const { return m_rects.empty(); }
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int kind() const;

    void clear();
    // An empty rectangle gives the empty region; edges are taken in order.
    void setRect(const RECT& r);
    // Intersects with a rectangle.
    void clipTo(const RECT& r);
    // False, and nothing moved, when a coordinate would leave 32 bits.
    bool offset(std::int64_t dx, std::int64_t dy);
    bool contains(LONG x, LONG y) const;
    bool operator==(const Region& other) const;

    // result = a op b; result may be a or b. Allocates only to grow capacity.
    static void combine(Region& result, const Region& a, const Region& b, Op op);

    // The union of count rectangles in any order, overlapping or not, edges
    // taken in order as setRect does: rectangles sharing a top and bottom form
    // one band each, and the bands are united pairwise, as a merge sort unites
    // runs. False, with the region unchanged, when the union or a partial
    // union would hold more than kMaxBuiltRects rectangles.
    bool setRects(const RECT* rects, std::size_t count);
    static constexpr std::size_t kMaxBuiltRects = std::size_t(1) << 21;

    // The banded-form invariants; checked after every change in debug builds.
    bool valid() const;

private:
    void finish();

    std::vector<RECT> m_rects;
    RECT m_box{0, 0, 0, 0};
};

}  // namespace pxgdi
