/*
 * Converts rows of indexed, 16-bit and 24-bit pixels to 32-bit colours, and reverses rows of
 * 32-bit words, a whole vector at a time. Each public row function checks available() before it
 * enters its kernel in the anonymous namespace. Forward and reversed rows share one loop and
 * differ only in the index table, built at compile time, and in where each block is stored.
 * splitTable fills the planes that tableRow reads, so it must run first, and again after the
 * colour table changes. The only state kept is the cached processor check.
 */
#include "wide_rows.h"

#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "rgb16_widen.h"

namespace pxgdi::wide {

// Entry 0x00112233 puts 0x33, 0x22, 0x11 and 0 at its index in planes 0 to 3. The flag is cleared
// first so that planes can be refilled; it must match plane 3, because the table kernel skips that
// plane when it is false.
void splitTable(const Colour* table, TablePlanes& planes) {
    planes.fourth = false;
    for (int i = 0; i < 256; ++i) {
        for (int b = 0; b < 4; ++b) planes.bytes[b][i] = std::uint8_t(table[i] >> (8 * b));
        planes.fourth = planes.fourth || (table[i] >> 24) != 0;
    }
}

#if defined(__SSE2__)
namespace {

// Lets single functions use AVX-512 while the rest of the file keeps the build's own target. Such
// a function must be reached only after available() has returned true.
#define PX_WIDE __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// The in-lane unpacks of a vector of `per` source elements write group g of
// lane k to output vector g: so position (k, g, m) of the permuted source
// holds pixel g * 4 * lanes + 4 k + m (of `count` elements, turned round or not).
template <class T, int Count, int Groups>
constexpr std::array<T, Count> unpackOrder(bool reversed) {
    std::array<T, Count> order{};
    constexpr int perLane = Count / 4;
    for (int q = 0; q < Count; ++q) {
        // For 64 elements, q = 4 gives k 0, g 1, m 0 and so pixel 16, or 47 reversed; q = 16 gives
        // k 1, g 0 and pixel 4.
        const int k = q / perLane, g = q % perLane / 4, m = q % 4;
        const int pixel = g * 16 + 4 * k + m;
        order[std::size_t(q)] = T(reversed ? Count - 1 - pixel : pixel);
    }
    static_assert(perLane == 4 * Groups);
    return order;
}

constexpr auto kTableForward = unpackOrder<std::uint8_t, 64, 4>(false);
constexpr auto kTableReversed = unpackOrder<std::uint8_t, 64, 4>(true);
constexpr auto k16Forward = unpackOrder<std::uint16_t, 32, 2>(false);
constexpr auto k16Reversed = unpackOrder<std::uint16_t, 32, 2>(true);

// Byte c of colour j takes byte c of pixel j (or 15 - j); the top bytes are masked.
constexpr std::array<std::uint8_t, 64> order24(bool reversed) {
    std::array<std::uint8_t, 64> order{};
    for (int j = 0; j < 16; ++j) {
        // c % 3 keeps the index of the unused top byte in range: colour 1 forwards takes bytes 3,
        // 4, 5 and 3 again, and the kernel's mask zeroes the last.
        for (int c = 0; c < 4; ++c) order[std::size_t(4 * j + c)] = std::uint8_t(3 * (reversed ? 15 - j : j) + c % 3);
    }
    return order;
}
constexpr auto k24Forward = order24(false);
constexpr auto k24Reversed = order24(true);

// Unaligned load, since neither the pixel rows nor the index tables are bound to 64-byte
// addresses.
PX_WIDE inline __m512i load(const void* p) { return _mm512_loadu_si512(p); }

// Permutes by order; the zero-masked forms, as GCC 12 warns of the plain ones' undefined start.
PX_WIDE inline __m512i permuteBytes(__m512i order, __m512i v) { return _mm512_maskz_permutexvar_epi8(~0ull, order, v); }
PX_WIDE inline __m512i permuteWords(__m512i order, __m512i v) {
    return _mm512_maskz_permutexvar_epi16(~0u, order, v);
}

// Where the block of `per` pixels from i goes.
inline Colour* blockOut(Colour* out, int count, int i, int per, bool reversed) {
    // Reversed blocks fill out from its end: with count 100, the first 64 pixels go to out + 36,
    // leaving out[0] to out[35] for the caller.
    return reversed ? out + count - i - per : out + i;
}

// 64 bytes of the table plane looked up by 64 indices.
PX_WIDE inline __m512i lookUp(const std::uint8_t* plane, __m512i index, __mmask64 high) {
    // The two-table permute reads only the low 7 bits of an index, so both halves are looked up
    // and bit 7, held in high, picks one. Index 200 becomes 72, which is byte 8 of the load at
    // plane + 192, entry 200.
    const __m512i low = _mm512_permutex2var_epi8(load(plane), index, load(plane + 64));
    const __m512i top = _mm512_permutex2var_epi8(load(plane + 128), index, load(plane + 192));
    return _mm512_mask_blend_epi8(high, low, top);
}

PX_WIDE int tableRowWide(const std::uint8_t* p, int count, const TablePlanes& planes, Colour* out, bool reversed) {
    const __m512i order = load(reversed ? kTableReversed.data() : kTableForward.data());
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i index = permuteBytes(order, load(p + i));
        const __mmask64 high = _mm512_movepi8_mask(index);
        const __m512i b0 = lookUp(planes.bytes[0], index, high);
        const __m512i b1 = lookUp(planes.bytes[1], index, high);
        const __m512i b2 = lookUp(planes.bytes[2], index, high);
        // With no top bytes in the table, zeros give the same result and save a lookup.
        const __m512i b3 = planes.fourth ? lookUp(planes.bytes[3], index, high) : _mm512_setzero_si512();
        // Bytes pair up first, then the pairs join into 32-bit colours; unpacks work within
        // 128-bit lanes, which the permuted index order has allowed for.
        const __m512i low01 = _mm512_unpacklo_epi8(b0, b1), high01 = _mm512_unpackhi_epi8(b0, b1);
        const __m512i low23 = _mm512_unpacklo_epi8(b2, b3), high23 = _mm512_unpackhi_epi8(b2, b3);
        Colour* o = blockOut(out, count, i, 64, reversed);
        _mm512_storeu_si512(o, _mm512_unpacklo_epi16(low01, low23));
        _mm512_storeu_si512(o + 16, _mm512_unpackhi_epi16(low01, low23));
        _mm512_storeu_si512(o + 32, _mm512_unpacklo_epi16(high01, high23));
        _mm512_storeu_si512(o + 48, _mm512_unpackhi_epi16(high01, high23));
    }
    return i;
}

template <bool sixGreenBits>
PX_WIDE int rgb16RowWide(const std::uint8_t* p, int count, Colour* out, bool reversed) {
    const __m512i order = load(reversed ? k16Reversed.data() : k16Forward.data());
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        Lanes32 blueGreen, red;
        widen16<Lanes32, sixGreenBits>(Lanes32(permuteWords(order, load(p + 2 * i))), blueGreen, red);
        Colour* o = blockOut(out, count, i, 32, reversed);
        // Blue and green form the low word of each colour, red the high word.
        _mm512_storeu_si512(o, _mm512_unpacklo_epi16(__m512i(blueGreen), __m512i(red)));
        _mm512_storeu_si512(o + 16, _mm512_unpackhi_epi16(__m512i(blueGreen), __m512i(red)));
    }
    return i;
}

