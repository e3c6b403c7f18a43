#include "pixora/image_arena.h"

#include <algorithm>
#include <new>

namespace {

constexpr std::size_t roundUp(std::size_t bytes, std::size_t to) { return (bytes + to - 1) / to * to; }

}  // namespace

ImageArena::~ImageArena() {
    for (Block* block = m_first; block != nullptr;) {
        Block* next = block->next;
        ::operator delete(block, std::align_val_t(ALIGN));
        block = next;
    }
}

void* ImageArena::allocate(std::size_t bytes) {
    if (bytes > (std::size_t(1) << 30)) return nullptr;
    bytes = roundUp(std::max<std::size_t>(bytes, 1), ALIGN);
    if (m_current != nullptr && m_current->size - m_used >= bytes) {
        void* piece = m_current->data() + m_used;
        m_used += bytes;
        return piece;
    }
    // The next kept block that holds the piece, else a new one at the end.
    Block* last = m_current;
    for (Block* block = m_current != nullptr ? m_current->next : m_first; block != nullptr; block = block->next) {
        last = block;
        if (block->size >= bytes) {
            m_current = block;
            m_used = bytes;
            return block->data();
        }
    }
    const std::size_t size = std::max(roundUp(bytes, FIRST_BLOCK), last != nullptr ? 2 * last->size : FIRST_BLOCK);
    void* memory = ::operator new(HEADER + size, std::align_val_t(ALIGN), std::nothrow);
    if (memory == nullptr) return nullptr;
    Block* block = new (memory) Block{nullptr, size};
    (last != nullptr ? last->next : m_first) = block;
    ++m_blockCount;
    m_bytes += size;
    m_current = block;
    m_used = bytes;
    return block->data();
}

void ImageArena::reset() {
    m_current = m_first;
    m_used = 0;
}
