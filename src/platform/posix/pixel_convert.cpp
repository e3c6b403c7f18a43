/*
 * Turns rows of pixels from one surface format into another by way of 0x00RRGGBB colours. kindOf
 * sorts a format into a layout once, and reader and writer then switch on it for each row. Within
 * a row the widest vector kernel goes first and returns how many pixels it did; narrower kernels
 * and then a plain loop carry on from that count, so a kernel that returns 0 is still correct.
 * PixelConverter joins the two ends and skips the colour step when both formats are the same.
 * Intermediate rows live in scratch vectors of the thread, so their contents last only for one
 * call.
 */
#include "pixel_convert.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>
#endif

#include "rgb16_widen.h"
#include "wide_rows.h"

namespace pxgdi {
namespace {

using Kind = ColourReader::Kind;

// The order of the tests matters: indexed formats leave first, then plain ones, so the mask tests
// see only 16-bit and masked 32-bit formats. Whatever matches no known layout, such as 4-4-4 in 16
// bits, becomes Fields and goes through its channels one by one.
Kind kindOf(const PixelFormat& f) {
    if (f.indexed()) return Kind::Table;
    if (f.plain) return f.bitsPerPixel == 24 ? Kind::Rgb24 : Kind::Rgb32;
    if (f.bitsPerPixel == 16 && f.masks[1] == 0x07E0 && f.masks[0] == 0xF800 && f.masks[2] == 0x001F) {
        return Kind::Rgb565;
    }
    if (f.bitsPerPixel == 16 && f.masks[1] == 0x03E0 && f.masks[0] == 0x7C00 && f.masks[2] == 0x001F) {
        return Kind::Rgb555;
    }
    return Kind::Fields;
}

// Copied by memcpy because p may lie at any byte address; a cast to a 16-bit pointer would need
// alignment.
std::uint32_t load16(const BYTE* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

std::uint32_t load32(const BYTE* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Five or six bits widened by repeating their top bits, as Channel::expand does.
inline Colour colourOf565(std::uint32_t v) {
    // Red is not masked, so v must be below 2^16. For example 0x8410 splits into 16, 32, 16, which
    // widen to 0x84, 0x82, 0x84.
    std::uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

inline Colour colourOf555(std::uint32_t v) {
    // Red is masked here because bit 15 belongs to no channel and may be set in a pixel.
    std::uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    return ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
}

// Keeps the top bits of each channel and drops the rest without rounding, which undoes the
// widening exactly: 0x848284 gives 0x8410 again.
inline std::uint32_t rawOf565(Colour c) { return (c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x001F); }
inline std::uint32_t rawOf555(Colour c) { return (c >> 9 & 0x7C00) | (c >> 6 & 0x03E0) | (c >> 3 & 0x001F); }

#if defined(__SSE2__)
// Eight 16-bit pixels (as 16-bit lanes) widened into two vectors of colours.
template <bool sixGreenBits>
inline void coloursOf16(__m128i v, __m128i& low, __m128i& high) {
    Lanes8 blueGreen, red;
    widen16<Lanes8, sixGreenBits>(Lanes8(v), blueGreen, red);
    // Each colour is a blue-green word below a red word, so interleaving the two vectors gives
    // pixels 0 to 3 in low and 4 to 7 in high.
    low = _mm_unpacklo_epi16(__m128i(blueGreen), __m128i(red));
    high = _mm_unpackhi_epi16(__m128i(blueGreen), __m128i(red));
}

// Sixteen pixels at a time where the processor has AVX2.
template <bool sixGreenBits>
__attribute__((target("avx2"))) int coloursOf16Wide(const BYTE* p, int count, Colour* out) {
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        // Quarters 0, 2 | 1, 3: the in-lane unpacks below then give pixels in order.
        const __m256i v =
            _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2 * i)), 0xD8);
        Lanes16 blueGreen, red;
        widen16<Lanes16, sixGreenBits>(Lanes16(v), blueGreen, red);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_unpacklo_epi16(__m256i(blueGreen), __m256i(red)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8),
                            _mm256_unpackhi_epi16(__m256i(blueGreen), __m256i(red)));
    }
    return i;
}

