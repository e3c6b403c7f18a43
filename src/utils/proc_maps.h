// Per-OS header: the process's mappings from /proc/self/maps, read with plain
// system calls into fixed buffers, so that a signal handler may use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ns17 {

struct Mapping {
    std::uintptr_t start;
    std::uintptr_t end;
    std::uint64_t offset;
    bool readable;
    bool writable;
    bool executable;
    char path[512];  // empty for anonymous memory
};

class MappingReader {
public:
    MappingReader();
    ~MappingReader();
    MappingReader(const MappingReader&) = delete;
    MappingReader& operator=(const MappingReader&) = delete;

    // The next mapping in address order; false at the end.
    bool next(Mapping& mapping);

private:
    bool readLine(char* line, std::size_t size);

    int m_file;
    char m_buffer[4096];
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

// The mapping that holds address, or the first one above it (when above is set).
bool findMapping(std::uintptr_t address, bool above, Mapping& found);

}  // namespace ns17
