// HALFTONE stretching: each destination pixel the area average of the source
// pixels its footprint covers, weighted by the area covered.
#include <algorithm>
#include <vector>

#include "stretch_job.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pxgdi {
namespace {

struct HalftoneScratch {
    std::vector<Colour> sourceRow;
    // Horizontal sums (three per destination pixel) of the last source rows,
    // slot k % capacity holding row ringRow[slot].
    std::vector<std::uint32_t> ring;
    std::vector<int> ringRow;
    std::vector<std::uint64_t> sums;  // three per destination pixel
    std::vector<Colour> colours;
    std::vector<std::uint32_t> out;  // raw destination values
};

HalftoneScratch& scratch() {
    thread_local HalftoneScratch s;
    return s;
}

// The weighted channel sums of one source row (colours from kLow on) for the
// destination offsets [i0, i1); each sum is at most 255 x 65536.
void horizontalSums(const Axis& across, std::int64_t i0, std::int64_t i1, const Colour* row, int kLow,
                    std::uint32_t* out) {
    for (std::int64_t i = i0; i < i1; ++i, out += 3) {
        const std::size_t c = across.count(i);
        const Tap* tap = across.of(i);
        std::uint32_t red = 0, green = 0, blue = 0;
        for (std::size_t q = 0; q < c; ++q) {
            const Colour v = row[tap[q].source - kLow];
            red += redOf(v) * tap[q].weight;
            green += greenOf(v) * tap[q].weight;
            blue += blueOf(v) * tap[q].weight;
        }
        out[0] = red;
        out[1] = green;
        out[2] = blue;
    }
}

// The rounded mean of each 2 x 2 block of two rows of 32-bit words whose low
// three bytes are blue, green and red; the fourth byte is not read into the
// result, which holds colours.
void averageBlocks(const std::uint32_t* top, const std::uint32_t* bottom, int count, Colour* out) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    const __m128i colourBytes = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= count; i += 4) {
        // Eight source pixels of each row make four destination pixels.
        const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 2 * i));
        const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 2 * i + 4));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 2 * i));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 2 * i + 4));
        const __m128i c0 = _mm_add_epi16(_mm_unpacklo_epi8(t0, zero), _mm_unpacklo_epi8(b0, zero));
        const __m128i c1 = _mm_add_epi16(_mm_unpackhi_epi8(t0, zero), _mm_unpackhi_epi8(b0, zero));
        const __m128i c2 = _mm_add_epi16(_mm_unpacklo_epi8(t1, zero), _mm_unpacklo_epi8(b1, zero));
        const __m128i c3 = _mm_add_epi16(_mm_unpackhi_epi8(t1, zero), _mm_unpackhi_epi8(b1, zero));
        // Each column pair: the left pixel's channels plus the right one's.
        __m128i s01 = _mm_add_epi16(_mm_unpacklo_epi64(c0, c1), _mm_unpackhi_epi64(c0, c1));
        __m128i s23 = _mm_add_epi16(_mm_unpacklo_epi64(c2, c3), _mm_unpackhi_epi64(c2, c3));
        s01 = _mm_srli_epi16(_mm_add_epi16(s01, two), 2);
        s23 = _mm_srli_epi16(_mm_add_epi16(s23, two), 2);
        const __m128i mean = _mm_and_si128(_mm_packus_epi16(s01, s23), colourBytes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), mean);
    }
#endif
    for (; i < count; ++i) {
        const std::uint32_t a = top[2 * i], b = top[2 * i + 1], c = bottom[2 * i], d = bottom[2 * i + 1];
        // Red and blue in one word, green in another.
        const std::uint32_t rb = (a & 0xFF00FF) + (b & 0xFF00FF) + (c & 0xFF00FF) + (d & 0xFF00FF) + 0x020002;
        const std::uint32_t g = (a & 0x00FF00) + (b & 0x00FF00) + (c & 0x00FF00) + (d & 0x00FF00) + 0x000200;
        out[i] = ((rb >> 2) & 0xFF00FF) | ((g >> 2) & 0x00FF00);
    }
}

