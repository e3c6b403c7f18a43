// The library as a viewer may load it at run time: loaded, used and freed,
// twice in one process. This suite does not link the library, so each load
// is a real one (attach) and each free a real unload (detach).
#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
