// Memory that lives for one image and serves the next one again: blocks are
// kept when the image ends, so that images no larger than those before them
// allocate nothing, and each image's pieces lie at the same places as the
// last one's of the same kind.
#pragma once

#include <cstddef>
#include <cstdint>

class ImageArena {
public:
    // Every piece starts on a cache line.
    static constexpr std::size_t ALIGN = 64;

    ImageArena() = default;
    ~ImageArena();
    ImageArena(const ImageArena&) = delete;
    ImageArena& operator=(const ImageArena&) = delete;

    // bytes rounded up to ALIGN; null when the memory cannot be had.
    void* allocate(std::size_t bytes);
    // Hands every block out again from its start.
    void reset();

    std::size_t blocks() const { return m_blockCount; }
    // The usable bytes of every block held.
    std::size_t bytes() const { return m_bytes; }

private:
    struct Block {
        Block* next;
        std::size_t size;  // usable bytes after the header
        std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(this) + HEADER; }
    };
    static constexpr std::size_t HEADER = ALIGN;
    static constexpr std::size_t FIRST_BLOCK = 64 * 1024;

    Block* m_first = nullptr;
    Block* m_current = nullptr;
    std::size_t m_used = 0;  // bytes handed out of m_current
    std::size_t m_blockCount = 0;
    std::size_t m_bytes = 0;
};
