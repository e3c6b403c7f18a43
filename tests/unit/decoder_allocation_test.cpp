// Decoding in the steady state allocates nothing: every buffer is made at
// set-up or by the first message that needs it, and kept.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "byte_stream.h"
#include "pixora/Decoder.h"
#include "sender/copy_rect_message.h"
#include "sender/plain_frame_message.h"
#include "test_canvas.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

namespace {

void* counted(std::size_t size) noexcept {
    ++g_allocations;
    return std::malloc(size == 0 ? 1 : size);
}

void* countedOrThrow(std::size_t size) {
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}

}  // namespace

// Every form, so that all memory of the program comes from one allocator.
void* operator new(std::size_t size) {
    return countedOrThrow(size);
}
void* operator new[](std::size_t size) {
    return countedOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes noise(std::uint32_t seed, std::size_t size) {
    Bytes bytes(size);
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = std::uint8_t(seed >> 24);
    }
    return bytes;
}

// Allocations made by the second and later of `repeats` runs of decode.
template <class Decode>
long allocationsAfterTheFirst(int repeats, Decode&& decode) {
    decode();
    const long before = g_allocations;
    for (int i = 1; i < repeats; ++i) decode();
    return g_allocations - before;
}

TEST(DecoderAllocation, PlainFramesAndCopiesAllocateNothingOnceTheListBufferIsMade) {
    pxtest::TestCanvas target(64, 48, 16);
    pxtest::ByteStream stream;
    Decoder decoder;
    decoder.m_canvas = &target.canvas;
    decoder.m_stream = &stream;

    constexpr int REPEATS = 4;
    const sender::PlainFrame frame = sender::makePlainFrame(noise(1, 64 * 2 * 48));
    const sender::CopyRect copy = sender::makeCopyRect(3, -2, sender::tileArea({8, 8, 56, 40}, 16, 8));
    for (int i = 0; i < REPEATS; ++i) {
        stream.append(frame.payload);
        stream.append(copy.payload);
    }
    EXPECT_EQ(allocationsAfterTheFirst(REPEATS,
                                       [&] {
                                           decoder.Decode(&frame.header);
                                           decoder.Decode(&copy.header);
                                           target.canvas.FlushDirtyRegion();
                                       }),
              0);
}

}  // namespace
