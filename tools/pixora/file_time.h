// When a file was last written, in milliseconds from a fixed point of the
// system's: only differences mean something. Each system reads it to the
// millisecond (mingw's std::filesystem gives Windows' times in whole seconds).
#pragma once

#include <cstdint>
#include <filesystem>

namespace tool {

// Throws std::runtime_error naming the file when it cannot be asked.
std::int64_t lastWrittenMs(const std::filesystem::path& path);

}  // namespace tool
