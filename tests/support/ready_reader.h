// A payload reader made ready as its screen decoder makes it: constructed over
// the stream, then initialised.
#pragma once

#include <gtest/gtest.h>

#include "pixora/icomp_stream.h"

namespace pxtest {

class ReadyReader : public icomp_stream {
public:
    explicit ReadyReader(IPayloadStream* stream) : icomp_stream(stream) { EXPECT_TRUE(init()); }
};

}  // namespace pxtest
