// One encoding's update messages on a screen decoder chosen by the input's
// first bytes, with a sync message now and then. Built once per encoding
// letter (FUZZ_ENCODING).
#include <cstddef>
#include <cstdint>

#include "screen_keeper.h"

namespace {

constexpr std::uint8_t kSyncKind = 15;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static pxfuzz::ScreenKeeper keeper(false);
    pxfuzz::FuzzInput in(data, size);
    if (in.remaining() < pxfuzz::kScreenBytes) return 0;
    keeper.playMessages(pxfuzz::readScreenChoice(in, FUZZ_ENCODING), in,
                        [](pxfuzz::Screen& screen, std::uint8_t kind, const pxfuzz::Record& record,
                           const pxfuzz::Body& body) {
                            if (kind % 16 == kSyncKind) {
                                const ControlMessage sync{{MSG_SYNC, 0, 0}};
                                screen.decoder->Decode(&sync);
                                return;
                            }
                            screen.stream.setBody(body);
                            const UpdateMessage update{{record.type, record.param, record.count}};
                            pxfuzz::tolerateRaised([&] { screen.decoder->Decode(&update); });
                        });
    return 0;
}
