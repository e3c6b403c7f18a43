#include "version_text.h"

#include <cstdint>

#include "pixora/PixoraMobile.h"

namespace tool {

std::string libraryVersion() {
    const std::uint32_t version = Pixora_GetVersion();
    return std::to_string(version >> 24) + "." + std::to_string((version >> 16) & 0xFF) + "." +
           std::to_string((version >> 8) & 0xFF) + "." + std::to_string(version & 0xFF);
}

}  // namespace tool
