#include "png_file.h"

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <png.h>

#include "sender/frame_sender.h"

namespace tool {

bool writePng(const std::filesystem::path& path, const pxhost::WindowPixels& window, std::string& error) {
    if (window.bits == nullptr || window.width <= 0 || window.height <= 0) {
        error = "no window picture";
        return false;
    }
    const std::size_t width = std::size_t(window.width);
    std::vector<std::uint8_t> rgb(width * std::size_t(window.height) * 3);
    for (int y = 0; y < window.height; ++y) {
        const BYTE* in = window.bits + std::ptrdiff_t(y) * window.stride;
        std::uint8_t* out = rgb.data() + std::size_t(y) * width * 3;
        for (std::size_t x = 0; x < width; ++x) {
            out[3 * x] = in[4 * x + 2];
            out[3 * x + 1] = in[4 * x + 1];
            out[3 * x + 2] = in[4 * x];
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(window.width);
    image.height = png_uint_32(window.height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.string().c_str(), 0, rgb.data(), png_int_32(width * 3), nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

sender::Picture readPng(const std::filesystem::path& path, std::optional<sender::Colour> background) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.string().c_str()) == 0) {
        throw std::runtime_error(path.string() + ": " + image.message);
    }
    image.format = PNG_FORMAT_RGBA;
    // The header alone sets the size: it is checked before anything is allocated for it.
    if (image.width == 0 || image.height == 0 || image.width > unsigned(sender::FRAME_MAX_WIDTH) ||
        image.height > unsigned(sender::FRAME_MAX_HEIGHT)) {
        png_image_free(&image);
        throw std::runtime_error(path.string() + ": a picture of " + std::to_string(image.width) + "x" +
                                 std::to_string(image.height) + " pixels; at most " +
                                 std::to_string(sender::FRAME_MAX_WIDTH) + "x" +
                                 std::to_string(sender::FRAME_MAX_HEIGHT));
    }
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
        const std::string reason = image.message;
        png_image_free(&image);
        throw std::runtime_error(path.string() + ": " + reason);
    }
    sender::Picture picture{int(image.width), int(image.height), {}};
    picture.pixels.resize(std::size_t(image.width) * image.height);
    std::size_t seeThrough = 0;
    const sender::Colour behind = background.value_or(0);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const unsigned alpha = rgba[4 * i + 3];
        seeThrough += alpha != 255 ? 1 : 0;
        sender::Colour colour = 0;
        for (int channel = 0; channel < 3; ++channel) {
            const unsigned under = (behind >> (16 - 8 * channel)) & 0xFF;
            const unsigned mixed = (rgba[4 * i + std::size_t(channel)] * alpha + under * (255 - alpha) + 127) / 255;
            colour = colour << 8 | mixed;
        }
        picture.pixels[i] = colour;
    }
    if (seeThrough > 0 && !background) {
        throw std::runtime_error(path.string() + ": " + std::to_string(seeThrough) + " of " +
                                 std::to_string(picture.pixels.size()) +
                                 " pixels are not opaque; --background COLOUR says what to show behind them");
    }
    return picture;
}

std::optional<sender::Colour> colourFromText(const std::string& text) {
    if (text == "black") return 0x000000;
    if (text == "white") return 0xFFFFFF;
    const std::string digits = text.rfind('#', 0) == 0 ? text.substr(1) : text;
    sender::Colour colour = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, colour, 16);
    if (digits.size() != 6 || error != std::errc() || stop != end) return std::nullopt;
    return colour;
}

}  // namespace tool
