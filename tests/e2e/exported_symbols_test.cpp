#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// The defined dynamic symbols of the shared library, as the loader sees them.
std::set<std::string> exportedSymbols(const char* library) {
    std::string command = std::string("nm -D --defined-only ") + library;
    std::set<std::string> names;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return names;
    }
    char line[512];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        char address[64], type[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) {
            names.insert(name);
        }
    }
    pclose(pipe);
    return names;
}

TEST(ExportedSymbols, ExactlyTheSevenPixoraFunctions) {
    const std::set<std::string> names = exportedSymbols(PIXORA_LIBRARY_PATH);
    EXPECT_EQ(names, (std::set<std::string>{"Pixora_Create", "Pixora_Delete", "Pixora_GetVersion",
                                            "Pixora_SetDebug", "Pixora_SetSeamless", "Pixora_SetInitRotate",
                                            "Pixora_SetCanvasCreateCallbak"}));
}

}  // namespace
