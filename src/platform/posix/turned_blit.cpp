// Along a device row of a turned blit the source pixels lie one row apart
// (quarter turns) or run backwards along one row (half turns, mirrors). Each
// kind of source and destination gets its own row routine, chosen once per
// rectangle; quarter turns go in square tiles, so that the source columns
// they read stay in the cache from one device row to the next.
#include "turned_blit.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "wide_rows.h"

namespace pxgdi {
namespace {

constexpr int kTile = 64;

// count words in the opposite order.
void reverseCopy(const std::uint32_t* in, int count, std::uint32_t* out) {
    int i = wide::reversedWords(in, count, out);
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count - 4 - i), _mm_shuffle_epi32(v, 0x1B));
    }
#endif
    for (; i < count; ++i) out[count - 1 - i] = in[i];
}

// count pixels along a line, each step bytes on, packed side by side.
template <int Bytes>
void gatherRun(const BYTE* p, std::ptrdiff_t step, int count, BYTE* out) {
    for (int i = 0; i < count; ++i, p += step) std::memcpy(out + i * Bytes, p, Bytes);
}

// The same for pixels whose bytes are blue, green, red (24 and 32 bits with
// the plain masks), as 32-bit words: colours, or the pixels as they are when
// the formats are the same. Loads is the size of each load: a 24-bit pixel is
// read with 4 bytes only where a byte follows it in memory.
template <int Bytes, int Loads, std::uint32_t Mask>
void gatherWords(const BYTE* p, std::ptrdiff_t step, int count, std::uint32_t* out) {
    for (int i = 0; i < count; ++i, p += step) {
        std::uint32_t v;
        if constexpr (Loads == 4) {
            std::memcpy(&v, p, 4);
        } else {
            v = p[0] | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
        }
        out[i] = v & Mask;
    }
}

enum class RowKind {
    Raw,       // through raw values: sub-byte sources, or a copy of the source
    Backward,  // half turns and mirrors: one source row read forwards, written turned round
    Quarter,   // quarter turns of 32-bit pixels into the same format: transposed in blocks
    Words,     // 24- or 32-bit blue, green, red pixels straight into 32-bit words
    Widened,   // 16-bit pixels widened in vectors into a 32-bit destination
    LookedUp,  // palette indices looked up into a 32-bit destination
    Packed,    // pixels packed side by side, then converted as a row
};

// How the source is walked: bytes to the next pixel of a device row and to
// the first pixel of the next device row.
struct Walk {
    std::ptrdiff_t bytes;
    std::ptrdiff_t along;
    std::ptrdiff_t nextRow;
    const BYTE* end;  // of the source's memory
};

RowKind kindOf(const Surface& from, const Surface& to, const QuarterTurn& t, const BlitSource& source,
               PixelConverter& convert) {
    const int bits = from.format.bitsPerPixel;
    if (source.pixels(0, 0) == nullptr || bits < 8) return RowKind::Raw;
    const bool intoWords = to.format.bitsPerPixel == 32;
    const bool coloursAreRaw = convert.writer().colourIsRaw();
    if (t.m11 == -1 && t.m21 == 0 && intoWords && (convert.identity() || coloursAreRaw)) return RowKind::Backward;
    if (t.m11 == 0 && intoWords && convert.identity()) return RowKind::Quarter;
    if (intoWords && (convert.identity() || (from.format.plain && to.format.plain))) return RowKind::Words;
    if (bits == 16 && coloursAreRaw) return RowKind::Widened;
    if (bits == 8 && coloursAreRaw) return RowKind::LookedUp;
    return RowKind::Packed;
}

