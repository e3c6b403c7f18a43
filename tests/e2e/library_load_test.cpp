// The library as a viewer may load it at run time: loaded, used and freed,
// twice in one process. This suite does not link the library, so each load
// is a real one (attach) and each free a real unload (detach).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "log_capture.h"
#include "win32.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace {

using GetVersion = std::uint32_t (*)();
using Delete = std::int32_t (*)(void*);

#ifdef _WIN32
void* load() { return LoadLibraryA(PIXORA_LIBRARY_PATH); }
void* entry(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
bool unload(void* library) { return FreeLibrary(static_cast<HMODULE>(library)) != FALSE; }
#else
void* load() { return dlopen(PIXORA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL); }
void* entry(void* library, const char* name) { return dlsym(library, name); }
bool unload(void* library) { return dlclose(library) == 0; }
#endif

TEST(LibraryLoad, LoadedUsedAndFreedTwice) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        pxtest::LogCapture log;
        void* library = load();
        ASSERT_NE(library, nullptr);
        auto getVersion = reinterpret_cast<GetVersion>(entry(library, "Pixora_GetVersion"));
        auto destroy = reinterpret_cast<Delete>(entry(library, "Pixora_Delete"));
        ASSERT_NE(getVersion, nullptr);
        ASSERT_NE(destroy, nullptr);
        EXPECT_GT(getVersion(), 0x05000000u);
        EXPECT_EQ(destroy(nullptr), 0);
        EXPECT_TRUE(log.contains("{ Pixora_GetVersion"));
        EXPECT_TRUE(unload(library));
#ifdef _WIN32
        // The loader's detach reaches the library's own unload steps.
        EXPECT_TRUE(log.contains("{ unloading"));
        EXPECT_TRUE(log.contains("} unloading"));
#endif
    }
}

#ifdef _WIN32
// The DLL's version resource carries the number Pixora_GetVersion computes:
// bytes 5, year - 2000, month and day as the file and product version.
TEST(LibraryLoad, VersionResourceIsTheVersionOfTheBuild) {
    void* library = load();
    ASSERT_NE(library, nullptr);
    auto getVersion = reinterpret_cast<GetVersion>(entry(library, "Pixora_GetVersion"));
    ASSERT_NE(getVersion, nullptr);
    const std::uint32_t version = getVersion();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(PIXORA_LIBRARY_PATH, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(PIXORA_LIBRARY_PATH, 0, size, data.data()));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length));
    const DWORD mostSignificant = (version >> 24) << 16 | (version >> 16 & 0xFF);
    const DWORD leastSignificant = (version >> 8 & 0xFF) << 16 | (version & 0xFF);
    EXPECT_EQ(info->dwFileVersionMS, mostSignificant);
    EXPECT_EQ(info->dwFileVersionLS, leastSignificant);
    EXPECT_EQ(info->dwProductVersionMS, mostSignificant);
    EXPECT_EQ(info->dwProductVersionLS, leastSignificant);
    EXPECT_TRUE(unload(library));
}
#endif

}  // namespace
