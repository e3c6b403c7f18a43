// What a Windows minidump records of its exception, read from the file's own
// stream directory: the code, the address and the instruction pointer of the
// context written with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "file_text.h"
#include "win32.h"

#include <dbghelp.h>

namespace pxtest {

struct DumpedException {
    bool found = false;
    std::uint32_t code = 0;
    std::uint64_t address = 0;
    std::uint64_t contextEip = 0;
};

inline constexpr ULONG32 kMinidumpSignature = 0x504D444D;  // "MDMP"

inline DumpedException dumpedException(const std::filesystem::path& dump) {
    const std::string bytes = fileText(dump);
    auto read = [&](std::uint64_t offset, auto& value) {
        if (offset > bytes.size() || sizeof value > bytes.size() - offset) return false;
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return true;
    };
    DumpedException result;
    MINIDUMP_HEADER header{};
    if (!read(0, header) || header.Signature != kMinidumpSignature) {
        return result;
    }
    for (ULONG32 i = 0; i < header.NumberOfStreams; ++i) {
        MINIDUMP_DIRECTORY entry{};
        MINIDUMP_EXCEPTION_STREAM stream{};
        DWORD eip = 0;
        if (read(header.StreamDirectoryRva + std::uint64_t{i} * sizeof entry, entry) &&
            entry.StreamType == ExceptionStream && read(entry.Location.Rva, stream) &&
            stream.ThreadContext.DataSize >= offsetof(CONTEXT, Eip) + sizeof eip &&
            read(std::uint64_t{stream.ThreadContext.Rva} + offsetof(CONTEXT, Eip), eip)) {
            result = {true, stream.ExceptionRecord.ExceptionCode, stream.ExceptionRecord.ExceptionAddress, eip};
        }
    }
    return result;
}

}  // namespace pxtest
