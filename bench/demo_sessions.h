// The demo desktop's sessions the benches replay, made once per encoding and
// size and kept for the program's life.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>

#include "sender/demo_session.h"

namespace pxbench {

// The demo of an encoding on the 16:9 screen of `rows` rows at the encoding's
// demo depth, but 'X' above 1920x1080: it sends each frame whole in one
// message of at most 8,388,607 bytes, so at 3840x2160 only an 8-bit canvas fits.
inline sender::DemoSettings demoSettingsAt(char encoding, std::int64_t rows, int frames) {
    sender::DemoSettings settings{encoding, int(rows * 16 / 9), int(rows), frames};
    if (encoding == 'X' && rows > 1080) settings.bitDepth = 8;
    return settings;
}

inline const sender::DemoSession& demoSession(const sender::DemoSettings& settings) {
    static std::map<std::tuple<char, int, int, int, int>, sender::DemoSession> made;
    const std::tuple key{settings.encoding, settings.width, settings.height, settings.frames, settings.bitDepth};
    auto found = made.find(key);
    if (found == made.end()) found = made.emplace(key, sender::buildDemoSession(settings)).first;
    return found->second;
}

}  // namespace pxbench
