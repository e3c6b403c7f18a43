// A saved inflate state: header, then the window.
//
//   offset 0   4 bytes  "KZIS"
//          4   4 bytes  version, 1
//          8   4 bytes  window length, 0 to 32768
//         12   4 bytes  adler32 of the window bytes
//         16   32768    the window, its unused tail zero
//
// All numbers little-endian. Between messages a raw inflater holds nothing
// but its window, so the window is the whole state.
#include "kelzip/kelzip.h"

#include <cstring>

#include "utils/little_endian.h"

namespace {

constexpr std::uint8_t STATE_MAGIC[4] = {'K', 'Z', 'I', 'S'};
constexpr std::uint32_t STATE_VERSION = 1;
constexpr std::uint32_t WINDOW_SIZE = 32768;
constexpr std::size_t HEADER_SIZE = 16;
constexpr std::size_t STATE_SIZE = HEADER_SIZE + WINDOW_SIZE;
constexpr int RAW_WINDOW_BITS = -15;

// On a block boundary with no input pending, the inflater's state is its window.
bool isBetweenBlocks(const z_stream& stream) {
    return stream.avail_in == 0 && inflateOnBlockBoundary(stream);
}

}  // namespace

std::int32_t inflateStreamSize(z_streamp stream) {
    if (!stream) return KZ_STATE_REFUSED;
    return static_cast<std::int32_t>(STATE_SIZE);
}

std::int32_t inflateStreamSave(void* buffer, z_streamp stream) {
    if (!buffer || !stream || !stream->state || !isBetweenBlocks(*stream)) return KZ_STATE_REFUSED;

    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint8_t* window = out + HEADER_SIZE;
    uInt windowLength = 0;
    if (inflateGetDictionary(stream, window, &windowLength) != Z_OK) return KZ_STATE_REFUSED;
    std::memset(window + windowLength, 0, WINDOW_SIZE - windowLength);

    std::memcpy(out, STATE_MAGIC, sizeof STATE_MAGIC);
    ns17::store32(out + 4, STATE_VERSION);
    ns17::store32(out + 8, windowLength);
    const auto checksum = static_cast<std::uint32_t>(adler32(adler32(0, nullptr, 0), window, windowLength));
    ns17::store32(out + 12, checksum);
    return static_cast<std::int32_t>(STATE_SIZE);
}

std::int32_t inflateStreamLoad(const void* buffer, z_streamp stream) {
    if (!buffer || !stream || !stream->state) return KZ_STATE_REFUSED;

    const auto* in = static_cast<const std::uint8_t*>(buffer);
    const std::uint8_t* window = in + HEADER_SIZE;
    const std::uint32_t windowLength = ns17::load32(in + 8);
    if (std::memcmp(in, STATE_MAGIC, sizeof STATE_MAGIC) != 0 || ns17::load32(in + 4) != STATE_VERSION ||
        windowLength > WINDOW_SIZE ||
        ns17::load32(in + 12) != adler32(adler32(0, nullptr, 0), window, windowLength)) {
        return KZ_NOT_A_STATE;
    }

    if (inflateReset2(stream, RAW_WINDOW_BITS) != Z_OK) return KZ_STATE_REFUSED;
    if (windowLength > 0 && inflateSetDictionary(stream, window, windowLength) != Z_OK) {
        return KZ_STATE_REFUSED;
    }
    // Input left from the replaced stream cannot continue the loaded one.
    stream->next_in = nullptr;
    stream->avail_in = 0;
    return static_cast<std::int32_t>(STATE_SIZE);
}
