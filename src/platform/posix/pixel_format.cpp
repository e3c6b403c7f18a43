/*
 * Converts raw pixel values to colours and back for indexed and packed formats, and builds the
 * format records that drive this. The builders work out per-channel tables once, so converting a
 * pixel later takes lookups and shifts. Indexed formats read through their colour table and write
 * by a nearest-colour search, while packed ones treat red, green and blue as three independent
 * channels whose results are joined. Formats marked plain skip the slow paths here, since their
 * raw value already is the colour.
 */
#include "pixel_format.h"

#include <bit>

namespace pxgdi {

Channel Channel::of(std::uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask == 0) return c;
    c.shift = std::countr_zero(mask);
    c.bits = std::popcount(mask);
    // Wider channels leave the table zeroed, because expand() shifts their value down instead of
    // looking it up.
    if (c.bits > 8) return c;
    for (std::uint32_t v = 0; v < (1u << c.bits); ++v) {
        unsigned out = 0;
        // Copies of v are laid side by side until 8 bits are filled, the last one cut off. With 5
        // bits, 22 gives 22 << 3 = 176, then 22 >> 2 = 5, so 181.
        for (int filled = 0; filled < 8; filled += c.bits) {
            int place = 8 - c.bits - filled;
            out |= place >= 0 ? v << place : v >> -place;
        }
        c.widened[v] = std::uint8_t(out);
    }
    return c;
}

std::uint32_t Channel::reduce(unsigned value) const {
    if (bits == 0) return 0;
    std::uint32_t v;
    if (bits <= 8) {
        // Dropping the low bits undoes the widening: for 5 bits, 181 >> 3 is 22 again.
        v = value >> (8 - bits);
    } else {
        v = 0;
        // The byte repeats from the top down, so 255 fills a 10-bit channel: 255 << 2 = 1020, plus
        // 255 >> 6 = 3, makes 1023.
        for (int filled = 0; filled < bits; filled += 8) {
            int place = bits - 8 - filled;
            v |= place >= 0 ? std::uint32_t(value) << place : std::uint32_t(value) >> -place;
        }
    }
    return (v << shift) & mask;
}

Colour PixelFormat::slowColour(std::uint32_t raw) const {
    // An index beyond the table reads as black.
    if (indexed()) return raw < unsigned(tableSize) ? table[raw] : 0;
    return colourOf(channels[0].expand(raw), channels[1].expand(raw), channels[2].expand(raw));
}

std::uint32_t PixelFormat::nearestIndex(Colour c) const {
    std::uint32_t best = 0;
    std::uint32_t bestDistance = ~0u;
    for (int i = 0; i < tableSize; ++i) {
        int dr = int(redOf(c)) - int(redOf(table[i]));
        int dg = int(greenOf(c)) - int(greenOf(table[i]));
        int db = int(blueOf(c)) - int(blueOf(table[i]));
        std::uint32_t distance = std::uint32_t(dr * dr + dg * dg + db * db);
        // Strictly less keeps the lowest index on a tie.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = std::uint32_t(i);
            if (distance == 0) break;
        }
    }
    return best;
}

std::uint32_t PixelFormat::slowRaw(Colour c) const {
    if (indexed()) return nearestIndex(c);
    return channels[0].reduce(redOf(c)) | channels[1].reduce(greenOf(c)) |
           channels[2].reduce(blueOf(c));
}

bool PixelFormat::sameAs(const PixelFormat& other) const {
    if (bitsPerPixel != other.bitsPerPixel) return false;
    if (indexed()) {
        for (int i = 0; i < tableSize; ++i) {
            if (table[i] != other.table[i]) return false;
        }
        return true;
    }
    return masks[0] == other.masks[0] && masks[1] == other.masks[1] &&
           masks[2] == other.masks[2];
}

bool validMasks(int bitsPerPixel, const std::uint32_t masks[3]) {
    // Computed in 64 bits because a 32-bit shift by 32 is undefined.
    std::uint64_t limit = (std::uint64_t(1) << bitsPerPixel) - 1;
    std::uint32_t seen = 0;
    for (int i = 0; i < 3; ++i) {
        std::uint32_t m = masks[i];
        if (m == 0 || m > limit || (seen & m) != 0) return false;
        std::uint32_t low = m >> std::countr_zero(m);
        // A single run plus one shares no bit with itself (0111 and 1000), while a gap leaves one
        // behind (0101 and 0110 share 0100).
        if ((low & (low + 1)) != 0) return false;  // not one run of ones
        seen |= m;
    }
    return true;
}

PixelFormat indexedFormat(int bitsPerPixel, const Colour* table, int entries) {
    PixelFormat f;
    f.bitsPerPixel = bitsPerPixel;
    f.tableSize = 1 << bitsPerPixel;
    // Surplus entries are ignored, and missing ones stay 0, which is black.
    for (int i = 0; i < entries && i < f.tableSize; ++i) f.table[i] = table[i];
    return f;
}

PixelFormat packedFormat(int bitsPerPixel, std::uint32_t red, std::uint32_t green,
                         std::uint32_t blue, bool bitfields) {
    PixelFormat f;
    f.bitsPerPixel = bitsPerPixel;
    f.bitfields = bitfields;
    f.masks[0] = red;
    f.masks[1] = green;
    f.masks[2] = blue;
    for (int i = 0; i < 3; ++i) f.channels[i] = Channel::of(f.masks[i]);
    f.plain = (bitsPerPixel == 24 || bitsPerPixel == 32) && red == 0xFF0000 && green == 0x00FF00 &&
              blue == 0x0000FF;
    return f;
}

PixelFormat rgb24Format() { return packedFormat(24, 0xFF0000, 0x00FF00, 0x0000FF, false); }

}  // namespace pxgdi
