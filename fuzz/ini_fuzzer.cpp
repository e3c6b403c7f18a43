// The configuration reader over any file: the input is the file's bytes; the
// library's own key and a few keys named by the input's first line are
// looked up.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "utils/INIReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "info-" + std::to_string(getpid()) + ".ini";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    const ns17::INIReader reader(path.c_str());
    if (reader.status() < -1) std::abort();
    reader.readBool("log", "EnablePixoraMobileLogFile", true);
    // Section and name from the first bytes, split at the first '@'.
    const std::string head(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 60));
    const std::size_t at = head.find('@');
    const std::string name = head.substr(0, at);
    const std::string section = at == std::string::npos ? "" : head.substr(at + 1);
    reader.readString(section.c_str(), name.c_str(), "");
    reader.readBool(section.c_str(), name.c_str(), false);
    std::remove(path.c_str());
    return 0;
}
