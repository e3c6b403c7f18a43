// One encoding's update messages on a screen decoder chosen by the input's
// first bytes, with a sync message now and then. Built once per encoding
// letter (FUZZ_ENCODING).
#include <cstddef>
#include <cstdint>

#include "fuzz_setup.h"
#include "screen_keeper.h"

namespace {

constexpr std::uint8_t kSyncKind = 15;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pxfuzz::quietLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static pxfuzz::ScreenKeeper keeper(false);
    pxfuzz::FuzzInput in(data, size);
    if (in.remaining() < pxfuzz::kScreenBytes) return 0;
    pxfuzz::Screen* screen = keeper.acquire(pxfuzz::readScreenChoice(in, FUZZ_ENCODING));
    if (screen == nullptr) return 0;
    IDecoder& decoder = *screen->decoder;
    while (!in.empty()) {
        const std::uint8_t kind = in.u8();
        const pxfuzz::Record record = pxfuzz::readRecord(in);
        const pxfuzz::Body body = pxfuzz::readBody(in);
        if (kind % 16 == kSyncKind) {
            const ControlMessage sync{{MSG_SYNC, 0, 0}};
            decoder.Decode(&sync);
            continue;
        }
        screen->stream.setBody(body);
        const UpdateMessage update{{record.type, record.param, record.count}};
        pxfuzz::tolerateRaised([&] { decoder.Decode(&update); });
    }
    screen->stream.clear();
    return 0;
}
