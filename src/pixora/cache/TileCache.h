// The tile store that the remote host fills and recalls by slot number: equal,
// contiguous slots of one square tile each, in the canvas's pixel format. The
// host chooses the slots; the cache keeps no keys and no replacement policy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

// The state record's header; count × slot bytes of slots follow, as stored.
// The tile side is not recorded: a record fits only a cache of the same side.
struct TileCacheState {
    std::int32_t count;
    std::int32_t bytesPerPixel;
};
static_assert(sizeof(TileCacheState) == 8);
static_assert(offsetof(TileCacheState, bytesPerPixel) == 4);

class TileCache {
public:
    // The tile side at 100 percent.
    static constexpr std::int32_t kFullSide = 64;

    // Tiles are (percent × kFullSide) / 100 pixels square, and never more
    // than maxSide.
    TileCache(std::int32_t count, std::int32_t bitDepth, std::int32_t percent,
              std::int32_t maxSide = std::numeric_limits<std::int32_t>::max());
    virtual ~TileCache();
    TileCache(const TileCache&) = delete;
    TileCache& operator=(const TileCache&) = delete;

    // Discards every slot, then provides count zeroed slots for pixels of
    // bitDepth; none for a count of 0 or less. A store whose state record would
    // not fit a 32-bit size, or a negative tile side, is refused like a failed
    // allocation. True when storage exists.
    bool SetMaxTile(std::int32_t count, std::int32_t bitDepth);

    // Slot n, m_tileBytes long with rows m_rowBytes apart; null unless n is a slot.
    std::uint8_t* GetSlot(std::uint32_t n);

    // Writes the state record (count, bytes per pixel, the slots) when out is not
    // null and size suffices; returns the record's size either way.
    std::int32_t getCacheState(void* out, std::int32_t size) const;

    // Resizes from the record's count and bytes per pixel and fills the slots.
    // Never reads past size bytes: a record shorter than its slots, with a negative
    // count or with bytes per pixel outside 1 to 4 leaves the cache empty and
    // returns false, as does a failed allocation.
    bool setCacheState(const void* record, std::int32_t size);

    void Clear();

    std::int32_t tileSide() const { return m_tileSide; }
    std::int32_t tileBytes() const { return m_tileBytes; }
    std::int32_t rowBytes() const { return m_rowBytes; }
    std::int32_t bitDepth() const { return m_bitDepth; }
    std::int32_t count() const { return m_count; }

private:
    std::int64_t storeBytes() const { return std::int64_t(m_count) * m_tileBytes; }

    std::int32_t m_tileSide;
    std::int32_t m_tileBytes = 0;
    std::int32_t m_rowBytes = 0;
    std::unique_ptr<std::uint8_t[]> m_store;
    std::int32_t m_bitDepth = 0;
    std::int32_t m_count = 0;
};
