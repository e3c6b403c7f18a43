// Symbol and module texts of addresses that lie in no module, as both
// systems give them.
#include "utils/symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "log_lines.h"
#include "utils/module_info.h"
#include "win32.h"

namespace {

TEST(SymbolText, NoSymbolOnTheStackOrTheHeap) {
    ns17::win32::SymbolHandlerScope scope;
    int local = 0;
    EXPECT_EQ(ns17::win32::symbolText(&local), "???");
    std::vector<int> heap(4);
    EXPECT_EQ(ns17::win32::symbolText(heap.data()), "???");
}

TEST(ModuleText, AnAddressInNoModule) {
    pxtest::LogCapture capture;
    EXPECT_EQ(ns17::win32::moduleText(reinterpret_cast<const void*>(-1)),
              "(base:" + pxtest::pointerText(nullptr) + ",ver=)");
    const auto errors = capture.messages('E');
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "GetModuleHandleExA(" + pxtest::pointerText(reinterpret_cast<void*>(-1)) + ")");
    EXPECT_EQ(errors[1].rfind("    : Error(", 0), 0u);
}

}  // namespace
