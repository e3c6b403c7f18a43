// Per-OS file: the other threads of a dump. A thread cannot read another
// one's registers in this process; a child process can, through ptrace, as
// breakpad's Linux client does. The child is a plain clone (no exit signal,
// so that a viewer's SIGCHLD handler never sees it) made after the dump is
// whole: whatever happens to it, the one-thread dump stays. It seizes each
// thread (no SIGSTOP, so no group stop outlives it), reads its registers and
// stack, appends them to the file and points the directory at the longer
// lists with one write. Like the rest of the writer it allocates nothing:
// the child's heap is a copy of the crashed one.
#include <dirent.h>
#include <fcntl.h>
#include <linux/sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "minidump_file_posix.h"

namespace ns17::win32 {
namespace {

constexpr std::size_t kMaxThreads = 256;
constexpr std::size_t kMaxMemory = 64 + kMaxThreads;

long sys(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0) {
    return syscall(number, a, b, c, d, e);
}

// "/proc/<process>/task" without the formatting functions of the C library.
void taskDirectory(int process, char* path) {
    char digits[16];
    int count = 0;
    for (unsigned value = static_cast<unsigned>(process); value != 0 || count == 0; value /= 10) {
        digits[count++] = static_cast<char>('0' + value % 10);
    }
    std::strcpy(path, "/proc/");
    char* end = path + 6;
    while (count > 0) *end++ = digits[--count];
    std::strcpy(end, "/task");
}

// The registers ptrace gives, as the context a signal handler gets.
void contextOf(const user_regs_struct& regs, user_fpregs_struct& fp, ucontext_t& context) {
    greg_t* r = context.uc_mcontext.gregs;
    r[REG_R8] = static_cast<greg_t>(regs.r8);
    r[REG_R9] = static_cast<greg_t>(regs.r9);
    r[REG_R10] = static_cast<greg_t>(regs.r10);
    r[REG_R11] = static_cast<greg_t>(regs.r11);
    r[REG_R12] = static_cast<greg_t>(regs.r12);
    r[REG_R13] = static_cast<greg_t>(regs.r13);
    r[REG_R14] = static_cast<greg_t>(regs.r14);
    r[REG_R15] = static_cast<greg_t>(regs.r15);
    r[REG_RDI] = static_cast<greg_t>(regs.rdi);
    r[REG_RSI] = static_cast<greg_t>(regs.rsi);
    r[REG_RBP] = static_cast<greg_t>(regs.rbp);
    r[REG_RBX] = static_cast<greg_t>(regs.rbx);
    r[REG_RDX] = static_cast<greg_t>(regs.rdx);
    r[REG_RAX] = static_cast<greg_t>(regs.rax);
    r[REG_RCX] = static_cast<greg_t>(regs.rcx);
    r[REG_RSP] = static_cast<greg_t>(regs.rsp);
    r[REG_RIP] = static_cast<greg_t>(regs.rip);
    r[REG_EFL] = static_cast<greg_t>(regs.eflags);
    r[REG_CSGSFS] = static_cast<greg_t>((regs.cs & 0xFFFF) | (regs.gs & 0xFFFF) << 16 | (regs.fs & 0xFFFF) << 32);
    context.uc_mcontext.fpregs = reinterpret_cast<fpregset_t>(&fp);
}

// One thread, stopped: its record, its stack appended to the file.
bool readThread(DumpFile& file, int process, int thread, Thread& record, MemoryDescriptor& stack) {
    user_regs_struct regs{};
    user_fpregs_struct fp{};
    if (sys(SYS_ptrace, PTRACE_GETREGS, thread, 0, reinterpret_cast<long>(&regs)) != 0) return false;
    sys(SYS_ptrace, PTRACE_GETFPREGS, thread, 0, reinterpret_cast<long>(&fp));
    ucontext_t context{};
    contextOf(regs, fp, context);
    record = Thread{};
    record.id = static_cast<std::uint32_t>(thread);
    record.context = writeContext(file, context);
    std::uint64_t start = 0, size = 0;
    if (stackRange(regs.rsp, start, size)) {
        const std::uint32_t rva = file.appendProcessMemory(process, static_cast<std::uintptr_t>(start),
                                                          static_cast<std::size_t>(size));
        stack = {start, {static_cast<std::uint32_t>(size), rva}};
        record.stack = stack;
        return true;
    }
    stack = MemoryDescriptor{};
    return true;
}

// The child: every thread of `process` but `skip`, then the longer lists.
[[noreturn]] void collect(const OneThreadDump& dump, int process, DWORD skip, int go) {
    char ready = 0;
    sys(SYS_read, go, reinterpret_cast<long>(&ready), 1);
    DumpFile& file = *dump.file;
    Thread threads[kMaxThreads];
    MemoryDescriptor memory[kMaxMemory];
    std::size_t threadCount = 0;
    std::size_t memoryCount = 0;
    threads[threadCount++] = dump.thread;
    for (std::size_t i = 0; i < dump.memoryCount && memoryCount < kMaxMemory; ++i) memory[memoryCount++] = dump.memory[i];

    char path[64];
    taskDirectory(process, path);
    const int tasks = static_cast<int>(sys(SYS_openat, AT_FDCWD, reinterpret_cast<long>(path), O_RDONLY | O_DIRECTORY));
    alignas(8) char entries[4096];
    for (long got; tasks >= 0 && (got = sys(SYS_getdents64, tasks, reinterpret_cast<long>(entries), sizeof(entries))) > 0;) {
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            int thread = 0;
            for (const char* p = entry->d_name; *p >= '0' && *p <= '9'; ++p) thread = thread * 10 + (*p - '0');
            if (thread == 0 || static_cast<DWORD>(thread) == skip || threadCount == kMaxThreads) continue;
            if (sys(SYS_ptrace, PTRACE_SEIZE, thread, 0, 0) != 0) continue;
            int status = 0;
            if (sys(SYS_ptrace, PTRACE_INTERRUPT, thread, 0, 0) == 0 &&
                sys(SYS_wait4, thread, reinterpret_cast<long>(&status), __WALL, 0) == thread && WIFSTOPPED(status)) {
                MemoryDescriptor stack{};
                if (readThread(file, process, thread, threads[threadCount], stack)) {
                    ++threadCount;
                    if (stack.memory.size != 0 && memoryCount < kMaxMemory) memory[memoryCount++] = stack;
                }
            }
            sys(SYS_ptrace, PTRACE_DETACH, thread, 0, 0);
        }
    }
    const auto threads32 = static_cast<std::uint32_t>(threadCount);
    const std::uint32_t threadsAt = file.appendValue(threads32);
    file.append(threads, threadCount * sizeof(Thread));
    const auto memory32 = static_cast<std::uint32_t>(memoryCount);
    const std::uint32_t memoryAt = file.appendValue(memory32);
    file.append(memory, memoryCount * sizeof(MemoryDescriptor));
    if (!file.failed()) {
        Directory directory[8];
        std::memcpy(directory, dump.directory, dump.directoryEntries * sizeof(Directory));
        directory[dump.threadEntry] = {kThreadListStream,
                                       {static_cast<std::uint32_t>(4 + threadCount * sizeof(Thread)), threadsAt}};
        directory[dump.memoryEntry] = {kMemoryListStream,
                                       {static_cast<std::uint32_t>(4 + memoryCount * sizeof(MemoryDescriptor)), memoryAt}};
        file.writeAt(dump.directoryAt, directory, dump.directoryEntries * sizeof(Directory));
    }
    sys(SYS_exit_group, 0);
    __builtin_unreachable();
}

}  // namespace

