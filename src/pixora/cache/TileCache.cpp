/*
 * Keeps the tiles in one zero-filled block whose layout follows from the tile side, fixed at
 * construction, and the pixel size. SetMaxTile is the single place that allocates or frees the
 * block and sets the count; the constructor, the destructor and setCacheState go through it.
 * GetSlot hands out pointers into the block, which are dead after the next SetMaxTile or
 * setCacheState.
 */
#include "pixora/cache/TileCache.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "utils/little_endian.h"
#include "utils/logger.h"
#include "win32.h"

namespace {

constexpr std::int64_t kStateHeaderBytes = sizeof(TileCacheState);
// getCacheState reports the record's size as a signed 32-bit value.
constexpr std::int64_t kMaxStateBytes = std::numeric_limits<std::int32_t>::max();

// The added 1 lifts 15 bits to two bytes, like 16; 24 gives 25 / 8 = 3, and any depth below 15
// gives 1. The sum is 64-bit so that it cannot overflow.
std::int64_t bytesPerPixel(std::int32_t bitDepth) {
    const std::int64_t bits = std::int64_t(bitDepth) + 1;
    return (bits > 8 ? bits : 8) / 8;
}

}  // namespace

TileCache::TileCache(std::int32_t count, std::int32_t bitDepth, std::int32_t percent,
                     std::int32_t maxSide)
    : m_tileSide(static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(percent) * kFullSide / 100, maxSide))) {
    PX_TRACE_SCOPE("TileCache::TileCache");
    SetMaxTile(count, bitDepth);
}

TileCache::~TileCache() {
    PX_TRACE_SCOPE("TileCache::~TileCache");
    SetMaxTile(0, 0);
    PX_LOG(ns17::LOG_D, "cache deleted");
}

bool TileCache::SetMaxTile(std::int32_t count, std::int32_t bitDepth) {
    PX_TRACE_SCOPE("TileCache::SetMaxTile");
    const std::int64_t bpp = bytesPerPixel(bitDepth);
    // The old block goes before the new one is requested, so the two never take up memory
    // together.
    m_store.reset();
    m_bitDepth = 0;
    std::int32_t slots = 0;
    if (count > 0) {
        m_bitDepth = bitDepth;
        const std::int64_t rowBytes = bpp * m_tileSide;
        const std::int64_t tileBytes = rowBytes * m_tileSide;
        // The sizes are taken before the store, as the log line shows them,
        // whenever they fit the 32-bit fields.
        if (m_tileSide >= 0 && rowBytes <= kMaxStateBytes && tileBytes <= kMaxStateBytes) {
            m_rowBytes = static_cast<std::int32_t>(rowBytes);
            m_tileBytes = static_cast<std::int32_t>(tileBytes);
        }
        // Dividing the limit by count avoids a product that could overflow. With 64-pixel tiles of
        // 2 bytes a pixel, tileBytes is 8192 and at most 262143 slots pass.
        if (m_tileSide >= 0 && rowBytes <= kMaxStateBytes &&
            tileBytes <= (kMaxStateBytes - kStateHeaderBytes) / count) {
            // Zero, so that a hit on a slot no add has filled draws no stale memory.
            m_store.reset(new (std::nothrow) std::uint8_t[std::size_t(count) * std::size_t(m_tileBytes)]());
        } else {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        }
        if (m_store) {
            slots = count;
        } else {
            const DWORD error = GetLastError();
            PX_LOG(ns17::LOG_E, "malloc - E.%d", static_cast<int>(error));
        }
    }
    // The count stays 0 unless the block exists, which makes storeBytes 0 after a refusal even
    // though m_tileBytes may keep a size.
    m_count = slots;
    PX_LOG(ns17::LOG_I, "tilecache: cnt.%d, delta.%d, bitDepth.%d", count, m_rowBytes, m_bitDepth);
    return m_store != nullptr;
}

std::uint8_t* TileCache::GetSlot(std::uint32_t n) {
    if (!m_store || m_count <= 0 || n >= std::uint32_t(m_count)) return nullptr;
    return m_store.get() + std::size_t(n) * std::size_t(m_tileBytes);
}

// A call with a null out tells the caller how much to allocate. The record holds bytes per pixel
// rather than the depth, so a 15-bit cache comes back as 16-bit. An empty cache gives just the
// header, with 1 byte per pixel, which setCacheState accepts.
std::int32_t TileCache::getCacheState(void* out, std::int32_t size) const {
    PX_TRACE_SCOPE("TileCache::getCacheState");
    // SetMaxTile keeps the whole record within a 32-bit size.
    const auto need = static_cast<std::int32_t>(storeBytes() + kStateHeaderBytes);
    if (out != nullptr && size >= need) {
        auto* p = static_cast<std::uint8_t*>(out);
        ns17::store32(p, m_count);
        ns17::store32(p + 4, static_cast<std::int32_t>(bytesPerPixel(m_bitDepth)));
        if (m_store) std::memcpy(p + kStateHeaderBytes, m_store.get(), std::size_t(storeBytes()));
    }
    return need;
}

bool TileCache::setCacheState(const void* record, std::int32_t size) {
    PX_TRACE_SCOPE("TileCache::setCacheState");
    const auto* p = static_cast<const std::uint8_t*>(record);
    if (p == nullptr || size < kStateHeaderBytes) {
        SetMaxTile(0, 0);
        return false;
    }
    const TileCacheState state{ns17::load32<std::int32_t>(p), ns17::load32<std::int32_t>(p + 4)};
    const std::int64_t side = m_tileSide;
    const std::int64_t tileBytes = std::int64_t(state.bytesPerPixel) * side * side;
    // A 16392-byte record of 8192-byte tiles has room for (16392 - 8) / 8192 = 2 slots. A tile
    // side of 0 makes tileBytes 0 and must skip the division.
    const bool fits = state.count >= 0 && state.bytesPerPixel >= 1 && state.bytesPerPixel <= 4 &&
                      (tileBytes == 0 || state.count <= (size - kStateHeaderBytes) / tileBytes);
    if (!fits) {
        SetMaxTile(0, 0);
        return false;
    }
    // SetMaxTile also returns false for a count of 0, but restoring an empty cache is a success.
    if (!SetMaxTile(state.count, state.bytesPerPixel * 8)) return state.count == 0;
    std::memcpy(m_store.get(), p + kStateHeaderBytes, std::size_t(storeBytes()));
    return true;
}

void TileCache::Clear() {
    if (m_store) std::memset(m_store.get(), 0, std::size_t(storeBytes()));
}
