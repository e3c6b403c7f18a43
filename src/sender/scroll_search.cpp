#include "sender/scroll_search.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace sender {

namespace {

constexpr int STRIP = 32;         // pixels of a row segment
constexpr std::size_t REPEATS = 16;      // rows of one segment that still tell a shift
constexpr std::size_t SHIFTS_TRIED = 3;  // the best voted shifts, each searched for its area

class Segments {
public:
    explicit Segments(const DemoCanvas& canvas)
        : m_canvas(canvas), m_strips((canvas.width() + STRIP - 1) / STRIP),
          m_hashes(std::size_t(m_strips) * std::size_t(canvas.height())),
          m_uniform(m_hashes.size()) {
        for (int y = 0; y < canvas.height(); ++y) {
            for (int s = 0; s < m_strips; ++s) {
                const std::size_t i = index(s, y);
                const std::uint8_t* p = start(s, y);
                const std::size_t bytes = length(s);
                std::uint64_t hash = 0xCBF29CE484222325u;  // FNV-1a
                for (std::size_t b = 0; b < bytes; ++b) hash = (hash ^ p[b]) * 0x100000001B3u;
                m_hashes[i] = hash;
                const std::size_t pixel = std::size_t(canvas.bytesPerPixel());
                bool uniform = true;
                for (std::size_t b = pixel; b < bytes && uniform; b += pixel) uniform = std::memcmp(p, p + b, pixel) == 0;
                m_uniform[i] = uniform;
            }
        }
    }

    int strips() const { return m_strips; }
    std::uint64_t hash(int s, int y) const { return m_hashes[index(s, y)]; }
    bool uniform(int s, int y) const { return m_uniform[index(s, y)]; }

private:
    std::size_t index(int s, int y) const { return std::size_t(y) * std::size_t(m_strips) + std::size_t(s); }
    const std::uint8_t* start(int s, int y) const {
        return m_canvas.bytes().data() + std::size_t(y) * m_canvas.stride() +
               std::size_t(s) * STRIP * std::size_t(m_canvas.bytesPerPixel());
    }
    std::size_t length(int s) const {
        return std::size_t(std::min(STRIP, m_canvas.width() - s * STRIP)) * std::size_t(m_canvas.bytesPerPixel());
    }

    const DemoCanvas& m_canvas;
    int m_strips;
    std::vector<std::uint64_t> m_hashes;
    std::vector<bool> m_uniform;
};

// The shifts most changed, non-uniform segments of to find in from, most
// votes first. A segment seen in many rows (a repeating pattern) tells no
// shift and does not vote.
std::vector<int> votedShifts(const Segments& from, const Segments& to, int height, int minRows) {
    std::unordered_map<int, int> votes;
    for (int s = 0; s < to.strips(); ++s) {
        std::unordered_map<std::uint64_t, std::vector<int>> rowsOf;
        for (int y = 0; y < height; ++y) {
            if (!from.uniform(s, y)) rowsOf[from.hash(s, y)].push_back(y);
        }
        for (int y = 0; y < height; ++y) {
            if (to.uniform(s, y) || to.hash(s, y) == from.hash(s, y)) continue;
            const auto found = rowsOf.find(to.hash(s, y));
            if (found == rowsOf.end() || found->second.size() > REPEATS) continue;
            for (const int old : found->second) {
                if (old != y) ++votes[old - y];
            }
        }
    }
    std::vector<std::pair<int, int>> ranked;  // votes, shift
    for (const auto& [dy, count] : votes) {
        if (count >= minRows) ranked.push_back({count, dy});
    }
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : std::abs(a.second) < std::abs(b.second);
    });
    std::vector<int> shifts;
    for (std::size_t i = 0; i < ranked.size() && i < SHIFTS_TRIED; ++i) shifts.push_back(ranked[i].second);
    return shifts;
}

struct StripArea {
    int left, top, right, bottom;  // strips and rows, exclusive ends
};

// The segments that changed and match at dy: the rest of the search stays
// inside them, so that still parts (a plain background matches itself at
// every shift) do not win it.
StripArea evidenceBounds(const Segments& from, const Segments& to, int height, int dy) {
    StripArea bounds{to.strips(), height, 0, 0};
    for (int y = std::max(0, -dy); y < std::min(height, height - dy); ++y) {
        for (int s = 0; s < to.strips(); ++s) {
            if (to.hash(s, y) == from.hash(s, y) || to.hash(s, y) != from.hash(s, y + dy)) continue;
            bounds = {std::min(bounds.left, s), std::min(bounds.top, y), std::max(bounds.right, s + 1),
                      std::max(bounds.bottom, y + 1)};
        }
    }
    return bounds;
}

