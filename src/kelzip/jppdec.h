// The JPEG tile decoder object of the codec library: a tile buffer of its own
// and the two quality values it was last given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class jppdec {
public:
    static constexpr int TILE_SIDE = 64;
    static constexpr std::size_t TILE_BYTES = TILE_SIDE * TILE_SIDE * 4;
    static constexpr int MAX_TILES = 256;

    jppdec(int tileCount, std::unique_ptr<std::uint8_t[]> tileBuf);

    int tileCount() const { return m_tileCount; }
    // The first of count tiles starting at tile first, or null when they do not all exist.
    std::uint8_t* tiles(int first, int count);

    // Keeps both values; true when both are qualities from 1 to 100.
    bool setQuality(int qualityA, int qualityB);
    int qualityA() const { return m_qualityA; }
    int qualityB() const { return m_qualityB; }

private:
    int m_tileCount;
    std::unique_ptr<std::uint8_t[]> m_tileBuf;
    int m_qualityA = 0;
    int m_qualityB = 0;
};

// A decoder whose buffer holds tileCount tiles of 64 x 64 pixels at 32 bits;
// null for flags other than 0 or a tile count outside 1 to 256.
jppdec* jppdec_create(std::int32_t flags, std::int32_t tileCount);
// The tile buffer from tile first on, as the tile-decoder holder keeps it.
std::uint8_t* jppdec_get_tilebuf(jppdec* decoder, std::int32_t first = 0, std::int32_t count = 1);
// 1 when both values are qualities from 1 to 100, else 0; both are kept either way.
std::uint8_t jppdec_set_quality(jppdec* decoder, std::int32_t qualityA, std::int32_t qualityB);
void jppdec_destroy(jppdec* decoder);
