/*
 * Stores a set of pixels as disjoint half-open rectangles in bands, ordered top to bottom and then
 * left to right. Rectangles of a band share top and bottom and never touch each other, and
 * vertically touching bands with equal spans are merged, so equal sets have equal lists. combine()
 * sweeps two regions downwards, combineSpans() resolves each strip from left to right, and
 * emitBand() restores the merged form. setRects() builds on the same sweep. Code that changes the
 * rectangles must bring the bounding box up to date, normally through finish(), which also asserts
 * these rules.
 */
#include "region.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "win32_gdi.h"

namespace pxgdi {
namespace {

// Lies beyond every LONG, so an exhausted operand loses each std::min against a real coordinate.
constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();

struct Span {
    LONG left;
    LONG right;
};

// Scratch of the calling thread: combining allocates only while it grows.
thread_local std::vector<RECT> t_out;
thread_local std::vector<Span> t_spans;

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The index just past the band that begins at start. Comparing tops is enough because two bands of
// a region never share one.
std::size_t bandEnd(const std::vector<RECT>& rects, std::size_t start) {
    std::size_t end = start;
    while (end < rects.size() && rects[end].top == rects[start].top) ++end;
    return end;
}

bool keeps(Region::Op op, bool inA, bool inB) {
    switch (op) {
    case Region::Op::And: return inA && inB;
    case Region::Op::Or: return inA || inB;
    case Region::Op::Xor: return inA != inB;
    case Region::Op::Diff: return inA && !inB;
    }
    return false;
}

// The spans of one band of a op b; either band may be absent (begin == end).
void combineSpans(const RECT* a, std::size_t na, const RECT* b, std::size_t nb, Region::Op op,
                  std::vector<Span>& out) {
    out.clear();
    // Edges are numbered left, right, left, right along the band, so an odd count of passed edges
    // means the sweep is inside a rectangle.
    auto edge = [](const RECT* r, std::size_t i) -> std::int64_t {
        return (i & 1) ? r[i >> 1].right : r[i >> 1].left;
    };
    std::size_t pa = 0;
    std::size_t pb = 0;
    bool inside = false;
    LONG start = 0;
    while (pa < 2 * na || pb < 2 * nb) {
        std::int64_t xa = pa < 2 * na ? edge(a, pa) : kNone;
        std::int64_t xb = pb < 2 * nb ? edge(b, pb) : kNone;
        std::int64_t x = std::min(xa, xb);
        // Edges at the same x are passed together, before the state is tested. That joins touching
        // spans: [0,5) or [5,9) stays inside at 5 and yields [0,9).
        if (xa == x) ++pa;
        if (xb == x) ++pb;
        bool now = keeps(op, (pa & 1) != 0, (pb & 1) != 0);
        // A span opens or closes only when the outcome changes, so output spans never touch.
        if (now != inside) {
            if (now) {
                start = LONG(x);
            } else {
                out.push_back({start, LONG(x)});
            }
            inside = now;
        }
    }
}

// Appends the band [top, bottom) or extends the previous band when it touches
// it with the same spans.
void emitBand(std::vector<RECT>& out, std::size_t& lastBand, LONG top, LONG bottom,
              const std::vector<Span>& spans) {
    // An empty strip leaves a gap, and the next band's top then no longer meets the last bottom,
    // so nothing merges across it.
    if (spans.empty()) return;
    // lastBand starts as the largest size_t, which fails the first test while there is no band
    // yet. The subtraction gives the number of rectangles in the last band.
    if (lastBand < out.size() && out[lastBand].bottom == top &&
        out.size() - lastBand == spans.size()) {
        bool same = true;
        for (std::size_t i = 0; i < spans.size() && same; ++i) {
            same = out[lastBand + i].left == spans[i].left && out[lastBand + i].right == spans[i].right;
        }
        if (same) {
            for (std::size_t i = lastBand; i < out.size(); ++i) out[i].bottom = bottom;
            return;
        }
    }
    lastBand = out.size();
    for (const Span& s : spans) out.push_back({s.left, top, s.right, bottom});
}

}  // namespace

int Region::kind() const {
    if (m_rects.empty()) return NULLREGION;
    return m_rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void Region::clear() {
    m_rects.clear();
    m_box = {0, 0, 0, 0};
}

// Corners may come in either order; a rectangle without width or height gives the empty region.
void Region::setRect(const RECT& r) {
    LONG left = std::min(r.left, r.right);
    LONG right = std::max(r.left, r.right);
    LONG top = std::min(r.top, r.bottom);
    LONG bottom = std::max(r.top, r.bottom);
    m_rects.clear();
    if (left < right && top < bottom) m_rects.push_back({left, top, right, bottom});
    finish();
}

void Region::clipTo(const RECT& r) {
    // Kept per thread so that its storage is reused from call to call.
    thread_local Region clip;
    clip.setRect(r);
    combine(*this, *this, clip, Op::And);
}

bool Region::offset(std::int64_t dx, std::int64_t dy) {
    if (m_rects.empty()) return true;
    constexpr std::int64_t lo = std::numeric_limits<LONG>::min();
    constexpr std::int64_t hi = std::numeric_limits<LONG>::max();
    // The box encloses every rectangle, so testing it alone covers them all, and a failure leaves
    // the region unmoved. The sums are 64-bit to let the overflow show.
    if (m_box.left + dx < lo || m_box.right + dx > hi || m_box.top + dy < lo ||
        m_box.bottom + dy > hi) {
        return false;
    }
    for (RECT& r : m_rects) {
        r.left = LONG(r.left + dx);
        r.right = LONG(r.right + dx);
        r.top = LONG(r.top + dy);
        r.bottom = LONG(r.bottom + dy);
    }
    finish();
    return true;
}

bool Region::contains(LONG x, LONG y) const {
    for (const RECT& r : m_rects) {
        // Tops never decrease along the list, so no later rectangle can hold the point.
        if (r.top > y) break;
        if (y < r.bottom && x >= r.left && x < r.right) return true;
    }
    return false;
}

bool Region::operator==(const Region& other) const {
    return std::equal(m_rects.begin(), m_rects.end(), other.m_rects.begin(), other.m_rects.end(),
                      sameRect);
}

// Sweeps y through strips in which neither operand changes its band. The result may be one of the
// operands, since the output is gathered in scratch and assigned only after both have been read.
void Region::combine(Region& result, const Region& a, const Region& b, Op op) {
    const std::vector<RECT>& ra = a.m_rects;
    const std::vector<RECT>& rb = b.m_rects;
    std::vector<RECT>& out = t_out;
    out.clear();
    std::size_t lastBand = std::size_t(-1);
    std::size_t ia = 0;
    std::size_t ib = 0;
    std::int64_t y = std::min(ra.empty() ? kNone : ra[0].top, rb.empty() ? kNone : rb[0].top);
    for (;;) {
        while (ia < ra.size() && ra[ia].bottom <= y) ia = bandEnd(ra, ia);
        while (ib < rb.size() && rb[ib].bottom <= y) ib = bandEnd(rb, ib);
        bool aLeft = ia < ra.size();
        bool bLeft = ib < rb.size();
        if (!aLeft && !bLeft) break;
        // With one operand used up, And can add nothing more, and neither can Diff without its
        // first operand. Or and Xor go on with whichever is left.
        if (op == Op::And && (!aLeft || !bLeft)) break;
        if (op == Op::Diff && !aLeft) break;
        bool aActive = aLeft && ra[ia].top <= y;
        bool bActive = bLeft && rb[ib].top <= y;
        // Both operands have a gap here, so y jumps to the nearer top.
        if (!aActive && !bActive) {
            y = std::min(aLeft ? ra[ia].top : kNone, bLeft ? rb[ib].top : kNone);
            continue;
        }
        // The strip ends where the first operand changes: at the bottom of a band being crossed or
        // the top of one still ahead. Bands 0 to 10 and 5 to 15 give strips 0 to 5, 5 to 10 and 10
        // to 15.
        std::int64_t next = kNone;
        if (aLeft) next = std::min<std::int64_t>(next, aActive ? ra[ia].bottom : ra[ia].top);
        if (bLeft) next = std::min<std::int64_t>(next, bActive ? rb[ib].bottom : rb[ib].top);
        // An operand with no band in this strip passes an empty range, which counts as outside
        // everywhere.
        std::size_t ea = aActive ? bandEnd(ra, ia) : ia;
        std::size_t eb = bActive ? bandEnd(rb, ib) : ib;
        combineSpans(ra.data() + ia, ea - ia, rb.data() + ib, eb - ib, op, t_spans);
        emitBand(out, lastBand, LONG(y), LONG(next), t_spans);
        y = next;
    }
    result.m_rects.assign(out.begin(), out.end());
    result.finish();
}

namespace {

RECT ordered(const RECT& r) {
    return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom)};
}

// Top and bottom come first to bring the rectangles of one band together, then left so that a
// single pass can merge them.
bool bandBefore(const RECT& a, const RECT& b) {
    if (a.top != b.top) return a.top < b.top;
    if (a.bottom != b.bottom) return a.bottom < b.bottom;
    return a.left < b.left;
}

// Partial unions of 2^k bands at level k, as the bits of a binary counter.
struct BuildScratch {
    std::vector<RECT> sorted;
    std::vector<Region> levels;
    std::vector<bool> used;
    // The union on its way up the levels; each new band is also assembled directly in its
    // rectangle list.
    Region carry;
};

BuildScratch& buildScratch() {
    thread_local BuildScratch s;
    return s;
}

}  // namespace