// The largest block of segments inside bounds that match at dy (histogram
// method, row by row).
StripArea largestMatch(const Segments& from, const Segments& to, const StripArea& bounds, int height, int dy) {
    const int strips = to.strips();
    std::vector<int> run(std::size_t(strips), 0);  // matching rows ending at y
    StripArea best{0, 0, 0, 0};
    long long bestArea = 0;
    std::vector<int> stack;
    for (int y = bounds.top; y < bounds.bottom; ++y) {
        const int old = y + dy;
        for (int s = 0; s < strips; ++s) {
            const bool inside = s >= bounds.left && s < bounds.right && old >= 0 && old < height;
            const bool match = inside && to.hash(s, y) == from.hash(s, old);
            run[std::size_t(s)] = match ? run[std::size_t(s)] + 1 : 0;
        }
        stack.clear();
        for (int s = 0; s <= strips; ++s) {
            const int h = s == strips ? 0 : run[std::size_t(s)];
            while (!stack.empty() && run[std::size_t(stack.back())] >= h) {
                const int rows = run[std::size_t(stack.back())];
                stack.pop_back();
                const int left = stack.empty() ? 0 : stack.back() + 1;
                const long long area = (long long)(s - left) * rows;
                if (area > bestArea) {
                    bestArea = area;
                    best = {left, y + 1 - rows, s, y + 1};
                }
            }
            stack.push_back(s);
        }
    }
    return best;
}

bool columnMatches(const DemoCanvas& from, const DemoCanvas& to, int x, int top, int bottom, int dy) {
    const std::size_t pixel = std::size_t(to.bytesPerPixel());
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* a = to.bytes().data() + std::size_t(y) * to.stride() + std::size_t(x) * pixel;
        const std::uint8_t* b = from.bytes().data() + std::size_t(y + dy) * from.stride() + std::size_t(x) * pixel;
        if (std::memcmp(a, b, pixel) != 0) return false;
    }
    return true;
}

// The area for shift dy, widened to the pixel at its sides; none when hashes
// met where rows differ.
std::optional<RectHeader> scrolledArea(const DemoCanvas& from, const DemoCanvas& to, const Segments& old,
                                       const Segments& now, int dy) {
    const int width = to.width(), height = to.height();
    const StripArea strips = largestMatch(old, now, evidenceBounds(old, now, height, dy), height, dy);
    if (strips.bottom <= strips.top) return std::nullopt;
    // Segments are 32 pixels wide; the scrolled window's edges rarely are.
    int left = strips.left * STRIP, right = std::min(width, strips.right * STRIP);
    for (int n = 0; n < STRIP - 1 && left > 0 && columnMatches(from, to, left - 1, strips.top, strips.bottom, dy); ++n) {
        --left;
    }
    for (int n = 0; n < STRIP - 1 && right < width && columnMatches(from, to, right, strips.top, strips.bottom, dy);
         ++n) {
        ++right;
    }
    const std::size_t offset = std::size_t(left) * std::size_t(to.bytesPerPixel());
    const std::size_t bytes = std::size_t(right - left) * std::size_t(to.bytesPerPixel());
    for (int y = strips.top; y < strips.bottom; ++y) {
        if (std::memcmp(to.bytes().data() + std::size_t(y) * to.stride() + offset,
                        from.bytes().data() + std::size_t(y + dy) * from.stride() + offset, bytes) != 0) {
            return std::nullopt;
        }
    }
    return RectHeader{std::int16_t(left), std::int16_t(strips.top), std::int16_t(right), std::int16_t(strips.bottom)};
}

}  // namespace

std::optional<FoundScroll> findVerticalScroll(const DemoCanvas& from, const DemoCanvas& to, int minRows) {
    const Segments old(from), now(to);
    std::optional<FoundScroll> best;
    long long bestGain = 0;
    for (const int dy : votedShifts(old, now, to.height(), minRows)) {
        const std::optional<RectHeader> area = scrolledArea(from, to, old, now, dy);
        if (!area) continue;
        // What the copy saves: the rows of the area that differ now.
        int changedRows = 0;
        for (int y = area->top; y < area->bottom; ++y) {
            changedRows += from.sameRow(to, y, area->left, area->right) ? 0 : 1;
        }
        const long long gain = (long long)changedRows * (area->right - area->left);
        if (changedRows >= minRows && gain > bestGain) {
            bestGain = gain;
            best = FoundScroll{*area, dy};
        }
    }
    return best;
}

}  // namespace sender
