// The crash handlers under Windows, in child processes: the report of a fatal
// fault in the log, the dump beside the module, and the chain to the filter
// that was installed before (which ends each child with a known code, before
// the system's handling would start a debugger). The reports that take their
// own context (a run-time fault, the assertion routine) start at our frames.
#include "utils/zMiniDump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "crash_faults.h"
#include "file_text.h"
#include "log_lines.h"
#include "minidump_exception.h"
#include "module_range.h"
#include "program_dumps.h"
#include "stack_lines.h"
#include "utils/logger.h"
#include "utils/symbols.h"
#include "win32.h"

namespace {

namespace fs = std::filesystem;
using ns17::win32::zMiniDump;

fs::path logFile() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return fs::temp_directory_path() / ("pixora.crash." + std::string(test->name()) + ".log");
}

LONG WINAPI endTheChild(EXCEPTION_POINTERS*) { ExitProcess(3); }

// The child's set-up: a filter before ours that ends the process (unless the
// test needs the chain to come back), the log in a file, the handlers
// installed, dumps named after this program.
void install(bool endAfterTheReport = true) {
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    if (endAfterTheReport) {
        SetUnhandledExceptionFilter(&endTheChild);
    }
    ns17::logOpenFile(logFile().string().c_str(), 0, true);
    zMiniDump::setUnhandledSEHandler(false);
    zMiniDump::setDumpModule(GetModuleHandleA(nullptr));
}

class CrashReport : public testing::Test {
protected:
    void SetUp() override {
        pxtest::removeProgramDumps();
        fs::remove(logFile());
    }
    void TearDown() override {
        pxtest::removeProgramDumps();
        fs::remove(logFile());
    }
};

TEST_F(CrashReport, ReadOfAddressZeroIsReportedDumpedAndChained) {
    EXPECT_EXIT(
        {
            install();
            pxtest::readNullPointer();
        },
        testing::ExitedWithCode(3), "");
    const std::string log = pxtest::fileText(logFile());
    EXPECT_TRUE(std::regex_search(log, std::regex("--- SEH: 0xc0000005\\(pid=[0-9]+\\), eip=[0-9A-F]{8}"))) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("--- [^\n]*readNullPointer"))) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("\tRead Address:  00000000\r?\n"))) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("dump: [^\n]*--[0-9]{12}-pid[0-9]+\\.dmp, ROI=\\(null\\)"))) << log;
    const auto written = pxtest::programDumps();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(pxtest::fileText(written[0]).substr(0, 4), "MDMP");
}

