// Per-OS file: fatal signals mapped to the codes of the report.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "crash_signal.h"
#include "proc_maps.h"
#include "zMiniDump.h"

namespace ns17::win32 {
namespace {

// Page-fault error code bits of x86.
constexpr greg_t kWriteFault = 0x2;
constexpr greg_t kInstructionFetch = 0x10;
// The main thread's stack has a guard gap of 256 pages below it; a thread's
// stack of the threads library has a guard mapping of its own below it.
constexpr std::uintptr_t kGuardReach = 256 * 4096 + 64 * 1024;

// Slots claimed by thread id; a thread that finds none free is not recorded.
constexpr std::size_t kSignalSlots = 16;
std::atomic<DWORD> g_slotThreads[kSignalSlots];
CrashSignal g_slots[kSignalSlots];

// A fault in the guard below the stack that the stack pointer is at.
bool isStackGuardFault(std::uintptr_t fault, std::uintptr_t stackPointer) {
    Mapping mapping{};
    const bool mapped = findMapping(fault, false, mapping);
    if (mapped && mapping.readable) {
        return false;
    }
    Mapping stack{};
    if (!findMapping(mapped ? mapping.end : fault, true, stack) || stack.start <= fault || !stack.writable) {
        return false;
    }
    return stack.start - fault <= kGuardReach && stackPointer + 64 * 1024 >= fault &&
           stackPointer < stack.end;
}

}  // namespace

void describeSignal(int signal, siginfo_t& info, ucontext_t& context, CrashSignal& crash) {
    crash = CrashSignal{};
    crash.signal = signal;
    crash.code = info.si_code;
    crash.faultAddress = info.si_addr;
    crash.info = &info;
    crash.context = &context;
    crash.threadId = static_cast<DWORD>(syscall(SYS_gettid));
    EXCEPTION_RECORD& record = crash.record;
    const greg_t* registers = context.uc_mcontext.gregs;
    record.ExceptionAddress = reinterpret_cast<void*>(registers[REG_RIP]);
    const auto fault = reinterpret_cast<std::uintptr_t>(info.si_addr);
    switch (signal) {
    case SIGSEGV:
        if (isStackGuardFault(fault, static_cast<std::uintptr_t>(registers[REG_RSP]))) {
            record.ExceptionCode = kStackOverflow;
            break;
        }
        record.ExceptionCode = kAccessViolation;
        record.NumberParameters = 2;
        record.ExceptionInformation[0] = (registers[REG_ERR] & kInstructionFetch) != 0 ? 8
                                         : (registers[REG_ERR] & kWriteFault) != 0      ? 1
                                                                                        : 0;
        record.ExceptionInformation[1] = fault;
        break;
    case SIGBUS:
        record.ExceptionCode = kInPageError;
        record.NumberParameters = 2;
        record.ExceptionInformation[1] = fault;
        break;
    case SIGILL:
        record.ExceptionCode = kIllegalInstruction;
        break;
    case SIGFPE:
        record.ExceptionCode = info.si_code == FPE_INTDIV   ? kIntegerDivideByZero
                               : info.si_code == FPE_INTOVF ? kIntegerOverflow
                                                            : kOtherSignal + static_cast<DWORD>(signal);
        break;
    default:
        record.ExceptionCode = kOtherSignal + static_cast<DWORD>(signal);
        break;
    }
}

void setCurrentSignal(const CrashSignal& crash) {
    for (std::size_t i = 0; i < kSignalSlots; ++i) {
        DWORD owner = g_slotThreads[i].load();
        if (owner == crash.threadId ||
            (owner == 0 && g_slotThreads[i].compare_exchange_strong(owner, crash.threadId))) {
            g_slots[i] = crash;
            return;
        }
    }
}

void forgetCurrentSignal(DWORD threadId) {
    for (std::size_t i = 0; i < kSignalSlots; ++i) {
        if (g_slotThreads[i].load() == threadId) g_slots[i].signal = 0;
    }
}

const CrashSignal* currentSignal(DWORD threadId) {
    for (std::size_t i = 0; i < kSignalSlots; ++i) {
        if (g_slotThreads[i].load() == threadId) return g_slots[i].signal != 0 ? &g_slots[i] : nullptr;
    }
    return nullptr;
}

}  // namespace ns17::win32
