// Per-OS file: alternate signal stacks for the threads that call in, held
// by a thread-specific key whose destructor releases them as a thread ends.
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "crash_platform.h"
#include "fault_stack.h"

namespace ns17::win32 {
namespace {

// What a thread's stack mapping holds above the stack itself.
struct ThreadStack {
    unsigned char* mapping;
    std::size_t mappingSize;
    void* stackStart;
    stack_t previous;
};

// The value of a thread that keeps its own stack, or could not have ours.
ThreadStack* const kNotOurs = reinterpret_cast<ThreadStack*>(~std::uintptr_t{0});

pthread_key_t g_key;
std::atomic<bool> g_keyReady{false};

std::size_t pageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// A thread ends: its stack goes, and the one it had before comes back. When
// someone replaced ours meanwhile, the stack pages are theirs to release (a
// sanitizer's thread exit unmaps whatever stack is current): only the guard
// and the record go.
void releaseThreadStack(void* value) {
    auto* record = static_cast<ThreadStack*>(value);
    if (record == kNotOurs) {
        return;
    }
    const std::size_t page = pageSize();
    unsigned char* mapping = record->mapping;
    const std::size_t size = record->mappingSize;
    stack_t current{};
    const bool stillOurs = sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
                           current.ss_sp == record->stackStart;
    if (stillOurs) {
        sigaltstack(&record->previous, nullptr);
        munmap(mapping, size);
        return;
    }
    munmap(mapping, page);
    munmap(mapping + size - page, page);
}

// [guard page][stack][record page]: an overflow of the report itself meets
// the guard.
void giveThreadAStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
        current.ss_size >= kFaultStackSize) {
        pthread_setspecific(g_key, kNotOurs);
        return;
    }
    const std::size_t page = pageSize();
    const std::size_t size = page + kFaultStackSize + page;
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapped == MAP_FAILED) {
        pthread_setspecific(g_key, kNotOurs);
        return;
    }
    auto* mapping = static_cast<unsigned char*>(mapped);
    mprotect(mapping, page, PROT_NONE);
    auto* record = reinterpret_cast<ThreadStack*>(mapping + size - page);
    record->mapping = mapping;
    record->mappingSize = size;
    record->stackStart = mapping + page;
    stack_t ours{};
    ours.ss_sp = record->stackStart;
    ours.ss_size = kFaultStackSize;
    if (sigaltstack(&ours, &record->previous) != 0) {
        munmap(mapping, size);
        pthread_setspecific(g_key, kNotOurs);
        return;
    }
    pthread_setspecific(g_key, record);
}

}  // namespace

void prepareThreadForFaults() {
    if (g_keyReady.load(std::memory_order_acquire) && pthread_getspecific(g_key) == nullptr) {
        giveThreadAStack();
        noteLocalTimeOffset();
    }
}

void beginThreadFaultStacks() {
    if (pthread_key_create(&g_key, &releaseThreadStack) == 0) {
        g_keyReady.store(true, std::memory_order_release);
    }
}

// The key goes with the library's code, which its destructor is: the stacks
// of threads still alive stay theirs.
void endThreadFaultStacks() {
    if (g_keyReady.exchange(false)) {
        pthread_key_delete(g_key);
    }
}

}  // namespace ns17::win32
