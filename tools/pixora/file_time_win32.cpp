#include "file_time.h"

#include <stdexcept>
#include <string>

#include "win32.h"

namespace tool {

std::int64_t lastWrittenMs(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) == 0) {
        throw std::runtime_error(path.string() + ": cannot read its time: error " + std::to_string(GetLastError()));
    }
    const std::uint64_t ticks = std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 |
                                data.ftLastWriteTime.dwLowDateTime;  // 100 ns each
    return std::int64_t(ticks / 10000);
}

}  // namespace tool