// Accepts rectangles in any order, overlapping or empty. Returns false as soon as a partial union
// exceeds kMaxBuiltRects, with this region still as it was.
bool Region::setRects(const RECT* rects, std::size_t count) {
    BuildScratch& s = buildScratch();
    s.sorted.clear();
    for (std::size_t i = 0; i < count; ++i) {
        RECT r = ordered(rects[i]);
        if (r.left < r.right && r.top < r.bottom) s.sorted.push_back(r);
    }
    // Rectangles of one update usually come top to bottom already.
    if (!std::is_sorted(s.sorted.begin(), s.sorted.end(), bandBefore)) {
        std::sort(s.sorted.begin(), s.sorted.end(), bandBefore);
    }
    // An earlier call leaves levels marked as used, even when it gave up halfway. Only the marks
    // are reset, so the levels keep their storage.
    std::fill(s.used.begin(), s.used.end(), false);
    for (std::size_t i = 0; i < s.sorted.size();) {
        // One band: the spans of the rectangles with this top and bottom, merged.
        const LONG top = s.sorted[i].top;
        const LONG bottom = s.sorted[i].bottom;
        std::vector<RECT>& band = s.carry.m_rects;
        band.clear();
        for (; i < s.sorted.size() && s.sorted[i].top == top && s.sorted[i].bottom == bottom; ++i) {
            const RECT& r = s.sorted[i];
            // Sorted by left edge, a rectangle can only overlap or touch the last span. [0,4),
            // [4,6) and [9,12) become [0,6) and [9,12).
            if (!band.empty() && r.left <= band.back().right) {
                band.back().right = std::max(band.back().right, r.right);
            } else {
                band.push_back(r);
            }
        }
        s.carry.finish();
        std::size_t level = 0;
        // Works like adding one to a binary counter. After three bands levels 0 and 1 are in use;
        // the fourth merges with both and settles in level 2. Each band thus takes part in few
        // merges, where adding bands to one growing union would sweep it again every time.
        for (; level < s.used.size() && s.used[level]; ++level) {
            combine(s.carry, s.levels[level], s.carry, Op::Or);
            s.used[level] = false;
            if (s.carry.m_rects.size() > kMaxBuiltRects) return false;
        }
        // levels and used must grow together, as both are indexed by level.
        if (level == s.levels.size()) {
            s.levels.emplace_back();
            s.used.push_back(false);
        }
        // Copies, not swaps: each vector keeps the capacity it grew to.
        s.levels[level].m_rects.assign(s.carry.m_rects.begin(), s.carry.m_rects.end());
        s.levels[level].m_box = s.carry.m_box;
        s.used[level] = true;
    }
    s.carry.clear();
    // The levels still in use hold the rest of the bands, so their union is the whole result.
    for (std::size_t level = 0; level < s.levels.size(); ++level) {
        if (!s.used[level]) continue;
        combine(s.carry, s.levels[level], s.carry, Op::Or);
        if (s.carry.m_rects.size() > kMaxBuiltRects) return false;
    }
    m_rects.assign(s.carry.m_rects.begin(), s.carry.m_rects.end());
    finish();
    return true;
}

