// Decoding in the steady state allocates nothing: every buffer is made at
// set-up or by the first message that needs it, and kept.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "byte_stream.h"
#include "noise_bytes.h"
#include "pixora/Decoder.h"
#include "pixora/ZipDec.h"
#include "sender/copy_rect_message.h"
#include "sender/plain_frame_message.h"
#include "sender/zip_message.h"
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
using pxtest::noiseBytes;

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
    const sender::PlainFrame frame = sender::makePlainFrame(noiseBytes(1, 64 * 2 * 48));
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

// Runs go on across the messages, so the decoder's pending run is exercised too.
TEST(DecoderAllocation, ZipMessagesAllocateNothing) {
    pxtest::TestCanvas target(64, 48, 16);
    pxtest::ByteStream stream;
    icomp_stream reader(&stream);
    ZipDec decoder;
    decoder.SetRleFunc(16, 16);
    ASSERT_EQ(decoder.CreateBuffer(16), 1);
    decoder.m_canvas = &target.canvas;
    decoder.m_reader = &reader;
    decoder.m_stream = &stream;

    constexpr int REPEATS = 4;
    std::vector<std::vector<sender::ZipRect>> screens;
    for (int i = 0; i < REPEATS; ++i) {
        Bytes samples = noiseBytes(2 + i, 64 * 48 * 2);
        std::fill(samples.begin(), samples.begin() + 64 * 8 * 2, std::uint8_t(0x3C));
        std::fill(samples.end() - 64 * 8 * 2, samples.end(), std::uint8_t(0x3C));
        screens.push_back({{{0, 0, 64, 48}, samples}});
    }
    sender::ZipMessageBuilder builder(2);
    const std::vector<sender::ZipMessage> zips = builder.build(screens);
    for (const sender::ZipMessage& zip : zips) stream.append(zip.payload);
    int next = 0;
    EXPECT_EQ(allocationsAfterTheFirst(REPEATS,
                                       [&] {
                                           decoder.Decode(&zips[next++].header);
                                           target.canvas.FlushDirtyRegion();
                                       }),
              0);
    EXPECT_EQ(stream.remaining(), 0u);
}

}  // namespace