TEST_F(CrashReport, AnExecuteFaultIsDep) {
    EXPECT_EXIT(
        {
            install();
            void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
            pxtest::callDataPage(page);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_TRUE(std::regex_search(pxtest::fileText(logFile()), std::regex("\tDEP Address:  [0-9A-F]{8}\r?\n")))
        << pxtest::fileText(logFile());
}

TEST_F(CrashReport, AStackOverflowIsReportedFromASecondThreadWithoutAWalk) {
    EXPECT_EXIT(
        {
            install();
            pxtest::recurse(0);
        },
        testing::ExitedWithCode(3), "");
    const std::string log = pxtest::fileText(logFile());
    std::smatch installed;
    std::smatch reported;
    ASSERT_TRUE(std::regex_search(log, installed, std::regex("I\\.[0-9]+:([0-9]+) [^\n]*set seh"))) << log;
    ASSERT_TRUE(std::regex_search(log, reported, std::regex("E\\.[0-9]+:([0-9]+) [^\n]*--- SEH: 0xc00000fd"))) << log;
    EXPECT_NE(installed[1].str(), reported[1].str()) << "reported by the faulting thread";
    EXPECT_EQ(log.find("    => "), std::string::npos) << log;
    EXPECT_NE(log.find("dump: "), std::string::npos) << log;
    EXPECT_EQ(pxtest::programDumps().size(), 1u);
}

TEST_F(CrashReport, ASecondFatalFaultLogsTheFirstAndAborts) {
    EXPECT_EXIT(
        {
            install(false);
            zMiniDump::reportCrtFault();
            pxtest::readNullPointer();
        },
        [](int code) { return code != 0; }, "");
    EXPECT_TRUE(std::regex_search(pxtest::fileText(logFile()), std::regex("Old SException: [0-9A-F]{8},0xc0000417")))
        << pxtest::fileText(logFile());
}

// g++'s pure virtual calls end in the C++ run time's terminate handler, the
// run-time fault hook that mingw's msvcrt under Wine leaves us (it has no
// invalid-parameter or pure-call handler to set).
TEST_F(CrashReport, APureVirtualCallIsReportedFromOurFramesWithTheDumpInside) {
    EXPECT_EXIT(
        {
            install();
            pxtest::callPureVirtual();
        },
        testing::ExitedWithCode(3), "");
    const std::string log = pxtest::fileText(logFile());
    std::smatch seh;
    ASSERT_TRUE(std::regex_search(log, seh, std::regex("--- SEH: 0xc0000417\\(pid=[0-9]+\\), eip=([0-9A-F]{8})"))) << log;
    const std::uint64_t address = std::stoull(seh[1].str(), nullptr, 16);
    EXPECT_TRUE(pxtest::insideModule(GetModuleHandleA(nullptr), address)) << log;
    const auto frames = pxtest::stackLines(log);
    ASSERT_GE(frames.size(), 3u) << log;
    EXPECT_EQ(frames[0].pc, address);
    EXPECT_EQ(frames[0].name, "ns17::win32::zMiniDump::reportCrtFault") << log;
    EXPECT_TRUE(pxtest::inSourceFile(frames[0], "zMiniDump.cpp")) << log;
    // Out through the terminate handler and the run time's pure-call routine
    // to the probe that made the call. The run time's frames are g++'s: no
    // CodeView (the PDB has only their public names, which Wine's debug-help
    // library gives only for a function's first byte), and not all of them
    // keep a frame pointer, so the walk may pass over the frame above them.
    size_t next = 1;
    for (const char* name : {"onTerminate", "pxtest::callPureVirtual"}) {
        while (next < frames.size() && frames[next].name.find(name) == std::string::npos) ++next;
        EXPECT_LT(next, frames.size()) << name << " in\n" << log;
    }

    const auto written = pxtest::programDumps();
    ASSERT_EQ(written.size(), 1u);
    const pxtest::DumpedException dumped = pxtest::dumpedException(written[0]);
    ASSERT_TRUE(dumped.found);
    EXPECT_EQ(dumped.code, 0xC0000417u);
    EXPECT_EQ(dumped.address, address);
    EXPECT_EQ(dumped.contextEip, address);
}

// Closes the assertion's message box as soon as it shows, so that the child
// goes on to the abort.
LRESULT CALLBACK answerTheBox(int code, WPARAM window, LPARAM parameter) {
    if (code == HCBT_ACTIVATE) {
        PostMessageA(reinterpret_cast<HWND>(window), WM_COMMAND, IDOK, 0);
    }
    return CallNextHookEx(nullptr, code, window, parameter);
}

constexpr int kAssertionLine = __LINE__ + 1;
PXTEST_OPAQUE void failAnAssertion() { ns17::assertFail("probe"); }

TEST_F(CrashReport, AnAssertionsStackStartsAtTheFunctionThatFailedIt) {
    EXPECT_EXIT(
        {
            ns17::logOpenFile(logFile().string().c_str(), 0, true);
            SetWindowsHookExA(WH_CBT, &answerTheBox, nullptr, GetCurrentThreadId());
            failAnAssertion();
        },
        [](int code) { return code != 0; }, "");
    const std::string log = pxtest::fileText(logFile());
    const auto frames = pxtest::stackLines(log);
    ASSERT_GE(frames.size(), 2u) << log;
    EXPECT_LE(frames.size(), 10u) << log;
    EXPECT_EQ(frames[0].name, "`anonymous namespace'::failAnAssertion") << log;
    EXPECT_TRUE(pxtest::inSourceFile(frames[0], "crash_report_win32_test.cpp")) << log;
    EXPECT_EQ(frames[0].line, kAssertionLine) << log;
    EXPECT_TRUE(pxtest::insideModule(GetModuleHandleA(nullptr), frames[0].pc)) << log;
    EXPECT_NE(frames[1].name.find("AnAssertionsStackStartsAtTheFunctionThatFailedIt_Test::TestBody"), std::string::npos)
        << log;
}

TEST(CrashHandlers, RestoringPutsThePreviousFilterBack) {
    LPTOP_LEVEL_EXCEPTION_FILTER before = SetUnhandledExceptionFilter(&endTheChild);
    zMiniDump::setUnhandledSEHandler(false);
    EXPECT_EQ(ns17ex::_seh_handler, reinterpret_cast<void*>(&endTheChild));
    zMiniDump::restoreUnhandledSEHandler();
    EXPECT_EQ(SetUnhandledExceptionFilter(before), &endTheChild);
    EXPECT_EQ(ns17ex::_seh_handler, nullptr);
}

// A thread that holds the symbol handler and never lets it go: the report's
// lines wait for it, its dump does not.
DWORD WINAPI holdTheSymbolHandler(LPVOID held) {
    ns17::win32::SymbolHandlerScope scope;
    SetEvent(static_cast<HANDLE>(held));
    Sleep(INFINITE);
    return 0;
}

TEST_F(CrashReport, LinesThatWaitForALockAreGivenUpAfterTheDumpAndTheChainGoesOn) {
    EXPECT_EXIT(
        {
            install();
            HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            CreateThread(nullptr, 0, &holdTheSymbolHandler, held, 0, nullptr);
            WaitForSingleObject(held, INFINITE);
            pxtest::readNullPointer();
        },
        testing::ExitedWithCode(3), "");
    const std::string log = pxtest::fileText(logFile());
    EXPECT_TRUE(std::regex_search(log, std::regex("--- SEH: 0xc0000005\\(pid=[0-9]+\\), eip=[0-9A-F]{8}"))) << log;
    EXPECT_EQ(log.find("dump: "), std::string::npos) << log;
    const auto written = pxtest::programDumps();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(pxtest::fileText(written[0]).substr(0, 4), "MDMP");
}

}  // namespace
