#include "kelzip/jppdec.h"

#include <new>
#include <utility>

namespace {

bool isQuality(int value) { return value >= 1 && value <= 100; }

}  // namespace

jppdec::jppdec(int tileCount, std::unique_ptr<std::uint8_t[]> tileBuf)
    : m_tileCount(tileCount), m_tileBuf(std::move(tileBuf)) {}

std::uint8_t* jppdec::tiles(int first, int count) {
    if (first < 0 || count < 1 || count > m_tileCount - first) return nullptr;
    return m_tileBuf.get() + TILE_BYTES * first;
}

bool jppdec::setQuality(int qualityA, int qualityB) {
    m_qualityA = qualityA;
    m_qualityB = qualityB;
    return isQuality(qualityA) && isQuality(qualityB);
}

jppdec* jppdec_create(std::int32_t flags, std::int32_t tileCount) {
    if (flags != 0 || tileCount < 1 || tileCount > jppdec::MAX_TILES) return nullptr;
    const std::size_t bytes = jppdec::TILE_BYTES * std::size_t(tileCount);
    std::unique_ptr<std::uint8_t[]> tileBuf(new (std::nothrow) std::uint8_t[bytes]());
    if (!tileBuf) return nullptr;
    return new (std::nothrow) jppdec(tileCount, std::move(tileBuf));
}

std::uint8_t* jppdec_get_tilebuf(jppdec* decoder, std::int32_t first, std::int32_t count) {
    return decoder ? decoder->tiles(first, count) : nullptr;
}

std::uint8_t jppdec_set_quality(jppdec* decoder, std::int32_t qualityA, std::int32_t qualityB) {
    return decoder && decoder->setQuality(qualityA, qualityB) ? 1 : 0;
}

void jppdec_destroy(jppdec* decoder) { delete decoder; }
