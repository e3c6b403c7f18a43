// A byte buffer that a target keeps across inputs: a fresh buffer of
// megabytes per message costs more under AddressSanitizer (a mapping, its page
// faults, its unmapping) than most messages take to decode. The bytes past its
// size stay poisoned, as past a fresh allocation, so that the library reading
// beyond what it was given is still found.
#pragma once

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pxfuzz {

class KeptBytes {
public:
    KeptBytes() = default;
    KeptBytes(const KeptBytes&) = delete;
    KeptBytes& operator=(const KeptBytes&) = delete;

    // write(std::vector<std::uint8_t>&) gets the buffer emptied.
    template <class Write>
    void rewrite(Write&& write) {
        ASAN_UNPOISON_MEMORY_REGION(m_bytes.data(), m_bytes.capacity());
        m_bytes.clear();
        write(m_bytes);
        ASAN_POISON_MEMORY_REGION(m_bytes.data() + m_bytes.size(), m_bytes.capacity() - m_bytes.size());
    }

    std::uint8_t* data() { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace pxfuzz