// Colours are the destination's pixels (or the formats are the same): each
// source row read forwards, its pixels written turned round. The device rows
// go in the order that reads the source rows up through memory: read down
// through memory, rows of a half turn took a third longer (the processor's
// prefetching follows an ascending walk better); the writes may descend.
void copyBackward(const Surface& to, const RECT& r, const QuarterTurn& t, std::int64_t baseX, std::int64_t baseY,
                  const BlitSource& source, PixelConverter& convert) {
    const int width = r.right - r.left;
    const auto sourceRow = [&](LONG dy) {
        std::int64_t lx, ly;
        t.unmapPixel(r.left, dy, lx, ly);
        return source.pixels(int(lx + baseX) - width + 1, int(ly + baseY));
    };
    const bool ascending = sourceRow(r.top) <= sourceRow(r.bottom - 1);
    for (LONG k = 0; k < r.bottom - r.top; ++k) {
        const LONG dy = ascending ? r.top + k : r.bottom - 1 - k;
        const BYTE* forwards = sourceRow(dy);
        auto* out = reinterpret_cast<std::uint32_t*>(to.row(dy)) + r.left;
        if (convert.identity()) {
            reverseCopy(reinterpret_cast<const std::uint32_t*>(forwards), width, out);
        } else {
            convert.reader().fromPixelsReversed(forwards, width, out);
        }
    }
}

// Source rows turned at a time: sixteen words make one cache line of a device
// row, written whole while the row is in the cache.
constexpr int kGroup = 16;

// Columns of 32-bit device rows before the first cache line boundary of
// rectangle r (0 for other depths): tiles after the first start on a line (of
// every row when the stride is a whole number of lines), so that the rows of
// a tile are whole lines.
LONG leadingColumns(const Surface& to, const RECT& r) {
    if (to.format.bitsPerPixel != 32) return 0;
    const auto start = reinterpret_cast<std::uintptr_t>(to.row(r.top) + 4 * std::ptrdiff_t(r.left));
    return LONG(kGroup - start / 4 % kGroup) % kGroup;
}

// The end of the tile that starts at column left.
LONG tileEnd(const RECT& r, LONG left, LONG lead) {
    return std::min<LONG>(r.right, left + (left == r.left && lead != 0 ? lead : kTile));
}

// The device rows a group of source rows is written into: word c of each
// source row goes to device row dy + c (downward) or dy - c, from column x on.
class TurnedRows {
public:
    TurnedRows(const Surface& to, LONG x, LONG dy, bool downward)
        : m_first(to.row(dy) + 4 * std::ptrdiff_t(x)),
          m_next((downward == to.topDown ? 1 : -1) * std::ptrdiff_t(to.stride)) {}
    std::uint32_t* operator()(int c) const { return reinterpret_cast<std::uint32_t*>(m_first + c * m_next); }

private:
    BYTE* m_first;
    std::ptrdiff_t m_next;  // bytes from one device row to the next, in the order the words go
};

// count words of up to kGroup rows side by side into the device rows.
void transposeRows(const std::uint32_t* const* in, int rows, int count, const TurnedRows& out) {
    int c = 0;
#if defined(__SSE2__)
    const int quads = rows / 4;
    for (; quads > 0 && c + 4 <= count; c += 4) {
        for (int q = 0; q < quads; ++q) {
            const std::uint32_t* const* four = in + 4 * q;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(four[0] + c));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(four[1] + c));
            const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(four[2] + c));
            const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(four[3] + c));
            const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
            const __m128i ef0 = _mm_unpacklo_epi32(e, f), ef1 = _mm_unpackhi_epi32(e, f);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out(c) + 4 * q), _mm_unpacklo_epi64(ab0, ef0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out(c + 1) + 4 * q), _mm_unpackhi_epi64(ab0, ef0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out(c + 2) + 4 * q), _mm_unpacklo_epi64(ab1, ef1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out(c + 3) + 4 * q), _mm_unpackhi_epi64(ab1, ef1));
        }
        for (int m = 0; m < 4; ++m) {
            std::uint32_t* o = out(c + m);
            for (int k = 4 * quads; k < rows; ++k) o[k] = in[k][c + m];
        }
    }
#endif
    for (; c < count; ++c) {
        std::uint32_t* o = out(c);
        for (int k = 0; k < rows; ++k) o[k] = in[k][c];
    }
}

