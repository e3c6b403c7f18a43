// The diagnostic dump of canvas areas named by a tile-cache message: a header,
// then one entry per record (its slot number and a tile-shaped buffer holding
// the area). Nothing in the library reads the file back. The file is open only
// inside each write: the records come from the payload stream between them,
// and a failed read raises past this object without running its destructor
// on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class DumpTileCache {
public:
    // The file's header, little-endian as written.
    struct Header {
        char text[80];  // "srn.%dx%d, bpp.%d, cnt.%d", zero-padded
        std::int32_t width;
        std::int32_t height;
        std::int32_t tileWidth;
        std::int32_t tileHeight;
        std::int32_t bitDepth;
        std::int32_t bitLen;  // bytes of one entry's tile buffer
        std::int32_t count;   // entries that follow
    };

    // Creates the file anew and writes the header. A null name gives
    // "srn.<depth>bpp-cnt.<count>(<local time>).cache" in the current
    // directory. A file that cannot be created is logged; the dump then
    // writes nothing.
    DumpTileCache(std::int32_t width, std::int32_t height, std::int32_t bitDepth, std::int32_t tileWidth,
                  std::int32_t tileHeight, std::int32_t tileBytes, std::int32_t count, const char* name);
    DumpTileCache(const DumpTileCache&) = delete;
    DumpTileCache& operator=(const DumpTileCache&) = delete;

    // Appends one entry: crc, then bitLen bytes of bits. A failed write is
    // logged with its condition and the dump goes on.
    void WriteTile(std::uint32_t crc, const void* bits, std::int32_t bitLen);

    // Room for the generated name with every number at its widest.
    static constexpr std::size_t kNameSize = 128;

private:
    bool open(const char* mode);
    void close();

    char m_name[kNameSize] = {};
    bool m_created = false;
    std::FILE* m_fp = nullptr;  // open only inside the constructor and WriteTile
};

static_assert(sizeof(DumpTileCache::Header) == 108);
static_assert(offsetof(DumpTileCache::Header, width) == 80);
static_assert(offsetof(DumpTileCache::Header, height) == 84);
static_assert(offsetof(DumpTileCache::Header, tileWidth) == 88);
static_assert(offsetof(DumpTileCache::Header, tileHeight) == 92);
static_assert(offsetof(DumpTileCache::Header, bitDepth) == 96);
static_assert(offsetof(DumpTileCache::Header, bitLen) == 100);
static_assert(offsetof(DumpTileCache::Header, count) == 104);
