#include "file_time.h"

#include <chrono>
#include <stdexcept>
#include <system_error>

namespace tool {

std::int64_t lastWrittenMs(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(path, error);
    if (error) throw std::runtime_error(path.string() + ": " + error.message());
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

}  // namespace tool