void Region::finish() {
    if (m_rects.empty()) {
        m_box = {0, 0, 0, 0};
    } else {
        // Band order gives top and bottom from the first and last rectangles, but any band may
        // reach furthest left or right, hence the scan.
        m_box = {m_rects.front().left, m_rects.front().top, m_rects.front().right,
                 m_rects.back().bottom};
        for (const RECT& r : m_rects) {
            m_box.left = std::min(m_box.left, r.left);
            m_box.right = std::max(m_box.right, r.right);
        }
    }
    assert(valid());
}

bool Region::valid() const {
    if (m_rects.empty()) return sameRect(m_box, RECT{0, 0, 0, 0});
    // Whether band [start, end) continues the band [previous, start) below it
    // with the same spans: such bands must have been merged.
    auto continues = [this](std::size_t previous, std::size_t start, std::size_t end) {
        if (m_rects[previous].bottom != m_rects[start].top || end - start != start - previous) {
            return false;
        }
        for (std::size_t i = 0; i < end - start; ++i) {
            const RECT& x = m_rects[start + i];
            const RECT& y = m_rects[previous + i];
            if (x.left != y.left || x.right != y.right) return false;
        }
        return true;
    };
    RECT box = m_rects.front();
    std::size_t band = 0;
    std::size_t previousBand = std::size_t(-1);
    // Runs one step past the end so that the last band is also closed and compared with the one
    // above it.
    for (std::size_t i = 0; i <= m_rects.size(); ++i) {
        bool newBand = i == m_rects.size() || (i > 0 && m_rects[i].top != m_rects[i - 1].top);
        if (newBand && i > 0) {
            if (previousBand != std::size_t(-1) && continues(previousBand, band, i)) return false;
            previousBand = band;
            band = i;
        }
        if (i == m_rects.size()) break;
        const RECT& r = m_rects[i];
        if (r.left >= r.right || r.top >= r.bottom) return false;
        box.left = std::min(box.left, r.left);
        box.right = std::max(box.right, r.right);
        box.bottom = r.bottom;
        if (i == 0) continue;
        const RECT& p = m_rects[i - 1];
        if (r.top == p.top) {
            // Within a band bottoms must agree and a gap must separate neighbours, as touching
            // ones would have been merged.
            if (r.bottom != p.bottom || r.left <= p.right) return false;
        } else if (r.top < p.bottom) {
            return false;
        }
    }
    return sameRect(box, m_box);
}

}  // namespace pxgdi
