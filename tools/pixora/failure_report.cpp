#include "failure_report.h"

#include <cstdio>
#include <system_error>
#include <vector>

#include "sender/failure_code.h"

namespace tool {

namespace {

namespace fs = std::filesystem;

// The update guard writes its dump into the current directory.
const char* const DECODE_DUMP = "decode-encmsg.dmp";

std::optional<fs::file_time_type> dumpTime() {
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(DECODE_DUMP, error);
    if (error) return std::nullopt;
    return time;
}

}  // namespace

FailureReporter::FailureReporter(std::string command, std::string file, const SessionInput& input)
    : m_command(std::move(command)), m_file(std::move(file)), m_input(input), m_lastDump(dumpTime()) {}

std::optional<fs::path> FailureReporter::newDump() {
    const std::optional<fs::file_time_type> time = dumpTime();
    if (!time || time == m_lastDump) return std::nullopt;
    m_lastDump = time;
    std::error_code error;
    const fs::path path = fs::absolute(DECODE_DUMP, error);
    return error ? fs::path(DECODE_DUMP) : path;
}

void FailureReporter::report(std::size_t frame, std::size_t index, const sender::SessionPlayError& error) {
    ++m_count;
    std::fprintf(stderr, "pixora %s: %s: frame %zu, %s", m_command.c_str(), m_file.c_str(), frame, error.what());
    if (error.code() != 0) {
        std::fprintf(stderr, "\n  0x%08X is %s", unsigned(error.code()), sender::failureCodeName(error.code()).c_str());
    }
    const std::vector<std::size_t>& offsets = m_input.layout.recordOffsets;
    if (index < offsets.size()) {
        const sender::SessionRecord& record = m_input.session.records[index];
        const std::size_t payloadStart = offsets[index] + m_input.layout.recordHeaderBytes + record.message.size();
        std::fprintf(stderr, "\n  the record starts at byte %zu of the file; the library read %zu of its %zu payload "
                     "bytes, up to byte %zu",
                     offsets[index], error.payloadTaken(), record.payloadSize, payloadStart + error.payloadTaken());
    }
    std::fprintf(stderr, "\n");
    if (const std::optional<fs::path> dump = newDump()) {
        std::fprintf(stderr, "  the library's dump of the failure: %s\n", dump->string().c_str());
    }
}

}  // namespace tool