// count 16-bit pixels from p to colours; returns how many were done (a multiple of 8).
template <bool sixGreenBits>
int coloursOf16Row(const BYTE* p, int count, Colour* out) {
    // Asked once per process. The AVX2 kernel is compiled for that processor level whatever the
    // build targets, so it must not be entered without this test.
    static const bool wide = __builtin_cpu_supports("avx2");
    int i = wide ? coloursOf16Wide<sixGreenBits>(p, count, out) : 0;
    // Takes up where the wide kernel stopped. With 45 pixels that one does 32, this loop does 8
    // and returns 40, and the caller's loop does the last 5.
    for (; i + 8 <= count; i += 8) {
        __m128i low, high;
        coloursOf16<sixGreenBits>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i)), low, high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), high);
    }
    return i;
}

// count 16-bit pixels along a line (each step bytes on) to colours, eight
// gathered into one vector at a time; returns how many were done.
template <bool sixGreenBits>
int coloursOf16Gathered(const BYTE* p, std::ptrdiff_t step, int count, Colour* out) {
    int i = 0;
    // p moves on with i here, but it is this function's own copy: callers still index from their
    // first pixel. step may be negative, for a line that runs backwards in memory.
    for (; i + 8 <= count; i += 8, p += 8 * step) {
        __m128i v = _mm_cvtsi32_si128(int(load16(p)));
        v = _mm_insert_epi16(v, int(load16(p + step)), 1);
        v = _mm_insert_epi16(v, int(load16(p + 2 * step)), 2);
        v = _mm_insert_epi16(v, int(load16(p + 3 * step)), 3);
        v = _mm_insert_epi16(v, int(load16(p + 4 * step)), 4);
        v = _mm_insert_epi16(v, int(load16(p + 5 * step)), 5);
        v = _mm_insert_epi16(v, int(load16(p + 6 * step)), 6);
        v = _mm_insert_epi16(v, int(load16(p + 7 * step)), 7);
        __m128i low, high;
        coloursOf16<sixGreenBits>(v, low, high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), high);
    }
    return i;
}

// The same from raw values held in 32-bit words (each below 2^16).
template <bool sixGreenBits>
int coloursOf16Raw(const std::uint32_t* raw, int count, Colour* out) {
    int i = 0;
    const __m128i bias = _mm_set1_epi32(0x8000);
    // Both loads come before the stores and use the same positions, so raw and out may be the same
    // array, as they are when fromRaw works in place.
    for (; i + 8 <= count; i += 8) {
        // Packed signed: biased into range, then back.
        const __m128i a = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i)), bias);
        const __m128i b = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i + 4)), bias);
        const __m128i v = _mm_add_epi16(_mm_packs_epi32(a, b), _mm_set1_epi16(-0x8000));
        __m128i low, high;
        coloursOf16<sixGreenBits>(v, low, high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), high);
    }
    return i;
}

// 24-bit pixels to colours by a byte shuffle, four at a time; each load of 16
// bytes stays inside the row's pixels. Returns how many were done.
__attribute__((target("ssse3"))) int coloursOf24Shuffled(const BYTE* p, int count, Colour* out) {
    // An index of -1 makes the shuffle write a zero byte, which clears the top byte of each
    // colour.
    const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    int i = 0;
    // Four pixels are used but 16 bytes are read, which reach into a sixth pixel; five would be
    // only 15 bytes. With 10 pixels the loop runs at 0 and 4 and returns 8.
    for (; i + 6 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_shuffle_epi8(v, order));
    }
    return i;
}

