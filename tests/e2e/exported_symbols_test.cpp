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

TEST(ExportedSymbols, OnlyThePixoraFunctions) {
    std::set<std::string> names = exportedSymbols(PIXORA_LIBRARY_PATH);
    ASSERT_FALSE(names.empty());
    for (const auto& name : names) {
        EXPECT_EQ(name.rfind("Pixora_", 0), 0u) << name;
    }
    for (const char* expected : {"Pixora_GetVersion", "Pixora_SetDebug", "Pixora_SetSeamless",
                                 "Pixora_SetInitRotate", "Pixora_SetCanvasCreateCallbak"}) {
        EXPECT_EQ(names.count(expected), 1u) << expected;
    }
}

}  // namespace
