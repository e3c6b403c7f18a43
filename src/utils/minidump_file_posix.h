// Per-OS header: the records of the minidump format that the dump writer
// and the collector of the other threads share, and the file they are
// written to with system calls only.
#pragma once

#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "proc_maps.h"
#include "win32.h"

namespace ns17::win32 {

inline constexpr std::uint32_t kThreadListStream = 3, kMemoryListStream = 5;
inline constexpr std::uint32_t kContextAmd64All = 0x0010000F;  // control, integer, segments, floating point
inline constexpr std::uint32_t kContextSize = 1232;
inline constexpr std::uint64_t kStackLimit = 256 * 1024;
inline constexpr std::uint64_t kStackRedZone = 128;

// The system call itself: a sanitizer's wrapper would check the memory it
// copies, and process memory is what a dump copies.
inline ssize_t writeAtOffset(int file, const void* bytes, std::size_t size, std::uint64_t offset) {
    return static_cast<ssize_t>(syscall(SYS_pwrite64, file, bytes, size, static_cast<off_t>(offset)));
}

// Writes at an offset and keeps the end; remembers the first failure.
class DumpFile {
public:
    explicit DumpFile(int file) : m_file(file) {}

    std::uint32_t end() const { return m_end; }
    bool failed() const { return m_error != 0; }
    int error() const { return m_error; }