// Asks for the lines of `rows` source rows from (x, y), `step` rows apart,
// `bytes` bytes of each, ahead of their reads: a tile reads only a few lines
// of each row, too few for the processor to see a stream in them.
void prefetchRows(const BlitSource& source, int x, int y, int step, int rows, int bytes) {
#if defined(__SSE2__)
    for (int k = 0; k < rows; ++k) {
        const auto start = reinterpret_cast<std::uintptr_t>(source.pixels(x, y + step * k));
        for (std::uintptr_t line = start & ~std::uintptr_t{63}; line < start + std::uintptr_t(bytes); line += 64) {
            _mm_prefetch(reinterpret_cast<const char*>(line), _MM_HINT_T0);
        }
    }
#else
    (void)source, (void)x, (void)y, (void)step, (void)rows, (void)bytes;
#endif
}

// The same for the source pixels behind device block b of a quarter turn.
void prefetchBlock(const BlitSource& source, const QuarterTurn& t, std::int64_t baseX, std::int64_t baseY,
                   const RECT& b, int bytesPerPixel) {
    std::int64_t ax, ay, bx, by;
    t.unmapPixel(b.left, b.top, ax, ay);
    t.unmapPixel(b.right - 1, b.bottom - 1, bx, by);
    const int columns = int(std::max(ax, bx) - std::min(ax, bx)) + 1;
    const int rows = int(std::max(ay, by) - std::min(ay, by)) + 1;
    prefetchRows(source, int(std::min(ax, bx) + baseX), int(std::min(ay, by) + baseY), 1, rows,
                 columns * bytesPerPixel);
}

// Quarter turns of 32-bit pixels, in square tiles: the source rows of a tile
// are read along memory and turned kGroup at a time into the tile's device
// rows, so that reads and writes both go by whole cache lines.
void copyQuarter(const Surface& to, const RECT& r, const QuarterTurn& t, std::int64_t baseX, std::int64_t baseY,
                 const BlitSource& source) {
    // Device column left + i reads source row sy + m21 i; device row top + j
    // reads source column sx + m12 j.
    const bool downward = t.m12 > 0;
    // Each group then fills whole lines.
    const LONG lead = leadingColumns(to, r);
    for (LONG top = r.top; top < r.bottom; top += kTile) {
        const int height = int(std::min<LONG>(r.bottom, top + kTile) - top);
        // Word 0 of the rows read (their leftmost column) belongs to this device row.
        const LONG firstRow = downward ? top : top + height - 1;
        for (LONG left = r.left, end; left < r.right; left = end) {
            end = tileEnd(r, left, lead);
            const int width = int(end - left);
            std::int64_t lx, ly;
            t.unmapPixel(left, top, lx, ly);
            const int sx = int(lx + baseX) - (downward ? 0 : height - 1);
            const int sy = int(ly + baseY);
            for (int i = 0; i < width; i += kGroup) {
                const int rows = std::min(kGroup, width - i);
                const std::uint32_t* in[kGroup];
                for (int k = 0; k < rows; ++k) {
                    in[k] = reinterpret_cast<const std::uint32_t*>(source.pixels(sx, sy + t.m21 * (i + k)));
                }
                // The next group's rows, in this tile or the next one along.
                const LONG ahead = left + i + kGroup;
                prefetchRows(source, sx, sy + t.m21 * (i + kGroup), t.m21,
                             int(std::min<LONG>(kGroup, r.right - ahead)), 4 * height);
                transposeRows(in, rows, height, TurnedRows(to, left + i, firstRow, downward));
            }
        }
    }
}

