#include "demo_request.h"

#include "sender/demo_desktop.h"
#include "sender/plain_frame_message.h"

namespace tool {

DemoRequest demoRequestFrom(const CommandLine& line, const std::string& defaultEncodings) {
    using sender::DemoDesktop;
    DemoRequest request{defaultEncodings, 0, 0, 0};
    if (const auto encoding = line.text("encoding")) {
        if (encoding->size() != 1 || sender::demoBitDepth((*encoding)[0]) == 0) {
            throw UsageError("--encoding takes one of X, R, Z and T, not \"" + *encoding + "\"");
        }
        request.encodings = *encoding;
    }
    request.width = line.number("width", 640, DemoDesktop::MIN_WIDTH, DemoDesktop::MAX_WIDTH);
    request.height = line.number("height", 360, DemoDesktop::MIN_HEIGHT, DemoDesktop::MAX_HEIGHT);
    request.frames = line.number("frames", 30, 1, 10000);
    return request;
}

void refuseOversizedPlainFrames(const DemoRequest& request, int bitDepth) {
    if (request.encodings.find('X') == std::string::npos) return;
    const std::string fault = sender::plainFrameSizeFault(request.width, request.height, bitDepth);
    if (!fault.empty()) throw UsageError(fault);
}

}  // namespace tool
