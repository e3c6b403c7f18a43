// The remote host's FLZ2 block compressor.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sender {

// One FLZ2 block that flzB_decompress restores to `data`. The compressor keeps
// the decompressor's table discipline: it enters every position where it looks
// for a match (each literal position with three bytes left, each match start)
// and matches only against an entry at least three bytes back, which the
// decompressor has entered too, or, inside a run of one repeated byte after
// three literals of that byte, against the byte just before: the decompressor
// then finds the first of those literals and copies the same bytes.
std::vector<std::uint8_t> flz2Compress(std::span<const std::uint8_t> data);

}  // namespace sender
