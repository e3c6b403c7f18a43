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
#include "minidump_file_posix.h"
#include "logger.h"
#include "module_info.h"
#include "pixora/build_version.h"
#include "proc_maps.h"
#include "zMiniDump.h"

namespace ns17::win32 {
namespace {

constexpr std::uint32_t kSignature = 0x504D444D;  // "MDMP"
constexpr std::uint32_t kVersion = 0xA793;
constexpr std::uint32_t kModuleListStream = 4, kExceptionStream = 6, kSystemInfoStream = 7;
constexpr std::uint32_t kStreamCount = 5;
constexpr std::uint16_t kArchitectureAmd64 = 9;
constexpr std::uint32_t kPlatformLinux = 0x8201;
constexpr std::uint32_t kCodeViewPdb70 = 0x53445352;  // "RSDS"
constexpr std::uint32_t kDumpTypeDefault = 0x50;
constexpr std::uint32_t kDumpTypeMidi = 0x1A21;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

constexpr std::size_t kMaxModules = 512;
constexpr std::size_t kMaxRanges = 64;
constexpr std::uint64_t kAroundInstruction = 256;
// How long the other threads' collection may take once the dump is whole.
constexpr DWORD kOtherThreadsLimitMs = 3000;
constexpr std::uint64_t kModuleDataLimit = 4 * 1024 * 1024;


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

// What the streams of one dump are written from, gathered before any of them.
struct DumpInput {
    EXCEPTION_POINTERS* exception;
    DWORD threadId;
    const CONTEXT* context;
    Location contextAt;  // the faulting thread's registers in the file
    Ranges ranges;       // memory copied into the file, the stack first
    Thread thread;       // as the thread list holds it
    MemoryDescriptor memory[kMaxRanges];
};

// The faulting thread's stack.
void addStack(Ranges& ranges, std::uint64_t stackPointer) {
    std::uint64_t start = 0, size = 0;
    if (stackRange(stackPointer, start, size)) ranges.add(start, size);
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

// Each stream is written by a function of one shape: it appends the stream
// and returns where it lies, or a size of 0 when the dump has none.
Location writeSystemInfoStream(DumpFile& file, DumpInput&) {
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

// The faulting thread's registers and the memory the dump holds: its stack,
// the bytes around its instruction and, for midi, our module's data.
void copyFaultingThread(DumpFile& file, DumpInput& dump, bool midi) {
    if (dump.context != nullptr) {
        dump.contextAt = writeContext(file, *dump.context);
        addStack(dump.ranges, static_cast<std::uint64_t>(dump.context->uc_mcontext.gregs[REG_RSP]));
        const auto pc = static_cast<std::uint64_t>(dump.context->uc_mcontext.gregs[REG_RIP]);
        dump.ranges.add(pc > kAroundInstruction / 2 ? pc - kAroundInstruction / 2 : 0, kAroundInstruction);
    }
    if (midi && dumpModulePath()[0] != '\0') {
        addModuleData(dump.ranges, dumpModulePath());
    }
    for (std::size_t i = 0; i < dump.ranges.count(); ++i) {
        dump.ranges[i].rva = file.appendMemory(static_cast<std::uintptr_t>(dump.ranges[i].start),
                                               static_cast<std::size_t>(dump.ranges[i].size));
    }
}

// The faulting thread alone; addOtherThreads may lengthen the list later.
Location writeThreadListStream(DumpFile& file, DumpInput& dump) {
    dump.thread.id = dump.threadId;
    if (dump.ranges.count() > 0 && dump.context != nullptr) {
        dump.thread.stack = {dump.ranges[0].start,
                             {static_cast<std::uint32_t>(dump.ranges[0].size), dump.ranges[0].rva}};
    }
    dump.thread.context = dump.contextAt;
    const std::uint32_t threadCount = 1;
    const std::uint32_t at = file.appendValue(threadCount);
    file.appendValue(dump.thread);
    return {sizeof(threadCount) + sizeof(dump.thread), at};
}

Location writeModuleListStream(DumpFile& file, DumpInput&) {
    const std::size_t moduleCount = collectModules();
    writeModules(file, moduleCount, reinterpret_cast<std::uintptr_t>(ns17ex::_module));
    const auto modules32 = static_cast<std::uint32_t>(moduleCount);
    const std::uint32_t at = file.appendValue(modules32);
    for (std::size_t i = 0; i < moduleCount; ++i) {
        file.appendValue(g_modules[i].record);
    }
    return {static_cast<std::uint32_t>(4 + moduleCount * sizeof(Module)), at};
}

Location writeMemoryListStream(DumpFile& file, DumpInput& dump) {
    const auto rangeCount = static_cast<std::uint32_t>(dump.ranges.count());
    const std::uint32_t at = file.appendValue(rangeCount);
    for (std::size_t i = 0; i < dump.ranges.count(); ++i) {
        const Range& range = dump.ranges[i];
        dump.memory[i] = {range.start, {static_cast<std::uint32_t>(range.size), range.rva}};
        file.appendValue(dump.memory[i]);
    }
    return {static_cast<std::uint32_t>(4 + dump.ranges.count() * sizeof(MemoryDescriptor)), at};
}

// A signal is recorded as the system records it: its number, its si_code
// and the fault address; other exceptions with their code and address.
Location writeExceptionStream(DumpFile& file, DumpInput& dump) {
    if (dump.exception == nullptr || dump.exception->ExceptionRecord == nullptr) {
        return {0, 0};
    }
    const EXCEPTION_RECORD& source = *dump.exception->ExceptionRecord;
    ExceptionStream stream{};
    stream.threadId = dump.threadId;
    stream.record.code = source.ExceptionCode;
    stream.record.address = reinterpret_cast<std::uint64_t>(source.ExceptionAddress);
    stream.record.parameterCount = source.NumberParameters;
    for (DWORD i = 0; i < source.NumberParameters && i < 15; ++i) {
        stream.record.parameters[i] = source.ExceptionInformation[i];
    }
    if (const CrashSignal* signal = currentSignal(dump.threadId)) {
        stream.record.code = static_cast<std::uint32_t>(signal->signal);
        stream.record.flags = static_cast<std::uint32_t>(signal->code);
        stream.record.address = reinterpret_cast<std::uint64_t>(signal->faultAddress);
    }
    stream.context = dump.contextAt;
    return {sizeof(stream), file.appendValue(stream)};
}

struct StreamWriter {
    std::uint32_t type;
    Location (*write)(DumpFile& file, DumpInput& dump);
};

// In the directory's order: addOtherThreads finds the thread list and the
// memory list at their entries.
constexpr StreamWriter kStreams[kStreamCount] = {
    {kSystemInfoStream, writeSystemInfoStream}, {kThreadListStream, writeThreadListStream},
    {kModuleListStream, writeModuleListStream}, {kMemoryListStream, writeMemoryListStream},
    {kExceptionStream, writeExceptionStream},
};
constexpr std::size_t kThreadEntry = 1;
constexpr std::size_t kMemoryEntry = 3;

}  // namespace

void zMiniDump::writeMiniDump(EXCEPTION_POINTERS* exception, const char* path, const wchar_t* roi,
                              DWORD threadId, bool everyThread) {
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

    DumpInput dump{};
    dump.exception = exception;
    dump.threadId = threadId;
    dump.context = exception != nullptr ? exception->ContextRecord : nullptr;
    copyFaultingThread(file, dump, roi != nullptr);

    std::uint32_t streams = 0;
    for (const StreamWriter& stream : kStreams) {
        const Location at = stream.write(file, dump);
        if (at.size != 0) {
            directory[streams++] = {stream.type, at};
        }
    }
    header.streamCount = streams;
    file.writeAt(0, &header, sizeof(header));
    file.writeAt(directoryAt, directory, sizeof(directory));
    if (everyThread && !file.failed()) {
        addOtherThreads({&file, directoryAt, directory, kStreamCount, kThreadEntry, kMemoryEntry, dump.thread,
                         dump.memory, dump.ranges.count()},
                        kOtherThreadsLimitMs);
    }
    if (file.failed()) {
        SetLastError(file.error() == ENOSPC ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
        PX_LOG_SYSCALL_FAILED("create dump");
    }
    close(descriptor);
}

}  // namespace ns17::win32
