#include "pixora/image_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<void*> allocateAll(ImageArena& arena, const std::vector<std::size_t>& sizes) {
    std::vector<void*> pieces;
    for (std::size_t size : sizes) {
        void* piece = arena.allocate(size);
        EXPECT_NE(piece, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece) % ImageArena::ALIGN, 0u);
        std::memset(piece, 0x5A, size);  // whole pieces are writable (ASan checks)
        pieces.push_back(piece);
    }
    return pieces;
}

// The same requests after a reset get the same places and no new block;
// requests beyond the blocks add one, which the next rounds keep.
TEST(ImageArena, ResetHandsTheSamePlacesOutAgain) {
    ImageArena arena;
    const std::vector<std::size_t> image{16343, 183, 183, 1335, 1335, 695, 695};
    const std::vector<void*> first = allocateAll(arena, image);
    const std::size_t blocks = arena.blocks();
    arena.reset();
    EXPECT_EQ(allocateAll(arena, image), first);
    EXPECT_EQ(arena.blocks(), blocks);

    arena.reset();
    allocateAll(arena, {200000, 70000, 1});
    const std::size_t grown = arena.blocks();
    EXPECT_GT(grown, blocks);
    for (int round = 0; round < 3; ++round) {
        arena.reset();
        allocateAll(arena, {200000, 70000, 1});
        EXPECT_EQ(allocateAll(arena, {}).size(), 0u);
        arena.reset();
        EXPECT_EQ(allocateAll(arena, image), first);
    }
    EXPECT_EQ(arena.blocks(), grown);
}

TEST(ImageArena, RequestBeyondAGigabyteGetsNothing) {
    ImageArena arena;
    EXPECT_EQ(arena.allocate(std::size_t(1) << 31), nullptr);
    EXPECT_EQ(arena.blocks(), 0u);
}

}  // namespace
