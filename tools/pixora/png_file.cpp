#include "png_file.h"

#include <cstdint>
#include <vector>

#include <png.h>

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

}  // namespace tool
