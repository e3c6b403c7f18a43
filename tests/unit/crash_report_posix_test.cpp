// The crash handlers in child processes: what a fatal fault logs, the dump it
// leaves beside the module, read back with the independent minidump reader,
// and how the handlers chain and are put back.
#include "utils/zMiniDump.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <regex>
#include <string>

#include "child_process.h"
#include "command_output.h"
#include "crash_faults.h"
#include "death_test_output.h"
#include "log_lines.h"
#include "posix/host.h"
#include "program_dumps.h"
#include "fault_stack.h"
#include "utils/symbols.h"
#include "win32.h"

// Outside the anonymous namespace, so that the compiler cannot prove the pure
// call away.
namespace crash_probe {
struct PureBase {
    PureBase() { callPure(); }
    virtual ~PureBase() = default;
    virtual void pure() = 0;
    __attribute__((noipa)) void callPure() { pure(); }
};
struct PureDerived : PureBase {
    void pure() override {}
};
}  // namespace crash_probe

namespace {

namespace fs = std::filesystem;
using ns17::win32::zMiniDump;

const fs::path kTools = PIXORA_MINIDUMP_TOOLS;

// The child's set-up, as the library's attach does it: lines on standard
// error, the handlers installed, dumps named after this program.
void install() {
    pxtest::debugOutputToStderr();
    zMiniDump::setUnhandledSEHandler(false);
    zMiniDump::setDumpModule(GetModuleHandleA(nullptr));
}

// A symbol directory for this program, as the reader looks symbols up.
const fs::path& symbols() {
    static const fs::path directory = [] {
        const fs::path root = fs::temp_directory_path() / ("pixora.symbols." + std::to_string(getpid()));
        const std::string text = pxtest::commandOutput((kTools / "dump_syms").string() + " " + pxtest::programFile().string() + " 2>/dev/null");
        std::smatch module;
        if (std::regex_search(text, module, std::regex("^MODULE \\S+ \\S+ (\\S+) (\\S+)"))) {
            const fs::path place = root / module[2].str() / module[1].str();
            fs::create_directories(place);
            FILE* file = std::fopen((place / (module[2].str() + ".sym")).c_str(), "w");
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
        return root;
    }();
    return directory;
}

// What the reader makes of a dump, with this program's symbols.
std::string walkOf(const fs::path& dump) {
    return pxtest::commandOutput((kTools / "minidump_stackwalk").string() + " " + dump.string() + " " +
                                 symbols().string() + " 2>/dev/null");
}

// The dump's faulting thread stopped at the read of address 0.
bool crashedInReadNullPointer(const std::string& walk) {
    return std::regex_search(walk, std::regex("Thread 0 \\(crashed\\)\n 0  crash_report_posix_test!\\S*readNullPointer"));
}

bool diedOfTheFault(int status) {
    // Without the sanitizer the default action ends the child with the signal;
    // with it, its handler (chained after ours) exits with a failure.
    return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

class CrashReport : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        pxtest::removeProgramDumps();
    }
    void TearDown() override { if (!HasFailure()) pxtest::removeProgramDumps(); }
};

TEST_F(CrashReport, ReadOfAddressZeroLogsTheReportAndLeavesADumpTheReaderWalks) {
    const std::string pointerZero = pxtest::pointerText(nullptr);
    EXPECT_EXIT(
        {
            install();
            pxtest::readNullPointer();
        },
        diedOfTheFault,
        "set seh\\(midi=0\\)(.|\n)*exhandlers\\(se/crt\\): [0-9A-F]+\\((.|\n)*"
        "--- SEH: 0xc0000005\\(pid=[0-9]+\\), eip=[0-9A-F]+(.|\n)*"
        "--- pxtest::readNullPointer\\(\\) at .*crash_faults.h:[0-9]+, (.|\n)*"
        "Process: .*crash_report_posix_test\\(PID=[0-9]+\\)(.|\n)*"
        "\tException Addr: [0-9A-F]+, Exception Code: 0xC0000005\n"
        "\tRead Address:  " + pointerZero + "\n"
        "\tInstruction: ( [0-9A-F]{2})+\n"
        "\tRegisters:\n\tEAX: [0-9A-F]{8}  EBX(.|\n)*"
        "    => [0-9A-F]+:pxtest::readNullPointer\\(\\)(.|\n)*"
        "dump: .*crash_report_posix_test--[0-9]{12}-pid[0-9]+\\.dmp, ROI=\\(null\\)");

    const auto written = pxtest::programDumps();
    ASSERT_EQ(written.size(), 1u);
    const std::string walk = walkOf(written[0]);
    EXPECT_NE(walk.find("Operating system: Linux"), std::string::npos) << walk;
    EXPECT_NE(walk.find("Crash reason:  SIGSEGV"), std::string::npos) << walk;
    EXPECT_TRUE(crashedInReadNullPointer(walk)) << walk;
    EXPECT_NE(walk.find("CrashReport_ReadOfAddressZero"), std::string::npos) << walk;
}

// A page that can be read, followed by one that cannot.
struct EdgeOfReadable {
    unsigned char* pages;
    long size = sysconf(_SC_PAGESIZE);
    EdgeOfReadable() {
        pages = static_cast<unsigned char*>(mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE,
                                                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        pages[size - 1] = 0xC3;
        mprotect(pages + size, size, PROT_NONE);
    }
    ~EdgeOfReadable() { munmap(pages, 2 * size); }
};

TEST(ExceptionSummary, InstructionBytesStopAtAnUnreadablePage) {
    EdgeOfReadable edge;
    CONTEXT context;
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = ns17::win32::kIllegalInstruction;
    record.ExceptionAddress = edge.pages + edge.size - 1;
    EXCEPTION_POINTERS pointers{&record, &context};
    const std::string summary = zMiniDump::exceptionSummary(&pointers).text;
    EXPECT_NE(summary.find("\n\tException Addr: " + pxtest::pointerText(record.ExceptionAddress) +
                           ", Exception Code: 0xC000001D\n\tInstruction:  C3\n\tRegisters:\n\tEAX: "),
              std::string::npos)
        << summary;
    EXPECT_EQ(summary.find("Address:  "), std::string::npos) << summary;
}

TEST_F(CrashReport, MidiNamesTheModuleAndWritesItsDataWithTheLargerDumpType) {
    EXPECT_EXIT(
        {
            pxtest::debugOutputToStderr();
            zMiniDump::setUnhandledSEHandler(true);
            zMiniDump::setDumpModule(GetModuleHandleA(nullptr));
            pxtest::readNullPointer();
        },
        diedOfTheFault, "set seh\\(midi=1\\)(.|\n)*dump: [^\n]*\\.dmp, ROI=crash_report_posix_test\n");
    const auto written = pxtest::programDumps();
    ASSERT_EQ(written.size(), 1u);
    const std::string raw = pxtest::commandOutput((kTools / "minidump_dump").string() + " " + written[0].string() +
                                                  " 2>/dev/null");
    EXPECT_TRUE(std::regex_search(raw, std::regex("flags += 0x1a21"))) << raw.substr(0, 400);
    // The stack, the bytes around the instruction and the program's writable data.
    std::smatch ranges;
    ASSERT_TRUE(std::regex_search(raw, ranges, std::regex("region_count += ([0-9]+)"))) << raw.substr(0, 2000);
    EXPECT_GE(std::stoi(ranges[1]), 3);
}

TEST_F(CrashReport, AnExecuteFaultIsDep) {
    EXPECT_EXIT(
        {
            install();
            EdgeOfReadable edge;
            pxtest::callDataPage(edge.pages);
        },
        diedOfTheFault,
        "--- SEH: 0xc0000005(.|\n)*\tException Addr: [0-9A-F]+, Exception Code: 0xC0000005\n\tDEP Address:  [0-9A-F]+\n");
}

struct SignalCase {
    const char* name;
    void (*fault)();
    const char* code;
};

__attribute__((noipa, no_sanitize("undefined"))) void divideByZero() {
    volatile int zero = 0;
    volatile int seven = 7;
    volatile int result = seven / zero;
    static_cast<void>(result);
}
__attribute__((noipa)) void illegalInstruction() { __builtin_trap(); }
__attribute__((noipa, no_sanitize("undefined"))) void writeToNull() { *static_cast<volatile int*>(pxtest::g_nowhere) = 1; }

class FatalSignal : public CrashReport, public testing::WithParamInterface<SignalCase> {};

TEST_P(FatalSignal, MapsToItsCode) {
    EXPECT_EXIT(
        {
            install();
            GetParam().fault();
        },
        diedOfTheFault, std::string("--- SEH: ") + GetParam().code);
    EXPECT_EQ(pxtest::programDumps().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FatalSignal,
                         testing::Values(SignalCase{"IntegerDivision", &divideByZero, "0xc0000094\\(pid="},
                                         SignalCase{"IllegalInstruction", &illegalInstruction, "0xc000001d\\(pid="},
                                         SignalCase{"Write", &writeToNull, "0xc0000005\\(pid=(.|\n)*\tWrite Address:  0+\n"}),
                         [](const testing::TestParamInfo<SignalCase>& row) { return std::string(row.param.name); });

TEST_F(CrashReport, AStackOverflowIsReportedWithoutAWalkAndDumpedFromTheAlternateStack) {
    EXPECT_EXIT(
        {
            install();
            pxtest::recurse(0);
        },
        diedOfTheFault, "--- SEH: 0xc00000fd(.|\n)*-------------------------\n[^\n]*dump: ");
    const auto written = pxtest::programDumps();
    ASSERT_EQ(written.size(), 1u);
    const std::string walk = walkOf(written[0]);
    EXPECT_NE(walk.find("Crash reason:  SIGSEGV"), std::string::npos) << walk;
    EXPECT_NE(walk.find("recurse"), std::string::npos) << walk;
}

TEST_F(CrashReport, ASecondFatalFaultLogsTheFirstAndAborts) {
    EXPECT_EXIT(
        {
            install();
            zMiniDump::reportCrtFault();
            pxtest::readNullPointer();
        },
        testing::KilledBySignal(SIGABRT),
        "--- SEH: 0xc0000417(.|\n)*Old SException: [0-9A-F]+,0xc0000417 at zMiniDump.cpp:");
}

TEST_F(CrashReport, InstallingTwiceEndsInTheAssertion) {
    EXPECT_DEATH(
        {
            install();
            zMiniDump::setUnhandledSEHandler(false);
        },
        "ns17ex::_seh_handler == nullptr at zMiniDump.cpp:[0-9]+\n(.|\n)*"
        "\\[Assertion failed!\\] ns17ex::_seh_handler == nullptr");
}

TEST_F(CrashReport, APureVirtualCallIsAnInvalidRunTimeParameter) {
    EXPECT_DEATH(
        {
            install();
            crash_probe::PureDerived object;
        },
        "--- SEH: 0xc0000417(.|\n)*dump: ");
}

TEST_F(CrashReport, ChainsToTheHandlerInstalledBefore) {
    EXPECT_EXIT(
        {
            signal(SIGSEGV, &pxtest::ownHandler);
            install();
            pxtest::readNullPointer();
        },
        testing::ExitedWithCode(7), "--- SEH: 0xc0000005(.|\n)*dump: (.|\n)*own handler");
}

TEST_F(CrashReport, RestoringPutsThePreviousHandlersBack) {
    EXPECT_EXIT(
        {
            signal(SIGSEGV, &pxtest::ownHandler);
            install();
            zMiniDump::restoreUnhandledSEHandler();
            pxtest::readNullPointer();
        },
        testing::ExitedWithCode(7), "\\} ns17::win32::zMiniDump::restoreUnhandledSEHandler\n[^-]*own handler");
    EXPECT_TRUE(pxtest::programDumps().empty());

    // In this process: the same handlers before and after.
    struct sigaction before {};
    sigaction(SIGFPE, nullptr, &before);
    const std::terminate_handler terminateBefore = std::get_terminate();
    zMiniDump::setUnhandledSEHandler(false);
    struct sigaction during {};
    sigaction(SIGFPE, nullptr, &during);
    EXPECT_NE(during.sa_sigaction, before.sa_sigaction);
    zMiniDump::restoreUnhandledSEHandler();
    struct sigaction after {};
    sigaction(SIGFPE, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_EQ(std::get_terminate(), terminateBefore);
    EXPECT_EQ(ns17ex::_seh_handler, nullptr);
    EXPECT_EQ(ns17ex::_purecall_handler, nullptr);
}

// The set-up of a child of runInChild: the lines go to standard error
// through write() alone, which a case that holds stdio's locks cannot block.
void installWritingRawly() {
    pxhost::setDebugSink(&pxtest::rawDebugOutputToStderr);
    zMiniDump::setUnhandledSEHandler(false);
    zMiniDump::setDumpModule(GetModuleHandleA(nullptr));
}

// The dump that the child with this process id left.
fs::path dumpOfChild(int pid) {
    for (const auto& dump : pxtest::programDumps()) {
        if (dump.filename().string().ends_with("-pid" + std::to_string(pid) + ".dmp")) return dump;
    }
    return {};
}

// A limit well above the report's own (5 s for its lines after the dump).
constexpr std::chrono::seconds kEndsWithin{40};

// The reader's walk of the dump of a child that met an access violation,
// once it is checked to have ended in time with its report begun.
std::string walkOfFaultedChild(const pxtest::ChildOutcome& outcome) {
    EXPECT_TRUE(outcome.endedInTime) << outcome.output;
    EXPECT_TRUE(diedOfTheFault(outcome.status));
    EXPECT_NE(outcome.output.find("--- SEH: 0xc0000005"), std::string::npos) << outcome.output;
    const fs::path dump = dumpOfChild(outcome.pid);
    if (dump.empty()) {
        ADD_FAILURE() << "no dump\n" << outcome.output;
        return "";
    }
    const std::string walk = walkOf(dump);
    EXPECT_NE(walk.find("Crash reason:  SIGSEGV"), std::string::npos) << walk;
    fs::remove(dump);
    return walk;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kGlibcAllocator = false;
#else
constexpr bool kGlibcAllocator = true;
#endif

// glibc's malloc_stats prints while it holds each arena's lock; with a
// standard error whose writes never return, its thread stays parked inside
// the lock of the main arena, the one this process's first thread uses.
std::atomic<bool> g_parked{false};
ssize_t writeNever(void*, const char*, size_t) {
    g_parked = true;
    for (;;) pause();
}
void parkAThreadHoldingTheArenaLock() {
    cookie_io_functions_t never{nullptr, &writeNever, nullptr, nullptr};
    FILE* stuck = fopencookie(nullptr, "w", never);
    setvbuf(stuck, nullptr, _IONBF, 0);
    stderr = stuck;
    pthread_t thread;
    pthread_create(&thread, nullptr, [](void*) -> void* {
        malloc_stats();
        return nullptr;
    }, nullptr);
    while (!g_parked) usleep(1000);
}

TEST_F(CrashReport, AFaultWhileAnotherThreadHoldsTheAllocatorsLockEndsWithADump) {
    if (!kGlibcAllocator) GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's, whose lock is held here";
    const pxtest::ChildOutcome outcome = pxtest::runInChild(
        [] {
            installWritingRawly();
            parkAThreadHoldingTheArenaLock();
            pxtest::readNullPointer();
        },
        kEndsWithin);
    const std::string walk = walkOfFaultedChild(outcome);
    EXPECT_TRUE(crashedInReadNullPointer(walk)) << walk;
}

// Through calls the compiler cannot see into, so that it keeps every one.
__attribute__((noipa)) void* allocate(std::size_t size) { return std::malloc(size); }
__attribute__((noipa)) void release(void* block) { std::free(block); }

// A write after free into the link of a block in the thread's cache of
// freed blocks (glibc's tcache, its links kept as the address of the link
// shifted by 12 bits exclusive-or'd with the next block): the next block
// becomes an address that is not mapped, and the allocation after next
// reads through it, inside malloc.
__attribute__((noipa)) void faultInsideTheAllocator() {
    void* first = allocate(200);
    void* second = allocate(200);
    release(second);
    release(first);
    const long page = sysconf(_SC_PAGESIZE);
    void* hole = mmap(nullptr, static_cast<std::size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    munmap(hole, static_cast<std::size_t>(page));
    const auto at = reinterpret_cast<std::uintptr_t>(first);
    *static_cast<volatile std::uintptr_t*>(first) = (at >> 12) ^ reinterpret_cast<std::uintptr_t>(hole);
    allocate(200);
    allocate(200);
}

TEST_F(CrashReport, AFaultInsideTheAllocatorAfterHeapCorruptionEndsWithADump) {
    if (!kGlibcAllocator) GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's, whose cache is damaged here";
    const pxtest::ChildOutcome outcome = pxtest::runInChild(
        [] {
            installWritingRawly();
            // A viewer with threads: the allocator takes its locks.
            pthread_t idle;
            pthread_create(&idle, nullptr, [](void*) -> void* {
                for (;;) pause();
            }, nullptr);
            faultInsideTheAllocator();
        },
        kEndsWithin);
    const std::string walk = walkOfFaultedChild(outcome);
    EXPECT_TRUE(std::regex_search(walk, std::regex("Thread 0 \\(crashed\\)\n 0  libc\\.so\\.6"))) << walk;
    EXPECT_NE(walk.find("faultInsideTheAllocator"), std::string::npos) << walk;
}

// Two threads released together into the same fault.
void twoThreadsFaultAtOnce() {
    static pthread_barrier_t together;
    pthread_barrier_init(&together, nullptr, 2);
    pthread_t threads[2];
    for (pthread_t& thread : threads) {
        pthread_create(&thread, nullptr, [](void*) -> void* {
            // Threads that have called in, with the library's alternate stacks.
            ns17::win32::prepareThreadForFaults();
            pthread_barrier_wait(&together);
            pxtest::readNullPointer();
            return nullptr;
        }, nullptr);
    }
    for (pthread_t thread : threads) pthread_join(thread, nullptr);
}

TEST_F(CrashReport, TwoThreadsFaultingTogetherLeaveTheFirstOnesReportAndDump) {
    for (int run = 0; run < 20; ++run) {
        const pxtest::ChildOutcome outcome = pxtest::runInChild(
            [] {
                installWritingRawly();
                twoThreadsFaultAtOnce();
            },
            kEndsWithin);
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string walk = walkOfFaultedChild(outcome);
        // The whole report: its stack lines, then the dump's line last.
        EXPECT_TRUE(pxtest::holdsInOrder(outcome.output, {"--- SEH: 0xc0000005", ":pxtest::readNullPointer()", "dump: ",
                                                          "-pid" + std::to_string(outcome.pid) + ".dmp, ROI=(null)\n"}))
            << outcome.output;
        EXPECT_TRUE(crashedInReadNullPointer(walk)) << walk;
    }
}

// Threads waiting each in a function of its own, for the dump to list.
std::atomic<int> g_waiting{0};
__attribute__((noipa)) void* waitInFirst(void*) {
    for (++g_waiting;;) pause();
}
__attribute__((noipa)) void* waitInSecond(void*) {
    for (++g_waiting;;) pause();
}
__attribute__((noipa)) void* waitInThird(void*) {
    for (++g_waiting;;) pause();
}

TEST_F(CrashReport, TheDumpListsEveryThreadWithItsRegistersAndStack) {
    const pxtest::ChildOutcome outcome = pxtest::runInChild(
        [] {
            installWritingRawly();
            for (auto* body : {&waitInFirst, &waitInSecond, &waitInThird}) {
                pthread_t thread;
                pthread_create(&thread, nullptr, body, nullptr);
            }
            while (g_waiting < 3) usleep(1000);
            pxtest::readNullPointer();
        },
        kEndsWithin);
    const std::string walk = walkOfFaultedChild(outcome);
    EXPECT_TRUE(crashedInReadNullPointer(walk)) << walk;
    // Each waiting thread with its own stack: found below its wait in the C library.
    for (const char* name : {"waitInFirst", "waitInSecond", "waitInThird"}) {
        EXPECT_TRUE(std::regex_search(walk, std::regex("\nThread [1-3]\n(  ?[0-9]+  [^\n]*\n(    [^\n]*\n)*)*"
                                                       "  ?[0-9]+  crash_report_posix_test!\\S*" + std::string(name))))
            << name << "\n" << walk;
    }
    EXPECT_EQ(walk.find("Thread 4"), std::string::npos) << walk;
}

// A thread that holds the symbol handler and never lets it go: the report's
// lines wait for it, its dump does not. Unlike the allocator's lock, this
// one is the library's own, also under the sanitizer.
std::atomic<bool> g_symbolsHeld{false};
void* holdTheSymbolHandler(void*) {
    ns17::win32::SymbolHandlerScope scope;
    g_symbolsHeld = true;
    for (;;) pause();
}

TEST_F(CrashReport, LinesThatWaitForALockAreGivenUpAfterTheDumpAndTheChainGoesOn) {
    const pxtest::ChildOutcome outcome = pxtest::runInChild(
        [] {
            signal(SIGSEGV, &pxtest::ownHandler);
            installWritingRawly();
            pthread_t thread;
            pthread_create(&thread, nullptr, &holdTheSymbolHandler, nullptr);
            while (!g_symbolsHeld) usleep(1000);
            pxtest::readNullPointer();
        },
        kEndsWithin);
    ASSERT_TRUE(outcome.endedInTime) << outcome.output;
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 7) << outcome.output;
    EXPECT_TRUE(pxtest::holdsInOrder(outcome.output, {"--- SEH: 0xc0000005", "own handler"})) << outcome.output;
    EXPECT_EQ(outcome.output.find("dump: "), std::string::npos) << outcome.output;
    const fs::path dump = dumpOfChild(outcome.pid);
    ASSERT_FALSE(dump.empty()) << outcome.output;
    EXPECT_TRUE(crashedInReadNullPointer(walkOf(dump)));
    fs::remove(dump);
}

}  // namespace
