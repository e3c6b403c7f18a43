#include "sender/demo_damage.h"

#include <algorithm>

namespace sender {

namespace {

bool blockDiffers(const DemoCanvas& a, const DemoCanvas& b, int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y) {
        if (!a.sameRow(b, y, left, right)) return true;
    }
    return false;
}

}  // namespace

std::vector<RectHeader> changedAreas(const DemoCanvas& from, const DemoCanvas& to, int block) {
    std::vector<RectHeader> done;
    std::vector<RectHeader> open;  // runs of the block row above, still growing down
    for (int top = 0; top < from.height(); top += block) {
        const int bottom = std::min(top + block, from.height());
        std::vector<RectHeader> runs;
        for (int left = 0; left < from.width(); left += block) {
            const int right = std::min(left + block, from.width());
            if (!blockDiffers(from, to, left, top, right, bottom)) continue;
            if (!runs.empty() && runs.back().right == left) {
                runs.back().right = std::int16_t(right);
            } else {
                runs.push_back({std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom)});
            }
        }
        std::vector<RectHeader> next;
        for (RectHeader run : runs) {
            const auto above = std::find_if(open.begin(), open.end(), [&](const RectHeader& r) {
                return r.left == run.left && r.right == run.right;
            });
            if (above != open.end()) {
                run.top = above->top;
                open.erase(above);
            }
            next.push_back(run);
        }
        done.insert(done.end(), open.begin(), open.end());
        open = std::move(next);
    }
    done.insert(done.end(), open.begin(), open.end());
    return done;
}

}  // namespace sender
