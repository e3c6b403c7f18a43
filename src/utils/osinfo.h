// The name and version of the operating system for the log header.
#pragma once

#include <string>

namespace ns17 {

// "%s-%d.%d.%d": the system's name ("Win10", "2016", ..., "Linux", "os-???"),
// with "-x64" for a 32-bit process on a 64-bit system, then major, minor and build.
std::string osVersionString();

}  // namespace ns17
