// Per-OS file: the system's name and the release's three numbers from uname.
#include <sys/utsname.h>

#include <cstdio>
#include <cstring>

#include "format_text.h"
#include "osinfo.h"

namespace ns17 {

std::string osVersionString() {
    utsname system{};
    int major = 0;
    int minor = 0;
    int build = 0;
    std::string name = "os-???";
    if (uname(&system) == 0) {
        name = system.sysname;
        std::sscanf(system.release, "%d.%d.%d", &major, &minor, &build);
        if (sizeof(void*) == 4 && std::strcmp(system.machine, "x86_64") == 0) {
            name += "-x64";
        }
    }
    char text[128];
    formatText(text, sizeof(text), "%s-%d.%d.%d", name.c_str(), major, minor, build);
    return text;
}

}  // namespace ns17
