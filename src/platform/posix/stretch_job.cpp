#include "stretch_job.h"

#include <algorithm>

namespace pxgdi {

RectSpan spanOf(const StretchJob& job, const RECT& r) {
    RECT p;
    job.turn.inverse().mapRect(r.left, r.top, r.right, r.bottom, p);
    RectSpan span{p.left - job.x, p.right - job.x, p.top - job.y, p.bottom - job.y, job.source.width(), 0};
    for (std::int64_t i = span.i0; i < span.i1; ++i) {
        const std::size_t c = job.across.count(i);
        if (c == 0) continue;
        span.kLow = std::min(span.kLow, job.across.of(i)[0].source);
        span.kHigh = std::max(span.kHigh, job.across.of(i)[c - 1].source + 1);
    }
    return span;
}

void writeRow(const StretchJob& job, const RectSpan& span, std::int64_t j, const std::uint32_t* raw) {
    const std::int64_t n = span.i1 - span.i0;
    const bool straight = job.turn.m11 == 1 && job.turn.m22 == 1;
    std::int64_t at = 0;
    while (at < n) {
        if (job.across.count(span.i0 + at) == 0) {
            ++at;
            continue;
        }
        std::int64_t runEnd = at + 1;
        if (straight) {
            while (runEnd < n && job.across.count(span.i0 + runEnd) != 0) ++runEnd;
        }
        std::int64_t dx, dy;
        job.turn.mapPixel(job.x + span.i0 + at, job.y + j, dx, dy);
        writeRaw(job.to, int(dx), int(dy), int(runEnd - at), raw + at);
        at = runEnd;
    }
}

}  // namespace pxgdi
