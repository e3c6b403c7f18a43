// POSIX-only: a body run in a child process with a time limit, for crash
// cases that must end by themselves: its standard error, how it ended and
// whether it ended in time (a child still running then is killed).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace pxtest {

struct ChildOutcome {
    bool endedInTime = false;
    int status = 0;
    int pid = 0;
    std::string output;  // standard error
};

// The debugger output of the library in the child, written to standard
// error without the stdio lock or buffer that a crash case may hold.
inline void rawDebugOutputToStderr(const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    while (length > 0) {
        const ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0) return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Whether text holds each of parts, each after the one before; a regular
// expression over a sanitizer's long output would run out of stack.
inline bool holdsInOrder(const std::string& text, std::initializer_list<std::string> parts) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos) return false;
        at += part.size();
    }
    return true;
}

template <class Body>
ChildOutcome runInChild(Body body, std::chrono::seconds limit) {
    ChildOutcome outcome;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return outcome;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[1]);
        body();
        _exit(0);
    }
    close(pipeEnds[1]);
    outcome.pid = child;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool open = true;
    while (open) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready{pipeEnds[0], POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(pipeEnds[0], buffer, sizeof(buffer));
        if (got > 0) {
            outcome.output.append(buffer, static_cast<std::size_t>(got));
        } else {
            open = false;
        }
    }
    close(pipeEnds[0]);
    // Standard error closes when the child ends; allow a moment for the wait.
    for (int i = 0; i < 100 && !outcome.endedInTime; ++i) {
        outcome.endedInTime = waitpid(child, &outcome.status, WNOHANG) == child;
        if (!outcome.endedInTime) usleep(10000);
    }
    if (!outcome.endedInTime) {
        kill(child, SIGKILL);
        waitpid(child, &outcome.status, 0);
    }
    return outcome;
}

}  // namespace pxtest