int coloursOf24Row(const BYTE* p, int count, Colour* out) {
    static const bool shuffle = __builtin_cpu_supports("ssse3");
    return shuffle ? coloursOf24Shuffled(p, count, out) : 0;
}
#else
// Without SSE2 the kernels do no pixels, and the callers' plain loops take the whole row.
template <bool sixGreenBits>
int coloursOf16Row(const BYTE*, int, Colour*) { return 0; }
template <bool sixGreenBits>
int coloursOf16Gathered(const BYTE*, std::ptrdiff_t, int, Colour*) { return 0; }
template <bool sixGreenBits>
int coloursOf16Raw(const std::uint32_t*, int, Colour*) { return 0; }
int coloursOf24Row(const BYTE*, int, Colour*) { return 0; }
#endif

inline std::uint32_t reduced(const Channel& ch, unsigned value) {
    // The shift by 8 - bits below would be negative for channels wider than 8 bits, so those go to
    // the general routine. Otherwise the top bits are kept: 0xAB in a 4-bit channel at shift 8
    // becomes 0xA00.
    if (ch.bits == 0 || ch.bits > 8) return ch.reduce(value);
    return ((value >> (8 - ch.bits)) << ch.shift) & ch.mask;
}

// count words turned round where they are, four from each end at a time.
void reverseInPlace(std::uint32_t* words, int count) {
    int i = 0, j = count;
#if defined(__SSE2__)
    // At least 8 words must remain so that the two blocks of four do not overlap. Both are loaded
    // before either is stored, and 0x1B reverses the four words inside each block.
    for (; j - i >= 8; i += 4, j -= 4) {
        const __m128i front = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
        const __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + j - 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + i), _mm_shuffle_epi32(back, 0x1B));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + j - 4), _mm_shuffle_epi32(front, 0x1B));
    }
#endif
    // j becomes the last index instead of the end. After one vector pass over 10 words, i is 4 and
    // j is 5, so the middle pair is swapped; with no words j is -1 and nothing runs.
    for (--j; i < j; ++i, --j) std::swap(words[i], words[j]);
}

// One buffer for all converters of a thread. Each PixelConverter binds to the buffer of the thread
// that made it, so it has to be used on that thread.
std::vector<Colour>& converterScratch() {
    thread_local std::vector<Colour> colours;
    return colours;
}

// Separate from converterScratch, because ColourWriter::write reads its colours from that one
// while it fills this one.
std::vector<std::uint32_t>& writerScratch() {
    thread_local std::vector<std::uint32_t> raw;
    return raw;
}

}  // namespace

// Only a reference to the format is kept, so the format must outlive the reader; the same holds
// for ColourWriter and PixelConverter.
ColourReader::ColourReader(const PixelFormat& format) : m_format(format), m_kind(kindOf(format)) {}

void ColourReader::read(const Surface& s, int x, int y, int count, Colour* out) const {
    if (s.format.bitsPerPixel >= 8) {
        fromPixels(s.row(y) + std::size_t(x) * std::size_t(s.format.bitsPerPixel / 8), count, out);
        return;
    }
    // Pixels of 1 or 4 bits share bytes, so they are first unpacked as indexes into out and then
    // replaced there by their colours.
    readRaw(s, x, y, count, out);
    fromRaw(out, count, out);
}

int ColourReader::wideRow(const BYTE* p, int count, Colour* out, bool reversed) const {
    switch (m_kind) {
    case Kind::Rgb565: return wide::rgb16Row(p, count, true, out, reversed);
    case Kind::Rgb555: return wide::rgb16Row(p, count, false, out, reversed);
    case Kind::Rgb24: return wide::rgb24Row(p, count, out, reversed);
    case Kind::Table:
        // Returning 0 leaves the row to the table loop in fromPixels. The split is made at the
        // first row of 64 pixels or more and kept for later rows; as this const method writes
        // members, one reader must not serve two threads at once.
        if (m_format.bitsPerPixel != 8 || count < 64 || !wide::available()) return 0;
        if (!m_planesSplit) {
            wide::splitTable(m_format.table.data(), m_planes);
            m_planesSplit = true;
        }
        return wide::tableRow(p, count, m_planes, out, reversed);
    case Kind::Rgb32:
    case Kind::Fields: return 0;
    }
    return 0;
}

