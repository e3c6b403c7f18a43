// The loading helpers as both systems share them: handles that are not
// modules, a name that names no module, and the export lookup of a small
// image in a buffer in the system's own format.
#include "utils/dll_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "log_lines.h"
#include "win32.h"

#ifdef _WIN32
#include "pe_buffer_image.h"
#else
#include <dlfcn.h>

#include "elf_buffer_image.h"
#endif

namespace {

using pxtest::BufferImage;
using pxtest::Damage;
using pxtest::LogCapture;

// The routine the library loads modules with, as the system itself finds it.
const void* systemLoader() {
#ifdef _WIN32
    return reinterpret_cast<const void*>(GetProcAddress(GetModuleHandleA("kernel32"), "LoadLibraryW"));
#else
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    const void* found = dlsym(libc, "dlopen");
    dlclose(libc);
    return found;
#endif
}

TEST(ExportLookup, AHandleThatIsNotAModuleFailsWithItsLine) {
    int local = 0;
    LogCapture capture;
    EXPECT_EQ(ns17::exportLookup(reinterpret_cast<HMODULE>(&local), "GetTickCount"), nullptr);
    EXPECT_EQ(ns17::exportLookup(nullptr, "GetTickCount"), nullptr);
    EXPECT_EQ(capture.messages('E'), std::vector<std::string>{"not a module: " + pxtest::pointerText(&local)});
}

TEST(CallByName, ANameWithoutAtNamesModuleAndFunctionAlike) {
    LogCapture capture;
    EXPECT_EQ(ns17::callByName("pixora_no_such_name", 5), 5);
    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "can not load " + pxtest::pointerText(systemLoader()) + ".pixora_no_such_name");
#ifdef _WIN32
    EXPECT_EQ(messages[1].rfind("    : Error(126): ", 0), 0u) << messages[1];
#else
    EXPECT_EQ(messages[1], "    : Error(126): The specified module could not be found.");
#endif
    EXPECT_EQ(messages[2], "No func: pixora_no_such_name");
}

TEST(ImageExportLookup, FindsNamesAndOrdinalsOfAnImageInABuffer) {
    BufferImage image;
    LogCapture capture;
    EXPECT_EQ(image.lookup("alpha"), image.bytes + BufferImage::kCode);
    EXPECT_EQ(image.lookup("beta"), image.bytes + BufferImage::kCode + 0x10);
    EXPECT_EQ(image.lookup(ns17::ordinalName(2)), image.bytes + BufferImage::kCode + 0x10);
    EXPECT_EQ(image.lookup(ns17::ordinalName(0)), nullptr);
    EXPECT_EQ(image.lookup(ns17::ordinalName(3)), nullptr);
    EXPECT_EQ(image.lookup("gamma"), nullptr);
    EXPECT_TRUE(capture.lines().empty());
}

class DamagedImage : public testing::TestWithParam<Damage> {};

TEST_P(DamagedImage, FailsWithItsLineAndReadsNothingOutside) {
    BufferImage image;
    GetParam().apply(image);
    LogCapture capture;
    EXPECT_EQ(image.lookup("beta"), nullptr);
    EXPECT_EQ(capture.messages('E'),
              std::vector<std::string>{"damaged export table of " + pxtest::pointerText(image.bytes) + ": " +
                                       GetParam().reason});
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedImage, testing::ValuesIn(pxtest::kDamages),
                         [](const testing::TestParamInfo<Damage>& row) { return std::string(row.param.what); });

}  // namespace
