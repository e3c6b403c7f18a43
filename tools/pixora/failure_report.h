// Reports of messages the library failed on, for a support engineer: the
// frame, the record and its byte offset in the file, the code raised by its
// name, how far into its payload the library read, and where the library's
// dump of the failure went.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "sender/session_player.h"
#include "session_input.h"

namespace tool {

class FailureReporter {
public:
    FailureReporter(std::string command, std::string file, const SessionInput& input);

    // Writes the report of a failure of record index, in frame (from 1), to
    // standard error as "pixora COMMAND: FILE: frame ...".
    void report(std::size_t frame, std::size_t index, const sender::SessionPlayError& error);
    std::size_t count() const { return m_count; }

private:
    // The dump the library wrote since the last look, if any.
    std::optional<std::filesystem::path> newDump();

    std::string m_command;
    std::string m_file;
    const SessionInput& m_input;
    std::size_t m_count = 0;
    std::optional<std::filesystem::file_time_type> m_lastDump;
};

}  // namespace tool