void ColourReader::fromPixels(const BYTE* p, int count, Colour* out) const {
    const int done = wideRow(p, count, out, false);
    switch (m_kind) {
    case Kind::Rgb565:
        for (int i = done + coloursOf16Row<true>(p + 2 * done, count - done, out + done); i < count; ++i) {
            out[i] = colourOf565(load16(p + 2 * i));
        }
        return;
    case Kind::Rgb555:
        for (int i = done + coloursOf16Row<false>(p + 2 * done, count - done, out + done); i < count; ++i) {
            out[i] = colourOf555(load16(p + 2 * i));
        }
        return;
    case Kind::Rgb24:
        // Four-byte loads, masked; the last pixel by its bytes, as it may end the memory.
        for (int i = done + coloursOf24Row(p + 3 * done, count - done, out + done); i + 1 < count; ++i) {
            out[i] = load32(p + 3 * i) & 0xFFFFFF;
        }
        // The count may be 0, for instance when fromPixelsReversed has nothing left over, and
        // out[-1] would then be written.
        if (count > 0) {
            const BYTE* last = p + 3 * std::size_t(count - 1);
            out[count - 1] = last[0] | std::uint32_t(last[1]) << 8 | std::uint32_t(last[2]) << 16;
        }
        return;
    case Kind::Rgb32:
        for (int i = 0; i < count; ++i) out[i] = load32(p + 4 * i) & 0xFFFFFF;
        return;
    case Kind::Table:
        // One byte is one index, so this holds for 8-bit formats only; the table's 256 entries
        // cover every byte value.
        for (int i = done; i < count; ++i) out[i] = m_format.table[p[i]];
        return;
    case Kind::Fields:
        if (m_format.bitsPerPixel == 16) {
            for (int i = 0; i < count; ++i) out[i] = load16(p + 2 * i);
        } else {
            for (int i = 0; i < count; ++i) out[i] = load32(p + 4 * i);
        }
        // The raw values were put into out first, so this converts them in place.
        fromRaw(out, count, out);
        return;
    }
}

void ColourReader::fromPixelsReversed(const BYTE* p, int count, Colour* out) const {
    // The kernel fills out from its end. If it did 8 of 10 pixels, they are in out[9] down to
    // out[2]; pixels 8 and 9 then go to out[0] and out[1] and are swapped, so that pixel 9 comes
    // first.
    const int done = wideRow(p, count, out, true);
    // The rest into the front of the row, then turned round in place.
    const int rest = count - done;
    fromPixels(p + std::size_t(done) * std::size_t(m_format.bitsPerPixel / 8), rest, out);
    reverseInPlace(out, rest);
}

bool ColourReader::gather(const BYTE* p, std::ptrdiff_t step, int count, Colour* out) const {
    if (m_kind == Kind::Rgb565) {
        const int done = coloursOf16Gathered<true>(p, step, count, out);
        for (int i = done; i < count; ++i) out[i] = colourOf565(load16(p + i * step));
        return true;
    }
    if (m_kind == Kind::Rgb555) {
        const int done = coloursOf16Gathered<false>(p, step, count, out);
        for (int i = done; i < count; ++i) out[i] = colourOf555(load16(p + i * step));
        return true;
    }
    return false;
}

