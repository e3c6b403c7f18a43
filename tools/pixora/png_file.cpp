#include "png_file.h"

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
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), png_int_32(width * 3), nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

sender::Picture readPng(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        throw std::runtime_error(path.string() + ": " + image.message);
    }
    image.format = PNG_FORMAT_RGB;
    // The header alone sets the size: it is checked before anything is allocated for it.
    if (image.width == 0 || image.height == 0 || image.width > unsigned(sender::FRAME_MAX_WIDTH) ||
        image.height > unsigned(sender::FRAME_MAX_HEIGHT)) {
        png_image_free(&image);
        throw std::runtime_error(path.string() + ": a picture of " + std::to_string(image.width) + "x" +
                                 std::to_string(image.height) + " pixels; at most " +
                                 std::to_string(sender::FRAME_MAX_WIDTH) + "x" +
                                 std::to_string(sender::FRAME_MAX_HEIGHT));
    }
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    const png_color black{0, 0, 0};
    if (png_image_finish_read(&image, &black, rgb.data(), 0, nullptr) == 0) {
        const std::string reason = image.message;
        png_image_free(&image);
        throw std::runtime_error(path.string() + ": " + reason);
    }
    sender::Picture picture{int(image.width), int(image.height), {}};
    picture.pixels.resize(std::size_t(image.width) * image.height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = sender::Colour(rgb[3 * i]) << 16 | sender::Colour(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    }
    return picture;
}

}  // namespace tool
