/*
 * Reads the view options into a ViewSettings, giving absent ones a default and leaving number
 * ranges to CommandLine.
 */
#include "view_options.h"

#include <string>

namespace tool {

namespace {

constexpr int MAX_SIDE = 16384;

}  // namespace

sender::ViewSettings viewFrom(const CommandLine& line) {
    sender::ViewSettings view;
    view.rotation = line.number("rotate", 0, 0, 3);
    const std::string rotateBy = line.text("rotate-by").value_or("init");
    if (rotateBy != "init" && rotateBy != "message") {
        throw UsageError("--rotate-by takes init or message, not \"" + rotateBy + "\"");
    }
    // Naming the default, init, without --rotate is refused as well, while an explicit --rotate 0
    // is enough.
    if (line.has("rotate-by") && !line.has("rotate")) throw UsageError("--rotate-by needs --rotate R to turn by");
    view.rotateBy = rotateBy == "init" ? sender::RotateBy::InitialRotation : sender::RotateBy::RotateMessage;
    const auto [numerator, denominator] = line.pair("stretch", '/', {1, 1}, 1, 64);
    view.stretchNumerator = numerator;
    view.stretchDenominator = denominator;
    const auto [x, y] = line.pair("origin", ',', {0, 0}, 0, MAX_SIDE);
    view.origin = {x, y};
    // The default {0, 0} lies outside the accepted 1 to MAX_SIDE, so it can only mean that no size
    // was given.
    const auto [width, height] = line.pair("window", 'x', {0, 0}, 1, MAX_SIDE);
    view.window = {width, height};
    return view;
}

}  // namespace tool
