// The library's version as the tool reports it (pixora --version, info):
// the four bytes of Pixora_GetVersion, highest first.
#pragma once

#include <string>

namespace tool {

// "5.27.1.3".
std::string libraryVersion();

}  // namespace tool
