// Progress of a long run on standard error: a bar redrawn in place while
// standard error is a terminal, and nothing otherwise, so that what the tool
// prints is not interleaved with it in a file or a pipe.
#pragma once

#include <cstddef>
#include <string>

namespace tool {

class Progress {
public:
    Progress(std::string label, std::size_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // done of total steps are finished.
    void show(std::size_t done);
    // Takes the bar off the terminal's line before other output goes there.
    void finish();

private:
    std::string m_label;
    std::size_t m_total;
    bool m_terminal;
    bool m_drawn = false;
};

}  // namespace tool