void addOtherThreads(const OneThreadDump& dump, DWORD milliseconds) {
    if (dump.directoryEntries > 8) return;
    const int process = static_cast<int>(getpid());
    const auto skip = static_cast<DWORD>(sys(SYS_gettid));
    int go[2];
    if (sys(SYS_pipe2, reinterpret_cast<long>(go), O_CLOEXEC) != 0) return;
    const long child = sys(SYS_clone, CLONE_FS | CLONE_UNTRACED, 0, 0, 0, 0);
    if (child == 0) {
        collect(dump, process, skip, go[0]);
    }
    if (child > 0) {
        // Where the system lets only a process's own ancestors trace it.
        sys(SYS_prctl, PR_SET_PTRACER, child);
        const char ready = 1;
        sys(SYS_write, go[1], reinterpret_cast<long>(&ready), 1);
        int status = 0;
        bool ended = false;
        for (DWORD waited = 0; !ended && waited < milliseconds; waited += 5) {
            const long result = sys(SYS_wait4, child, reinterpret_cast<long>(&status), __WALL | WNOHANG, 0);
            ended = result == child || (result < 0 && errno != EINTR);
            if (!ended) {
                timespec pause{0, 5 * 1000 * 1000};
                sys(SYS_nanosleep, reinterpret_cast<long>(&pause), 0);
            }
        }
        if (!ended) {
            sys(SYS_kill, child, SIGKILL);
            sys(SYS_wait4, child, reinterpret_cast<long>(&status), __WALL, 0);
        }
        sys(SYS_prctl, PR_SET_PTRACER, 0);
    }
    sys(SYS_close, go[0]);
    sys(SYS_close, go[1]);
}

}  // namespace ns17::win32
