#include "progress.h"

#include <cstdio>

#include "terminal.h"

namespace tool {

namespace {

constexpr int BAR_WIDTH = 30;

}  // namespace

Progress::Progress(std::string label, std::size_t total)
    : m_label(std::move(label)), m_total(total), m_terminal(errorsOnTerminal()) {}

Progress::~Progress() { finish(); }

void Progress::finish() {
    if (m_terminal && m_drawn) std::fputs("\r\033[K", stderr);  // the bar leaves no trace
    m_drawn = false;
}

void Progress::show(std::size_t done) {
    if (m_total == 0 || !m_terminal) return;
    if (done > m_total) done = m_total;
    const int filled = int(done * BAR_WIDTH / m_total);
    std::fprintf(stderr, "\r%s [%.*s%*s] %zu/%zu", m_label.c_str(), filled, "##############################",
                 BAR_WIDTH - filled, "", done, m_total);
    std::fflush(stderr);
    m_drawn = true;
}

}  // namespace tool