PX_WIDE int rgb24RowWide(const std::uint8_t* p, int count, Colour* out, bool reversed) {
    const __m512i order = load(reversed ? k24Reversed.data() : k24Forward.data());
    int i = 0;
    // Whole 64-byte loads while they stay inside the row: a masked load per
    // step slowed a 4K paint to two thirds of memcpy's pace.
    for (; i + 22 <= count; i += 16) {
        _mm512_storeu_si512(blockOut(out, count, i, 16, reversed),
                            _mm512_maskz_permutexvar_epi8(0x7777777777777777ull, order, load(p + 3 * i)));
    }
    // Runs at most once, when 16 to 21 pixels are left.
    for (; i + 16 <= count; i += 16) {
        // 48 bytes: a masked load reads nothing past them.
        const __m512i v = _mm512_maskz_loadu_epi8(0x0000FFFFFFFFFFFFull, p + 3 * i);
        _mm512_storeu_si512(blockOut(out, count, i, 16, reversed),
                            _mm512_maskz_permutexvar_epi8(0x7777777777777777ull, order, v));
    }
    return i;
}

PX_WIDE int reversedWordsWide(const std::uint32_t* in, int count, std::uint32_t* out) {
    const __m512i order = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        // The last block of out is written first, so in and out must not overlap: in place, with
        // 32 words, the first store would overwrite words 16 to 31 before they are read.
        _mm512_storeu_si512(out + count - 16 - i, _mm512_maskz_permutexvar_epi32(0xFFFF, order, load(in + i)));
    }
    return i;
}

}  // namespace

bool available() {
    // Checked once, on the first call; all three features are needed, as the byte permutes come
    // from VBMI.
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
}

int tableRow(const std::uint8_t* p, int count, const TablePlanes& planes, Colour* out, bool reversed) {
    return available() ? tableRowWide(p, count, planes, out, reversed) : 0;
}

int rgb16Row(const std::uint8_t* p, int count, bool sixGreenBits, Colour* out, bool reversed) {
    if (!available()) return 0;
    // The green width is chosen once per row, so the loop has no branch on it.
    return sixGreenBits ? rgb16RowWide<true>(p, count, out, reversed) : rgb16RowWide<false>(p, count, out, reversed);
}

int rgb24Row(const std::uint8_t* p, int count, Colour* out, bool reversed) {
    return available() ? rgb24RowWide(p, count, out, reversed) : 0;
}

int reversedWords(const std::uint32_t* in, int count, std::uint32_t* out) {
    return available() ? reversedWordsWide(in, count, out) : 0;
}
#else
// Without SSE2 at build time every row function reports 0 pixels done, so the caller converts
// whole rows itself.
bool available() { return false; }
int tableRow(const std::uint8_t*, int, const TablePlanes&, Colour*, bool) { return 0; }
int rgb16Row(const std::uint8_t*, int, bool, Colour*, bool) { return 0; }
int rgb24Row(const std::uint8_t*, int, Colour*, bool) { return 0; }
int reversedWords(const std::uint32_t*, int, std::uint32_t*) { return 0; }
#endif

}  // namespace pxgdi::wide