    std::uint32_t append(const void* bytes, std::size_t size) {
        const std::uint32_t at = m_end;
        writeAt(at, bytes, size);
        m_end += static_cast<std::uint32_t>(size);
        return at;
    }
    // Memory of this process; the part that cannot be read is written as zeros.
    std::uint32_t appendMemory(std::uintptr_t address, std::size_t size) {
        const std::uint32_t at = m_end;
        std::size_t done = 0;
        while (done < size && !failed()) {
            const std::size_t chunk = size - done < 4096 ? size - done : 4096;
            const ssize_t written =
                writeAtOffset(m_file, reinterpret_cast<const void*>(address + done), chunk, at + done);
            if (written < 0 && errno == EFAULT) {
                static const unsigned char zeros[4096] = {};
                writeAt(static_cast<std::uint32_t>(at + done), zeros, chunk);
                done += chunk;
            } else if (written <= 0) {
                m_error = errno;
            } else {
                done += static_cast<std::size_t>(written);
            }
        }
        m_end += static_cast<std::uint32_t>(size);
        return at;
    }
    // Memory of another process (read through the kernel); what cannot be
    // read is written as zeros.
    std::uint32_t appendProcessMemory(int process, std::uintptr_t address, std::size_t size) {
        const std::uint32_t at = m_end;
        unsigned char chunk[4096];
        for (std::size_t done = 0; done < size && !failed();) {
            const std::size_t part = size - done < sizeof(chunk) ? size - done : sizeof(chunk);
            iovec local{chunk, part};
            iovec remote{reinterpret_cast<void*>(address + done), part};
            if (syscall(SYS_process_vm_readv, process, &local, 1, &remote, 1, 0) != static_cast<long>(part)) {
                std::memset(chunk, 0, part);
            }
            writeAt(static_cast<std::uint32_t>(at + done), chunk, part);
            done += part;
        }
        m_end += static_cast<std::uint32_t>(size);
        return at;
    }
    template <class T>
    std::uint32_t appendValue(const T& value) {
        return append(&value, sizeof(value));
    }
    void writeAt(std::uint32_t at, const void* bytes, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        while (size > 0 && !failed()) {
            const ssize_t written = writeAtOffset(m_file, p, size, at);
            if (written <= 0) {
                m_error = written < 0 ? errno : EIO;
                return;
            }
            p += written;
            at += static_cast<std::uint32_t>(written);
            size -= static_cast<std::size_t>(written);
        }
    }
    // A MINIDUMP_STRING: byte length, then UTF-16 (bytes above 0x7F as they are).
    std::uint32_t appendString(const char* text) {
        std::uint16_t units[512];
        std::uint32_t count = 0;
        for (; text[count] != '\0' && count < 511; ++count) {
            units[count] = static_cast<unsigned char>(text[count]);
        }
        units[count] = 0;
        const std::uint32_t bytes = count * 2;
        const std::uint32_t at = appendValue(bytes);
        append(units, bytes + 2);
        return at;
    }

private:
    int m_file;
    std::uint32_t m_end = 0;
    int m_error = 0;
};

#pragma pack(push, 4)
struct Location {
    std::uint32_t size;
    std::uint32_t rva;
};
struct MemoryDescriptor {
    std::uint64_t start;
    Location memory;
};
struct Header {
    std::uint32_t signature, version, streamCount, directoryRva, checksum, timeDateStamp;
    std::uint64_t flags;
};
struct Directory {
    std::uint32_t type;
    Location location;
};
struct SystemInfo {
    std::uint16_t architecture, level, revision;
    std::uint8_t processors, productType;
    std::uint32_t major, minor, build, platform, csdVersionRva;
    std::uint16_t suiteMask, reserved;
    std::uint32_t cpu[6];
};
struct Thread {
    std::uint32_t id, suspendCount, priorityClass, priority;
    std::uint64_t teb;
    MemoryDescriptor stack;
    Location context;
};
struct FixedFileInfo {
    std::uint32_t signature, structVersion, fileVersionMS, fileVersionLS, productVersionMS,
        productVersionLS, flagsMask, flags, os, type, subtype, dateMS, dateLS;
};
struct Module {
    std::uint64_t base;
    std::uint32_t size, checksum, timeDateStamp, nameRva;
    FixedFileInfo version;
    Location codeView, misc;
    std::uint64_t reserved0, reserved1;
};
struct ExceptionRecord {
    std::uint32_t code, flags;
    std::uint64_t record, address;
    std::uint32_t parameterCount, alignment;
    std::uint64_t parameters[15];
};
struct ExceptionStream {
    std::uint32_t threadId, alignment;
    ExceptionRecord record;
    Location context;
};
#pragma pack(pop)
static_assert(sizeof(Header) == 32 && sizeof(Directory) == 12 && sizeof(SystemInfo) == 56);
static_assert(sizeof(Thread) == 48 && sizeof(Module) == 108 && sizeof(ExceptionStream) == 168);

template <class T>
inline void put(unsigned char* bytes, std::size_t at, T value) {
    std::memcpy(bytes + at, &value, sizeof(value));
}

// The AMD64 context record from a ucontext.
inline Location writeContext(DumpFile& file, const CONTEXT& context) {
    unsigned char bytes[kContextSize] = {};
    const greg_t* r = context.uc_mcontext.gregs;
    put<std::uint32_t>(bytes, 48, kContextAmd64All);
    const auto segments = static_cast<std::uint64_t>(r[REG_CSGSFS]);
    put<std::uint16_t>(bytes, 56, static_cast<std::uint16_t>(segments));        // cs
    put<std::uint16_t>(bytes, 64, static_cast<std::uint16_t>(segments >> 16));  // gs
    put<std::uint16_t>(bytes, 62, static_cast<std::uint16_t>(segments >> 32));  // fs
    put<std::uint32_t>(bytes, 68, static_cast<std::uint32_t>(r[REG_EFL]));
    const int order[] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
                         REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
    for (std::size_t i = 0; i < 16; ++i) {
        put<std::uint64_t>(bytes, 120 + 8 * i, static_cast<std::uint64_t>(r[order[i]]));
    }
    put<std::uint64_t>(bytes, 248, static_cast<std::uint64_t>(r[REG_RIP]));
    if (context.uc_mcontext.fpregs != nullptr) {
        std::memcpy(bytes + 256, context.uc_mcontext.fpregs, 512);
        put<std::uint32_t>(bytes, 52, context.uc_mcontext.fpregs->mxcsr);
    }
    return {kContextSize, file.append(bytes, sizeof(bytes))};
}

// A dump written whole with the faulting thread alone, as the collector of
// the other threads finds it: where its directory lies, which entries hold
// the thread and memory lists, and what those hold.
struct OneThreadDump {
    DumpFile* file;
    std::uint32_t directoryAt;
    Directory* directory;
    std::size_t directoryEntries;
    std::size_t threadEntry;
    std::size_t memoryEntry;
    Thread thread;
    const MemoryDescriptor* memory;
    std::size_t memoryCount;
};

// Adds every other thread of the process, with its registers and stack, to
// the thread and memory lists of the dump, within `milliseconds`: a child
// process stops each one through ptrace, writes its records at the end of
// the file and then points the directory at the longer lists. The dump
// stays as it was when that cannot be done.
void addOtherThreads(const OneThreadDump& dump, DWORD milliseconds);

// A thread's stack from just below its stack pointer to the top of its
// mapping, at most kStackLimit; for an overflow, the mapping above the guard.
inline bool stackRange(std::uint64_t stackPointer, std::uint64_t& start, std::uint64_t& size) {
    Mapping stack{};
    if (!findMapping(stackPointer, true, stack)) return false;
    start = stackPointer > kStackRedZone ? stackPointer - kStackRedZone : 0;
    if (start < stack.start) start = stack.start;
    std::uint64_t end = stack.end;
    if (end - start > kStackLimit) end = start + kStackLimit;
    size = end - start;
    return true;
}

}  // namespace ns17::win32