// raw and out may be the same array: every loop reads element i before it writes it, and no later
// step needs the old value.
void ColourReader::fromRaw(const std::uint32_t* raw, int count, Colour* out) const {
    switch (m_kind) {
    case Kind::Rgb565:
        for (int i = coloursOf16Raw<true>(raw, count, out); i < count; ++i) out[i] = colourOf565(raw[i]);
        return;
    case Kind::Rgb555:
        for (int i = coloursOf16Raw<false>(raw, count, out); i < count; ++i) out[i] = colourOf555(raw[i]);
        return;
    case Kind::Rgb24:
    case Kind::Rgb32:
        for (int i = 0; i < count; ++i) out[i] = raw[i] & 0xFFFFFF;
        return;
    case Kind::Table: {
        const std::uint32_t size = std::uint32_t(m_format.tableSize);
        // An index past the format's table gives black instead of a read outside the table.
        for (int i = 0; i < count; ++i) out[i] = raw[i] < size ? m_format.table[raw[i]] : 0;
        return;
    }
    case Kind::Fields: {
        const Channel* ch = m_format.channels;
        for (int i = 0; i < count; ++i) out[i] = colourOf(ch[0].expand(raw[i]), ch[1].expand(raw[i]), ch[2].expand(raw[i]));
        return;
    }
    }
}

ColourWriter::ColourWriter(const PixelFormat& format) : m_format(format), m_kind(kindOf(format)) {}

void ColourWriter::write(const Colour* in, int count, const Surface& s, int x, int y) {
    // For formats below 8 bits the byte offset comes out as 0, but those are Table formats, which
    // leave p unused and pass x on to writeRaw.
    BYTE* p = s.row(y) + std::size_t(x) * std::size_t(s.format.bitsPerPixel / 8);
    switch (m_kind) {
    case Kind::Rgb565:
        for (int i = 0; i < count; ++i) {
            const std::uint16_t v = std::uint16_t(rawOf565(in[i]));
            std::memcpy(p + 2 * i, &v, 2);
        }
        return;
    case Kind::Rgb555:
        for (int i = 0; i < count; ++i) {
            const std::uint16_t v = std::uint16_t(rawOf555(in[i]));
            std::memcpy(p + 2 * i, &v, 2);
        }
        return;
    case Kind::Rgb24:
        for (int i = 0; i < count; ++i) {
            // Blue lies lowest in memory, then green and red, the order in which fromPixels puts
            // the bytes together.
            p[3 * i] = BYTE(in[i]);
            p[3 * i + 1] = BYTE(in[i] >> 8);
            p[3 * i + 2] = BYTE(in[i] >> 16);
        }
        return;
    case Kind::Rgb32:
        for (int i = 0; i < count; ++i) {
            const std::uint32_t v = in[i] & 0xFFFFFF;
            std::memcpy(p + 4 * i, &v, 4);
        }
        return;
    case Kind::Table:
    case Kind::Fields:
        break;
    }
    std::vector<std::uint32_t>& raw = writerScratch();
    raw.resize(std::size_t(count));
    toRaw(in, count, raw.data());
    writeRaw(s, x, y, count, raw.data());
}

// Like fromRaw, it allows in and out to be the same array; rawToRaw depends on this.
void ColourWriter::toRaw(const Colour* in, int count, std::uint32_t* out) {
    switch (m_kind) {
    case Kind::Rgb565:
        for (int i = 0; i < count; ++i) out[i] = rawOf565(in[i]);
        return;
    case Kind::Rgb555:
        for (int i = 0; i < count; ++i) out[i] = rawOf555(in[i]);
        return;
    case Kind::Rgb24:
    case Kind::Rgb32:
        for (int i = 0; i < count; ++i) out[i] = in[i] & 0xFFFFFF;
        return;
    case Kind::Table:
        for (int i = 0; i < count; ++i) out[i] = nearest(in[i]);
        return;
    case Kind::Fields: {
        const Channel* ch = m_format.channels;
        for (int i = 0; i < count; ++i) {
            const Colour c = in[i];
            out[i] = reduced(ch[0], redOf(c)) | reduced(ch[1], greenOf(c)) | reduced(ch[2], blueOf(c));
        }
        return;
    }
    }
}