// One device row of width pixels at (left, dy), its source walked from p.
void turnedRow(RowKind kind, const Walk& walk, const BYTE* p, int width, const Surface& to, LONG left, LONG dy,
               const Surface& from, PixelConverter& convert) {
    auto* words = reinterpret_cast<std::uint32_t*>(to.row(dy)) + left;
    switch (kind) {
    case RowKind::Words: {
        const BYTE* last = p + (width - 1) * walk.along;
        if (walk.bytes == 4) {
            (convert.identity() ? gatherWords<4, 4, 0xFFFFFFFF> : gatherWords<4, 4, 0xFFFFFF>)(p, walk.along, width,
                                                                                              words);
        } else if (walk.end - std::max(p, last) >= 4) {
            gatherWords<3, 4, 0xFFFFFF>(p, walk.along, width, words);
        } else {
            gatherWords<3, 3, 0xFFFFFF>(p, walk.along, width, words);
        }
        return;
    }
    case RowKind::LookedUp: {
        const Colour* table = from.format.table.data();
        for (int i = 0; i < width; ++i, p += walk.along) words[i] = table[*p];
        return;
    }
    case RowKind::Widened:
        if (convert.reader().gather(p, walk.along, width, words)) return;
        [[fallthrough]];  // bit fields without a vector kernel
    case RowKind::Packed: {
        // Room for the 16-byte loads of the row kernels past the last pixel.
        alignas(16) BYTE packed[4 * kTile + 16];
        switch (walk.bytes) {
        case 1: gatherRun<1>(p, walk.along, width, packed); break;
        case 2: gatherRun<2>(p, walk.along, width, packed); break;
        case 3: gatherRun<3>(p, walk.along, width, packed); break;
        default: gatherRun<4>(p, walk.along, width, packed); break;
        }
        convert.putPixels(packed, width, to, left, dy);
        return;
    }
    case RowKind::Raw:
    case RowKind::Backward:
    case RowKind::Quarter:
        return;
    }
}

}  // namespace

void copyTurned(const Surface& to, const RECT& r, const QuarterTurn& t, std::int64_t baseX, std::int64_t baseY,
                const BlitSource& source, PixelConverter& convert) {
    const Surface& from = source.surface();
    const RowKind kind = kindOf(from, to, t, source, convert);
    if (kind == RowKind::Backward) {
        copyBackward(to, r, t, baseX, baseY, source, convert);
        return;
    }
    if (kind == RowKind::Quarter) {
        copyQuarter(to, r, t, baseX, baseY, source);
        return;
    }
    // Along a device row the source moves by the first column of the inverse,
    // from one device row to the next by its second.
    const int stepX = t.m11;
    const int stepY = t.m21;
    const std::ptrdiff_t bytes = from.format.bitsPerPixel / 8;
    const std::ptrdiff_t down = from.topDown ? std::ptrdiff_t(from.stride) : -std::ptrdiff_t(from.stride);
    const Walk walk{bytes, stepY * down + stepX * bytes, t.m22 * down + t.m12 * bytes,
                    from.bits + from.stride * from.height};
    std::uint32_t raw[kTile];
    const LONG lead = leadingColumns(to, r);
    for (LONG top = r.top; top < r.bottom; top += kTile) {
        const LONG bottom = std::min<LONG>(r.bottom, top + kTile);
        for (LONG left = r.left, end; left < r.right; left = end) {
            end = tileEnd(r, left, lead);
            const int width = int(end - left);
            std::int64_t lx, ly;
            t.unmapPixel(left, top, lx, ly);
            if (kind == RowKind::Raw) {
                for (LONG dy = top; dy < bottom; ++dy, lx += t.m12, ly += t.m22) {
                    source.gather(int(lx + baseX), int(ly + baseY), stepX, stepY, width, raw);
                    convert.putRaw(raw, width, to, left, dy);
                }
                continue;
            }
            if (t.m11 == 0 && end < r.right) {
                prefetchBlock(source, t, baseX, baseY, RECT{end, top, tileEnd(r, end, lead), bottom}, int(bytes));
            }
            const BYTE* p = source.pixels(int(lx + baseX), int(ly + baseY));
            for (LONG dy = top; dy < bottom; ++dy, p += walk.nextRow) {
                turnedRow(kind, walk, p, width, to, left, dy, from, convert);
            }
        }
    }
}

}  // namespace pxgdi
