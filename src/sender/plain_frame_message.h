// 'X' update messages as the remote host sends them: the canvas's whole pixel
// array (rows of the canvas's stride, top first) as the payload, its length in
// bytes 1 to 3 of the header as a signed 24-bit number.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pixora/PixoraMobile.h"
#include "sender/update_record.h"

namespace sender {

inline constexpr std::int32_t PLAIN_FRAME_MAX_LENGTH = 0x7FFFFF;

using PlainFrame = UpdateRecord;

// Throws std::length_error for more than PLAIN_FRAME_MAX_LENGTH bytes.
PlainFrame makePlainFrame(std::span<const std::uint8_t> pixels);

// Why canvases of this size and depth (8, 16, 24 or 32 bits, rows padded to
// 4 bytes) cannot travel as plain frames, naming the largest size of that
// width that can; empty when they can.
std::string plainFrameSizeFault(int width, int height, int bitDepth);

// The header of a frame of any 24-bit length, negative ones included; the
// length keeps its low 24 bits.
UpdateMessage plainFrameHeader(std::int32_t length);

}  // namespace sender