// Two source rows as words of colour bytes: straight from a 32-bit surface,
// else read as colours into the scratch rows.
const std::uint32_t* colourRow(const StretchJob& job, bool direct, int x, int y, int count, Colour* scratchRow) {
    if (direct) return reinterpret_cast<const std::uint32_t*>(job.source.pixels(x, y));
    job.source.readColours(job.convert.reader(), x, y, count, scratchRow);
    return scratchRow;
}

}  // namespace

void stretchHalving(const StretchJob& job, std::int64_t baseX, std::int64_t baseY) {
    HalftoneScratch& s = scratch();
    const PixelFormat& from = job.source.format();
    const bool direct = from.plain && from.bitsPerPixel == 32 && job.source.pixels(0, 0) != nullptr;
    ColourWriter& writer = job.convert.writer();
    for (const RECT& r : job.rects) {
        const int width = r.right - r.left;
        s.sourceRow.resize(4 * std::size_t(width));
        s.colours.resize(std::size_t(width));
        for (LONG y = r.top; y < r.bottom; ++y) {
            const int sx = int(baseX + 2 * std::int64_t(r.left));
            const int sy = int(baseY + 2 * std::int64_t(y));
            const std::uint32_t* top = colourRow(job, direct, sx, sy, 2 * width, s.sourceRow.data());
            const std::uint32_t* bottom =
                colourRow(job, direct, sx, sy + 1, 2 * width, s.sourceRow.data() + 2 * std::size_t(width));
            if (writer.colourIsRaw()) {
                averageBlocks(top, bottom, width, reinterpret_cast<Colour*>(job.to.row(y)) + r.left);
            } else {
                averageBlocks(top, bottom, width, s.colours.data());
                writer.write(s.colours.data(), width, job.to, r.left, y);
            }
        }
    }
}

void stretchHalftone(const StretchJob& job) {
    HalftoneScratch& s = scratch();
    for (const RECT& r : job.rects) {
        const RectSpan span = spanOf(job, r);
        if (span.kLow >= span.kHigh) continue;
        const std::size_t n = std::size_t(span.i1 - span.i0);
        s.sourceRow.resize(std::size_t(span.kHigh - span.kLow));
        s.colours.resize(n);
        s.out.resize(n);
        std::size_t capacity = 1;
        for (std::int64_t j = span.j0; j < span.j1; ++j) capacity = std::max(capacity, job.down.count(j));
        s.ring.resize(capacity * 3 * n);
        s.ringRow.assign(capacity, -1);
        s.sums.resize(3 * n);
        for (std::int64_t j = span.j0; j < span.j1; ++j) {
            const std::size_t rows = job.down.count(j);
            if (rows == 0) continue;
            const Tap* downTaps = job.down.of(j);
            std::fill(s.sums.begin(), s.sums.end(), 0);
            for (std::size_t k = 0; k < rows; ++k) {
                const int sourceRow = downTaps[k].source;
                const std::size_t slot = std::size_t(sourceRow) % capacity;
                std::uint32_t* h = s.ring.data() + slot * 3 * n;
                if (s.ringRow[slot] != sourceRow) {
                    job.source.readColours(job.convert.reader(), span.kLow, sourceRow, span.kHigh - span.kLow,
                                           s.sourceRow.data());
                    horizontalSums(job.across, span.i0, span.i1, s.sourceRow.data(), span.kLow, h);
                    s.ringRow[slot] = sourceRow;
                }
                const std::uint64_t weight = downTaps[k].weight;
                for (std::size_t q = 0; q < 3 * n; ++q) s.sums[q] += h[q] * weight;
            }
            constexpr std::uint64_t half = std::uint64_t(1) << 31;
            for (std::size_t at = 0; at < n; ++at) {
                const std::uint64_t* sum = &s.sums[3 * at];
                s.colours[at] = colourOf(unsigned((sum[0] + half) >> 32), unsigned((sum[1] + half) >> 32),
                                         unsigned((sum[2] + half) >> 32));
            }
            job.convert.writer().toRaw(s.colours.data(), int(n), s.out.data());
            writeRow(job, span, j, s.out.data());
        }
    }
}

}  // namespace pxgdi
