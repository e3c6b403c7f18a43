// PNG files (libpng): the window's picture written, frames for the recorder read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/host_graphics.h"
#include "sender/demo_desktop.h"

namespace tool {

// Writes the window's pixels as 8-bit RGB. False, with the reason in error,
// when there is no picture or the file cannot be written.
bool writePng(const std::filesystem::path& path, const pxhost::WindowPixels& window, std::string& error);

// The picture of a PNG file of any colour type, at most FRAME_MAX_WIDTH x
// FRAME_MAX_HEIGHT pixels. Pixels that are not opaque are composed on the
// background; without one such a picture is refused, as a remote screen has
// nothing behind it. Throws std::runtime_error naming the file and the reason.
sender::Picture readPng(const std::filesystem::path& path, std::optional<sender::Colour> background);

// A colour as #RRGGBB or RRGGBB (hexadecimal), black or white; nullopt for
// anything else.
std::optional<sender::Colour> colourFromText(const std::string& text);

}  // namespace tool
