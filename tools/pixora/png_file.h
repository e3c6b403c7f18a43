// PNG files (libpng): the window's picture written, frames for the recorder read.
#pragma once

#include <filesystem>
#include <string>

#include "posix/host.h"
#include "sender/demo_desktop.h"

namespace tool {

// Writes the window's pixels as 8-bit RGB. False, with the reason in error,
// when there is no picture or the file cannot be written.
bool writePng(const std::filesystem::path& path, const pxhost::WindowPixels& window, std::string& error);

// The picture of a PNG file of any colour type, composed on black where it
// is transparent, at most FRAME_MAX_WIDTH x FRAME_MAX_HEIGHT pixels. Throws
// std::runtime_error naming the file and the reason.
sender::Picture readPng(const std::filesystem::path& path);

}  // namespace tool
