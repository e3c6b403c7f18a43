// Per-OS file: /proc/self/maps through open and read only.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "proc_maps.h"

namespace ns17 {
namespace {

std::uint64_t hexValue(const char*& p) {
    std::uint64_t value = 0;
    for (;; ++p) {
        const char c = *p;
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return value;
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
}

void skipField(const char*& p) {
    while (*p != '\0' && *p != ' ') ++p;
    while (*p == ' ') ++p;
}

}  // namespace

MappingReader::MappingReader() : m_file(open("/proc/self/maps", O_RDONLY | O_CLOEXEC)) {}

MappingReader::~MappingReader() {
    if (m_file >= 0) close(m_file);
}

bool MappingReader::readLine(char* line, std::size_t size) {
    std::size_t length = 0;
    for (;;) {
        if (m_begin == m_end) {
            const ssize_t got = m_file >= 0 ? read(m_file, m_buffer, sizeof(m_buffer)) : -1;
            if (got <= 0) {
                line[length] = '\0';
                return length > 0;
            }
            m_begin = 0;
            m_end = static_cast<std::size_t>(got);
        }
        const char c = m_buffer[m_begin++];
        if (c == '\n') {
            line[length] = '\0';
            return true;
        }
        if (length + 1 < size) line[length++] = c;
    }
}

bool MappingReader::next(Mapping& mapping) {
    char line[1024];
    if (!readLine(line, sizeof(line))) {
        return false;
    }
    // start-end perms offset dev inode path
    const char* p = line;
    mapping.start = static_cast<std::uintptr_t>(hexValue(p));
    ++p;
    mapping.end = static_cast<std::uintptr_t>(hexValue(p));
    ++p;
    mapping.readable = p[0] == 'r';
    mapping.writable = p[1] == 'w';
    mapping.executable = p[2] == 'x';
    skipField(p);
    mapping.offset = hexValue(p);
    skipField(p);
    skipField(p);
    skipField(p);
    std::size_t length = std::strlen(p);
    if (length >= sizeof(mapping.path)) length = sizeof(mapping.path) - 1;
    std::memcpy(mapping.path, p, length);
    mapping.path[length] = '\0';
    return true;
}

bool findMapping(std::uintptr_t address, bool above, Mapping& found) {
    MappingReader reader;
    while (reader.next(found)) {
        if (address >= found.start && address < found.end) return true;
        if (above && found.start > address) return true;
    }
    return false;
}

}  // namespace ns17
