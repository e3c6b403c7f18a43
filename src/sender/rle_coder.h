// The remote host's run-length coder for the samples of Zip rectangles.
//
// Byte samples: 0x00-0xFD literal; 0xFE count8 value; 0xFF count16 value.
// 16-bit samples (little-endian words): any word but 0xFFFF literal;
// 0xFFFF count value. The reserved values always go as runs, if only of one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sender {

// Appends the tokens of `samples` to `out`. A run that reaches the end of
// `samples` goes on over the leading samples of `next` that repeat its value,
// so that a run may cross strips, rectangles and messages as the decoder
// allows; returns how many samples of `next` the tokens already cover (the
// caller starts the following piece after them).
std::size_t rleEncode1(std::span<const std::uint8_t> samples, std::span<const std::uint8_t> next,
                       std::vector<std::uint8_t>& out);
std::size_t rleEncode2(std::span<const std::uint16_t> samples, std::span<const std::uint16_t> next,
                       std::vector<std::uint8_t>& out);

}  // namespace sender