// A cache with one place per slot, so a miss overwrites what was there. 0x000001 and 0x000041 both
// fall into slot 13 and displace each other. The format's table must not change while the writer
// lives, or old answers would be returned.
std::uint32_t ColourWriter::nearest(Colour c) {
    const std::size_t slot = ((c >> 16) ^ (c >> 8) * 7 ^ c * 13) & 63;
    // The keys start as 0, which is also black, so without the used flag the first black pixel
    // would get index 0 unsearched.
    if (m_cacheUsed[slot] && m_cacheKeys[slot] == c) return m_cacheValues[slot];
    const std::uint32_t raw = m_format.nearestIndex(c);
    m_cacheUsed[slot] = true;
    m_cacheKeys[slot] = c;
    m_cacheValues[slot] = raw;
    return raw;
}

PixelConverter::PixelConverter(const PixelFormat& from, const PixelFormat& to)
    : m_reader(from), m_writer(to), m_identity(from.sameAs(to)), m_colours(converterScratch()) {}

void PixelConverter::copyRow(const Surface& from, int sx, int sy, const Surface& to, int dx, int dy, int count) {
    const int bytes = to.format.bitsPerPixel / 8;
    // Whole bytes can be copied as they are, provided the two spans do not overlap. Below 8 bits a
    // run may start inside a byte, so it goes through raw values instead.
    if (m_identity && bytes != 0) {
        std::memcpy(to.row(dy) + std::size_t(dx) * std::size_t(bytes),
                    from.row(sy) + std::size_t(sx) * std::size_t(bytes), std::size_t(count) * std::size_t(bytes));
        return;
    }
    m_colours.resize(std::size_t(count));
    if (m_identity) {
        readRaw(from, sx, sy, count, m_colours.data());
        writeRaw(to, dx, dy, count, m_colours.data());
        return;
    }
    if (m_writer.colourIsRaw()) {
        // Colours are the destination's pixels: read straight into its row.
        m_reader.read(from, sx, sy, count, reinterpret_cast<Colour*>(to.row(dy)) + dx);
        return;
    }
    m_reader.read(from, sx, sy, count, m_colours.data());
    m_writer.write(m_colours.data(), count, to, dx, dy);
}

void PixelConverter::putRaw(const std::uint32_t* raw, int count, const Surface& to, int x, int y) {
    if (m_identity) {
        writeRaw(to, x, y, count, raw);
        return;
    }
    if (m_writer.colourIsRaw()) {
        m_reader.fromRaw(raw, count, reinterpret_cast<Colour*>(to.row(y)) + x);
        return;
    }
    m_colours.resize(std::size_t(count));
    m_reader.fromRaw(raw, count, m_colours.data());
    m_writer.write(m_colours.data(), count, to, x, y);
}

void PixelConverter::putPixels(const BYTE* pixels, int count, const Surface& to, int x, int y) {
    const int bytes = to.format.bitsPerPixel / 8;
    // No test for a byte size of 0 as in copyRow: this method takes formats of 8 bits or more
    // only.
    if (m_identity) {
        std::memcpy(to.row(y) + std::size_t(x) * std::size_t(bytes), pixels, std::size_t(count) * std::size_t(bytes));
        return;
    }
    if (m_writer.colourIsRaw()) {
        m_reader.fromPixels(pixels, count, reinterpret_cast<Colour*>(to.row(y)) + x);
        return;
    }
    m_colours.resize(std::size_t(count));
    m_reader.fromPixels(pixels, count, m_colours.data());
    m_writer.write(m_colours.data(), count, to, x, y);
}

// Both steps run over the same words. From 5-6-5 to 5-5-5, 0xF800 becomes the colour 0xFF0000 and
// then 0x7C00.
void PixelConverter::rawToRaw(std::uint32_t* raw, int count) {
    if (m_identity) return;
    m_reader.fromRaw(raw, count, raw);
    m_writer.toRaw(raw, count, raw);
}

}  // namespace pxgdi
