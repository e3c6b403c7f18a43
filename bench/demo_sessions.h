// The demo desktop's sessions the benches replay, made once per encoding and
// size and kept for the program's life.
#pragma once

#include <map>
#include <tuple>

#include "sender/demo_session.h"

namespace pxbench {

inline const sender::DemoSession& demoSession(const sender::DemoSettings& settings) {
    static std::map<std::tuple<char, int, int, int>, sender::DemoSession> made;
    const std::tuple key{settings.encoding, settings.width, settings.height, settings.frames};
    auto found = made.find(key);
    if (found == made.end()) found = made.emplace(key, sender::buildDemoSession(settings)).first;
    return found->second;
}

}  // namespace pxbench
