// Per-OS file: the minidump writer of POSIX builds. The standard format
// (header, stream directory, system information, thread list, module list,
// exception record, memory list), written with system calls that are safe in
// a signal handler only: memory is copied by write(), which fails with EFAULT
// on a page that cannot be read instead of faulting.
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "crash_platform.h"
#include "crash_signal.h"
#include "logger.h"
#include "module_info.h"
#include "pixora/build_version.h"
#include "proc_maps.h"
#include "zMiniDump.h"

namespace ns17::win32 {
namespace {

constexpr std::uint32_t kSignature = 0x504D444D;  // "MDMP"
constexpr std::uint32_t kVersion = 0xA793;
constexpr std::uint32_t kThreadListStream = 3, kModuleListStream = 4, kMemoryListStream = 5,
                        kExceptionStream = 6, kSystemInfoStream = 7;
constexpr std::uint32_t kStreamCount = 5;
constexpr std::uint16_t kArchitectureAmd64 = 9;
constexpr std::uint32_t kPlatformLinux = 0x8201;
constexpr std::uint32_t kContextAmd64All = 0x0010000F;  // control, integer, segments, floating point
constexpr std::uint32_t kContextSize = 1232;
constexpr std::uint32_t kCodeViewPdb70 = 0x53445352;  // "RSDS"
constexpr std::uint32_t kDumpTypeDefault = 0x50;
constexpr std::uint32_t kDumpTypeMidi = 0x1A21;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

constexpr std::size_t kMaxModules = 512;
constexpr std::size_t kMaxRanges = 64;
constexpr std::uint64_t kStackLimit = 256 * 1024;
constexpr std::uint64_t kStackRedZone = 128;
constexpr std::uint64_t kAroundInstruction = 256;
constexpr std::uint64_t kModuleDataLimit = 4 * 1024 * 1024;

// The system call itself: a sanitizer's wrapper would check the memory it
// copies, and process memory is what a dump copies.
ssize_t writeAtOffset(int file, const void* bytes, std::size_t size, std::uint64_t offset) {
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
void put(unsigned char* bytes, std::size_t at, T value) {
    std::memcpy(bytes + at, &value, sizeof(value));
}

// The AMD64 context record from a ucontext.
Location writeContext(DumpFile& file, const CONTEXT& context) {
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

struct Range {
    std::uint64_t start;
    std::uint64_t size;
    std::uint32_t rva;
};

class Ranges {
public:
    void add(std::uint64_t start, std::uint64_t size) {
        if (size > 0 && m_count < kMaxRanges) m_ranges[m_count++] = {start, size, 0};
    }
    std::size_t count() const { return m_count; }
    Range& operator[](std::size_t i) { return m_ranges[i]; }

private:
    Range m_ranges[kMaxRanges];
    std::size_t m_count = 0;
};

// The faulting thread's stack from just below its stack pointer to the top
// of its mapping; for an overflow, the mapping above the guard.
void addStack(Ranges& ranges, std::uint64_t stackPointer) {
    Mapping stack{};
    if (!findMapping(stackPointer, true, stack)) return;
    std::uint64_t start = stackPointer > kStackRedZone ? stackPointer - kStackRedZone : 0;
    if (start < stack.start) start = stack.start;
    std::uint64_t end = stack.end;
    if (end - start > kStackLimit) end = start + kStackLimit;
    ranges.add(start, end - start);
}

// Our module's writable data: what midi adds.
void addModuleData(Ranges& ranges, const char* modulePath) {
    MappingReader reader;
    Mapping mapping{};
    bool inModule = false;
    std::uint64_t total = 0;
    while (reader.next(mapping)) {
        const bool ours = std::strcmp(mapping.path, modulePath) == 0;
        const bool zeroFilled = inModule && mapping.path[0] == '\0';
        if ((ours || zeroFilled) && mapping.writable && mapping.readable) {
            std::uint64_t size = mapping.end - mapping.start;
            if (total + size > kModuleDataLimit) size = kModuleDataLimit - total;
            ranges.add(mapping.start, size);
            total += size;
        }
        inModule = ours || zeroFilled;
    }
}

// Copies memory of this process through the kernel: no fault on a page that
// cannot be read, and no sanitizer check of what lies around module data.
bool copyMemory(void* destination, std::uintptr_t address, std::size_t size) {
    iovec local{destination, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    return syscall(SYS_process_vm_readv, getpid(), &local, 1, &remote, 1, 0) == static_cast<long>(size);
}

// The GNU build id of a mapped ELF image, read through its program headers.
std::size_t buildIdOf(std::uintptr_t base, const Mapping& first, unsigned char* id, std::size_t room) {
    auto inside = [&](std::uintptr_t at, std::size_t size) {
        return at >= first.start && size <= first.end - at && at - first.start <= first.end - first.start;
    };
    if (!first.readable || !inside(base, sizeof(ElfW(Ehdr)))) return 0;
    ElfW(Ehdr) header;
    if (!copyMemory(&header, base, sizeof(header)) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return 0;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        const std::uintptr_t at = base + header.e_phoff + i * sizeof(ElfW(Phdr));
        if (!inside(at, sizeof(ElfW(Phdr)))) return 0;
        ElfW(Phdr) program;
        if (!copyMemory(&program, at, sizeof(program))) return 0;
        if (program.p_type != PT_NOTE || program.p_offset + program.p_filesz > first.end - first.start) continue;
        std::uintptr_t note = base + program.p_offset;
        const std::uintptr_t notesEnd = note + program.p_filesz;
        while (note + sizeof(ElfW(Nhdr)) <= notesEnd) {
            ElfW(Nhdr) entry;
            if (!copyMemory(&entry, note, sizeof(entry))) break;
            const std::uintptr_t name = note + sizeof(entry);
            const std::uintptr_t description = name + ((entry.n_namesz + 3) & ~3u);
            const std::uintptr_t next = description + ((entry.n_descsz + 3) & ~3u);
            if (next > notesEnd || next <= note) break;
            char owner[4];
            if (entry.n_type == NT_GNU_BUILD_ID && entry.n_namesz == 4 && copyMemory(owner, name, 4) &&
                std::memcmp(owner, "GNU", 4) == 0) {
                const std::size_t size = entry.n_descsz < room ? entry.n_descsz : room;
                return copyMemory(id, description, size) ? size : 0;
            }
            note = next;
        }
    }
    return 0;
}

struct ModuleEntry {
    Module record;
    Mapping first;
};

ModuleEntry g_modules[kMaxModules];

std::size_t collectModules() {
    MappingReader reader;
    Mapping mapping{};
    std::size_t count = 0;
    while (reader.next(mapping)) {
        if (mapping.path[0] != '/') continue;
        if (count > 0 && std::strcmp(g_modules[count - 1].first.path, mapping.path) == 0) {
            Module& last = g_modules[count - 1].record;
            last.size = static_cast<std::uint32_t>(mapping.end - last.base);
            continue;
        }
        if (mapping.offset != 0 || count == kMaxModules) continue;
        ModuleEntry& entry = g_modules[count++];
        entry = ModuleEntry{};
        entry.first = mapping;
        entry.record.base = mapping.start;
        entry.record.size = static_cast<std::uint32_t>(mapping.end - mapping.start);
    }
    return count;
}

void writeModules(DumpFile& file, std::size_t count, std::uintptr_t ourBase) {
    for (std::size_t i = 0; i < count; ++i) {
        ModuleEntry& entry = g_modules[i];
        entry.record.nameRva = file.appendString(entry.first.path);
        unsigned char id[64] = {};
        buildIdOf(entry.record.base, entry.first, id, sizeof(id));
        // A CodeView record: signature, the first 16 build-id bytes as the
        // identifier, age 0, the file path.
        unsigned char codeView[4 + 16 + 4 + sizeof(entry.first.path)] = {};
        put<std::uint32_t>(codeView, 0, kCodeViewPdb70);
        std::memcpy(codeView + 4, id, 16);
        const std::size_t pathLength = std::strlen(entry.first.path);
        std::memcpy(codeView + 24, entry.first.path, pathLength + 1);
        const std::size_t codeViewSize = 24 + pathLength + 1;
        entry.record.codeView = {static_cast<std::uint32_t>(codeViewSize), file.append(codeView, codeViewSize)};
        if (entry.record.base == ourBase) {
            constexpr ProductVersion version = productVersionOf(kBuildVersion);
            entry.record.version.signature = kFixedFileInfoSignature;
            entry.record.version.structVersion = 0x10000;
            entry.record.version.fileVersionMS = entry.record.version.productVersionMS = version.mostSignificant;
            entry.record.version.fileVersionLS = entry.record.version.productVersionLS = version.leastSignificant;
        }
    }
}

Location writeSystemInfo(DumpFile& file) {
    utsname system{};
    uname(&system);
    char description[sizeof(system.sysname) * 4 + 4] = "";
    std::size_t length = 0;
    for (const char* part : {system.sysname, system.release, system.version, system.machine}) {
        for (const char* p = part; *p != '\0' && length + 2 < sizeof(description); ++p) {
            description[length++] = *p;
        }
        description[length++] = ' ';
    }
    description[length > 0 ? length - 1 : 0] = '\0';
    SystemInfo info{};
    info.architecture = kArchitectureAmd64;
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    info.processors = static_cast<std::uint8_t>(processors > 0 && processors < 256 ? processors : 1);
    const char* p = system.release;
    std::uint32_t* numbers[] = {&info.major, &info.minor, &info.build};
    for (std::uint32_t* number : numbers) {
        for (; *p >= '0' && *p <= '9'; ++p) *number = *number * 10 + static_cast<std::uint32_t>(*p - '0');
        if (*p == '.') ++p;
    }
    info.platform = kPlatformLinux;
    const std::uint32_t at = file.appendValue(info);
    const std::uint32_t csd = file.appendString(description);
    file.writeAt(at + offsetof(SystemInfo, csdVersionRva), &csd, sizeof(csd));
    return {sizeof(info), at};
}

}  // namespace

void zMiniDump::writeMiniDump(EXCEPTION_POINTERS* exception, const char* path, const wchar_t* roi,
                              DWORD threadId) {
    const int descriptor = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return;
    }
    DumpFile file(descriptor);
    Header header{kSignature, kVersion, kStreamCount, sizeof(Header), 0,
                  static_cast<std::uint32_t>(time(nullptr)), roi != nullptr ? kDumpTypeMidi : kDumpTypeDefault};
    file.appendValue(header);
    Directory directory[kStreamCount] = {};
    const std::uint32_t directoryAt = file.append(directory, sizeof(directory));

    directory[0] = {kSystemInfoStream, writeSystemInfo(file)};

    const CONTEXT* context = exception != nullptr ? exception->ContextRecord : nullptr;
    Location contextLocation{0, 0};
    Ranges ranges;
    if (context != nullptr) {
        contextLocation = writeContext(file, *context);
        addStack(ranges, static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_RSP]));
        const auto pc = static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_RIP]);
        ranges.add(pc > kAroundInstruction / 2 ? pc - kAroundInstruction / 2 : 0, kAroundInstruction);
    }
    if (roi != nullptr && dumpModulePath()[0] != '\0') {
        addModuleData(ranges, dumpModulePath());
    }
    for (std::size_t i = 0; i < ranges.count(); ++i) {
        ranges[i].rva = file.appendMemory(static_cast<std::uintptr_t>(ranges[i].start),
                                          static_cast<std::size_t>(ranges[i].size));
    }

    Thread thread{};
    thread.id = threadId;
    if (ranges.count() > 0 && context != nullptr) {
        thread.stack = {ranges[0].start, {static_cast<std::uint32_t>(ranges[0].size), ranges[0].rva}};
    }
    thread.context = contextLocation;
    const std::uint32_t threadCount = 1;
    const std::uint32_t threadsAt = file.appendValue(threadCount);
    file.appendValue(thread);
    directory[1] = {kThreadListStream, {sizeof(threadCount) + sizeof(thread), threadsAt}};

    const std::size_t moduleCount = collectModules();
    writeModules(file, moduleCount, reinterpret_cast<std::uintptr_t>(ns17ex::_module));
    const auto modules32 = static_cast<std::uint32_t>(moduleCount);
    const std::uint32_t modulesAt = file.appendValue(modules32);
    for (std::size_t i = 0; i < moduleCount; ++i) {
        file.appendValue(g_modules[i].record);
    }
    directory[2] = {kModuleListStream,
                    {static_cast<std::uint32_t>(4 + moduleCount * sizeof(Module)), modulesAt}};

    const auto rangeCount = static_cast<std::uint32_t>(ranges.count());
    const std::uint32_t memoryAt = file.appendValue(rangeCount);
    for (std::size_t i = 0; i < ranges.count(); ++i) {
        const MemoryDescriptor range{ranges[i].start, {static_cast<std::uint32_t>(ranges[i].size), ranges[i].rva}};
        file.appendValue(range);
    }
    directory[3] = {kMemoryListStream,
                    {static_cast<std::uint32_t>(4 + ranges.count() * sizeof(MemoryDescriptor)), memoryAt}};

    // A signal is recorded as the system records it: its number, its si_code
    // and the fault address; other exceptions with their code and address.
    std::uint32_t streams = 4;
    if (exception != nullptr && exception->ExceptionRecord != nullptr) {
        const EXCEPTION_RECORD& source = *exception->ExceptionRecord;
        ExceptionStream stream{};
        stream.threadId = threadId;
        stream.record.code = source.ExceptionCode;
        stream.record.address = reinterpret_cast<std::uint64_t>(source.ExceptionAddress);
        stream.record.parameterCount = source.NumberParameters;
        for (DWORD i = 0; i < source.NumberParameters && i < 15; ++i) {
            stream.record.parameters[i] = source.ExceptionInformation[i];
        }
        if (const CrashSignal* signal = currentSignal(threadId)) {
            stream.record.code = static_cast<std::uint32_t>(signal->signal);
            stream.record.flags = static_cast<std::uint32_t>(signal->code);
            stream.record.address = reinterpret_cast<std::uint64_t>(signal->faultAddress);
        }
        stream.context = contextLocation;
        directory[streams++] = {kExceptionStream, {sizeof(stream), file.appendValue(stream)}};
    }
    header.streamCount = streams;
    file.writeAt(0, &header, sizeof(header));
    file.writeAt(directoryAt, directory, sizeof(directory));
    if (file.failed()) {
        SetLastError(file.error() == ENOSPC ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
        PX_LOG_SYSCALL_FAILED("create dump");
    }
    close(descriptor);
}

}  // namespace ns17::win32
