// The command-line tool of the library.
#include <cstdio>
#include <cstring>

#include "pixora/PixoraMobile.h"

namespace {

int showInfo() {
    std::uint32_t version = Pixora_GetVersion();
    std::printf("PixoraMobile %u.%u.%u.%u (%u)\n", version >> 24, (version >> 16) & 0xFF,
                (version >> 8) & 0xFF, version & 0xFF, version);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* command = argc > 1 ? argv[1] : "info";
    if (std::strcmp(command, "info") == 0 || std::strcmp(command, "demo") == 0) {
        return showInfo();
    }
    std::fprintf(stderr, "usage: pixora [info|demo]\n");
    return 2;
}
