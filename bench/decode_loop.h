// The benchmark loop of a rectangle decoder over one message: each run reads
// the payload from its first byte (from a fresh inflate state when the
// decoder has a reader) and flushes the dirty region after it, as the screen
// decoder does after an update message.
#pragma once

#include <benchmark/benchmark.h>

#include "pixora/Canvas.h"
#include "pixora/ZipDec.h"
#include "replay_stream.h"

namespace pxbench {

template <class Header>
void decodeRepeatedly(benchmark::State& state, Decoder& decoder, ReplayStream& stream, Canvas& canvas,
                      const Header& header, icomp_stream* reader = nullptr) {
    for (auto _ : state) {
        stream.rewind();
        if (reader != nullptr) reader->reset();
        decoder.Decode(&header);
        canvas.FlushDirtyRegion();
        benchmark::ClobberMemory();
    }
}

// A Zip decoder of `bits`-bit samples drawing on canvas from stream; check
// ready() before use.
struct ZipBenchDecoder {
    ZipBenchDecoder(ReplayStream& stream, Canvas& canvas, int bits) : reader(&stream) {
        decoder.SetRleFunc(bits, bits);
        // The reader is made in two steps, as its screen decoder makes it.
        created = reader.init() && decoder.CreateBuffer(bits) != 0;
        decoder.m_canvas = &canvas;
        decoder.m_reader = &reader;
        decoder.m_stream = &stream;
    }
    bool ready() const { return created; }

    icomp_stream reader;
    ZipDec decoder;
    bool created = false;
};

}  // namespace pxbench
