#include "sender/demo_desktop.h"

#include <algorithm>
#include <stdexcept>

namespace sender {

namespace {

constexpr Colour rgb(unsigned r, unsigned g, unsigned b) { return r << 16 | g << 8 | b; }

std::uint32_t mix(std::uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}
std::uint32_t mix(std::uint32_t a, std::uint32_t b) { return mix(a * 0x9E3779B9u ^ mix(b + 1)); }

struct Box {
    int left, top, right, bottom;  // right and bottom exclusive

    Box intersect(const Box& o) const {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                std::min(bottom, o.bottom)};
    }
    bool overlaps(const Box& o) const {
        const Box i = intersect(o);
        return i.left < i.right && i.top < i.bottom;
    }
    Box offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
};

RectHeader rectOf(const Box& b) {
    return {std::int16_t(b.left), std::int16_t(b.top), std::int16_t(b.right), std::int16_t(b.bottom)};
}

// Column 0 of every row of a 5 x 7 glyph: bit 5 x row.
constexpr std::uint64_t GLYPH_STEM = 0x42108421ull;

// Draws into a picture, never outside its clip box.
class Painter {
public:
    static constexpr int CELL_WIDTH = 6;

    Painter(Picture& picture, const Box& clip)
        : m_picture(picture), m_clip(clip.intersect({0, 0, picture.width, picture.height})) {}

    Painter within(const Box& box) const { return Painter(m_picture, m_clip.intersect(box)); }

    void fill(const Box& box, Colour colour) const {
        const Box b = box.intersect(m_clip);
        if (b.left >= b.right) return;
        for (int y = b.top; y < b.bottom; ++y) {
            Colour* row = &m_picture.pixels[std::size_t(y) * std::size_t(m_picture.width)];
            std::fill(row + b.left, row + b.right, colour);
        }
    }

    void frame(const Box& box, Colour border, Colour face) const {
        fill(box, border);
        fill({box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, face);
    }

    // A glyph-like 5 x 7 pattern in a 6 x 10 cell; code picks the pattern.
    void glyph(int x, int y, std::uint32_t code, Colour colour) const {
        // About a third of the 35 cells set, and a stem: text-like at a glance.
        const auto third = [code](std::uint32_t salt) {
            return std::uint64_t(mix(code, salt) & (mix(code, salt + 1) | mix(code, salt + 2)));
        };
        const std::uint64_t bits = third(0x61) | third(0x71) << 32 | GLYPH_STEM;
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                if (bits >> (row * 5 + col) & 1) fill({x + col, y + row + 1, x + col + 1, y + row + 2}, colour);
            }
        }
    }

    // A word of chars glyphs of seeded codes; returns the x after it.
    int word(int x, int y, std::uint32_t seed, int chars, Colour colour) const {
        for (int i = 0; i < chars; ++i, x += CELL_WIDTH) glyph(x, y, mix(seed, std::uint32_t(i)) % 96, colour);
        return x;
    }

    // Decimal digits of value, right-aligned to end at x.
    void number(int x, int y, std::uint32_t value, int digits, Colour colour) const {
        for (int i = 1; i <= digits; ++i, value /= 10) {
            glyph(x - i * CELL_WIDTH, y, 200 + value % 10, colour);
        }
    }

private:
    Picture& m_picture;
    Box m_clip;
};

// Back and forth between lo and hi at speed pixels a frame.
int bounce(int start, int speed, int lo, int hi, int frame) {
    if (hi <= lo) return lo;
    const int span = hi - lo;
    int p = (std::clamp(start, lo, hi) - lo + speed * frame) % (2 * span);
    if (p > span) p = 2 * span - p;
    return lo + p;
}

constexpr int ICON_X = 16;
constexpr int ICON_PITCH = 84;
constexpr int TASKBAR_HEIGHT = 24;
constexpr int TITLE_HEIGHT = 19;
constexpr int LINE_HEIGHT = 12;
constexpr int SCROLL_STEP = 4;
constexpr int GUTTER_WIDTH = 30;
constexpr int DIALOG_WIDTH = 3 * DemoDesktop::TILE_SIDE;
constexpr int DIALOG_CONSTANT_ROWS = 2 * DemoDesktop::TILE_SIDE;  // above the progress bar
constexpr int DIALOG_HEIGHT = DIALOG_CONSTANT_ROWS + 12;
constexpr int ANIMATION_PHASES = 4;
constexpr std::uint32_t DIALOG_KEY = 100;

void drawBackground(const Painter& p, int width, int height) {
    for (int band = 0; band < height; band += 4) {
        const unsigned t = unsigned(band) * 64 / unsigned(height);
        p.fill({0, band, width, band + 4}, rgb(24 + t / 2, 84 + t, 128 + t));
    }
}

void drawIcon(const Painter& p, int x, int y, int index, int phase) {
    const Box tile{x, y, x + DemoDesktop::TILE_SIDE, y + DemoDesktop::TILE_SIDE};
    if (index == 0) {
        // A spinner: eight spokes, two of them lit by the phase.
        p.frame({x + 4, y + 4, x + 60, y + 60}, rgb(20, 24, 32), rgb(48, 56, 72));
        static constexpr int DX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
        static constexpr int DY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
        for (int spoke = 0; spoke < 8; ++spoke) {
            const bool lit = spoke / 2 == phase;
            for (int r = 8; r < 22; r += 2) {
                const int cx = x + 32 + DX[spoke] * r, cy = y + 32 + DY[spoke] * r;
                p.fill({cx - 2, cy - 2, cx + 2, cy + 2}, lit ? rgb(250, 210, 60) : rgb(90, 100, 120));
            }
        }
    } else {
        static constexpr Colour FACES[] = {rgb(200, 70, 60), rgb(70, 160, 90), rgb(90, 110, 200),
                                           rgb(180, 140, 40)};
        p.frame({x + 6, y + 6, x + 58, y + 58}, rgb(30, 30, 30), FACES[index % 4]);
        const Painter page = p.within({x + 16, y + 12, x + 48, y + 52});
        page.fill(tile, rgb(248, 248, 248));
        for (int line = 0; line < 4; ++line) page.word(x + 18, y + 14 + 9 * line, mix(index, line), 5, rgb(40, 40, 40));
    }
    p.word(x + 8, y + DemoDesktop::TILE_SIDE + 2, mix(index, 99), 8, rgb(255, 255, 255));
}

void drawEditor(const Painter& p, const Box& window, int scroll) {
    p.frame(window, rgb(122, 122, 122), rgb(255, 255, 255));
    p.fill({window.left + 1, window.top + 1, window.right - 1, window.top + TITLE_HEIGHT}, rgb(45, 90, 160));
    p.word(window.left + 8, window.top + 4, 7, 14, rgb(255, 255, 255));
    for (int b = 1; b <= 3; ++b) {
        const int right = window.right - 4 - (b - 1) * 18;
        p.frame({right - 14, window.top + 4, right, window.top + 16}, rgb(20, 40, 80), rgb(200, 210, 230));
    }

    const Box content{window.left + 1, window.top + TITLE_HEIGHT + 1, window.right - 1, window.bottom - 1};
    const Painter text = p.within(content);
    const int first = scroll / LINE_HEIGHT;
    const int last = (scroll + content.bottom - content.top) / LINE_HEIGHT;
    for (int line = first; line <= last; ++line) {
        const int top = content.top + line * LINE_HEIGHT - scroll;
        text.fill({content.left, top, content.left + GUTTER_WIDTH, top + LINE_HEIGHT}, rgb(238, 238, 238));
        text.number(content.left + GUTTER_WIDTH - 3, top + 1, std::uint32_t(line + 1), 4, rgb(130, 130, 130));

        const std::uint32_t h = mix(std::uint32_t(line), 3);
        if (h % 6 == 0) continue;
        const bool comment = (h >> 9) % 5 == 0;
        const bool keyword = (h >> 12) % 3 == 0;
        int x = content.left + GUTTER_WIDTH + 4 + Painter::CELL_WIDTH * int((h >> 3) % 4) * 2;
        const int words = 1 + int((h >> 5) % 7);
        for (int w = 0; w < words && x < content.right; ++w) {
            const Colour colour = comment ? rgb(0, 128, 0)
                                  : (keyword && w == 0) ? rgb(0, 0, 192)
                                                        : rgb(30, 30, 30);
            const int chars = 2 + int(mix(std::uint32_t(line), 10 + w) % 8);
            x = text.word(x, top + 1, mix(std::uint32_t(line) * 64 + w, 5), chars, colour) + Painter::CELL_WIDTH;
        }
    }
}

void drawDialog(const Painter& p, int x, int y, int frame) {
    p.frame({x, y, x + DIALOG_WIDTH, y + DIALOG_HEIGHT}, rgb(90, 90, 90), rgb(228, 228, 228));
    p.fill({x + 1, y + 1, x + DIALOG_WIDTH - 1, y + TITLE_HEIGHT}, rgb(30, 110, 60));
    p.word(x + 8, y + 4, 21, 12, rgb(255, 255, 255));
    p.frame({x + 172, y + 4, x + 186, y + 16}, rgb(90, 20, 20), rgb(192, 64, 64));
    p.fill({x + 12, y + 26, x + 28, y + 30}, rgb(208, 152, 32));
    p.fill({x + 12, y + 30, x + 52, y + 62}, rgb(232, 184, 48));
    for (int line = 0; line < 3; ++line) p.word(x + 62, y + 32 + 14 * line, 40 + line, 14 + 3 * line % 7, rgb(48, 48, 48));
    p.frame({x + 118, y + 96, x + 180, y + 118}, rgb(112, 112, 112), rgb(244, 244, 244));
    p.word(x + 131, y + 102, 31, 6, rgb(20, 20, 20));

    const int bar = (frame * 7) % 175;
    const int top = y + DIALOG_CONSTANT_ROWS;
    p.frame({x + 8, top, x + 184, top + 10}, rgb(128, 128, 128), rgb(255, 255, 255));
    p.fill({x + 9, top + 1, x + 9 + bar, top + 9}, rgb(48, 112, 224));
}

void drawTaskbar(const Painter& p, int width, int height, int frame) {
    const int top = height - TASKBAR_HEIGHT;
    p.fill({0, top, width, height}, rgb(28, 36, 48));
    p.fill({0, top, width, top + 1}, rgb(58, 70, 88));
    p.frame({4, top + 4, 68, top + 20}, rgb(20, 80, 30), rgb(46, 125, 50));
    p.word(12, top + 7, 51, 8, rgb(255, 255, 255));
    for (int b = 0; b < 2 && 80 + 110 * b + 100 < width - 80; ++b) {
        p.frame({80 + 110 * b, top + 4, 180 + 110 * b, top + 20}, rgb(20, 26, 36), rgb(42, 52, 68));
        p.word(88 + 110 * b, top + 7, 60 + b, 12, rgb(210, 210, 210));
    }
    const std::uint32_t seconds = 9 * 3600 + 41 * 60 + std::uint32_t(frame);
    p.number(width - 10, top + 7, seconds % 60 + seconds / 60 % 60 * 100 + seconds / 3600 * 10000, 6,
             rgb(255, 255, 255));
}

}  // namespace

DemoDesktop::DemoDesktop(int width, int height) : m_width(width), m_height(height) {
    if (width < MIN_WIDTH || width > MAX_WIDTH || height < MIN_HEIGHT || height > MAX_HEIGHT) {
        throw std::invalid_argument("desktop size outside 320x200 to 4096x4096");
    }
}

DesktopFrame DemoDesktop::frame(int index) const {
    DesktopFrame out;
    out.picture = {m_width, m_height, std::vector<Colour>(std::size_t(m_width) * std::size_t(m_height))};
    const Painter p(out.picture, {0, 0, m_width, m_height});

    const int deskBottom = m_height - TASKBAR_HEIGHT;
    const Box editor{std::max(m_width / 5, 100), 30, std::max(m_width / 5, 100) + m_width * 11 / 20,
                     30 + m_height * 5 / 8};
    const int dialogX = bounce(m_width * 3 / 8, 6, 8, m_width - DIALOG_WIDTH - 8, index);
    const int dialogY = bounce(m_height * 3 / 10, 5, 8, deskBottom - DIALOG_HEIGHT - 8, index);
    const Box dialog{dialogX, dialogY, dialogX + DIALOG_WIDTH, dialogY + DIALOG_HEIGHT};

    drawBackground(p, m_width, m_height);
    const int phase = index % ANIMATION_PHASES;
    for (int i = 0; ICON_X + i * ICON_PITCH + TILE_SIDE + 12 <= deskBottom; ++i) {
        const int y = ICON_X + i * ICON_PITCH;
        drawIcon(p, ICON_X, y, i, phase);
        const Box tile{ICON_X, y, ICON_X + TILE_SIDE, y + TILE_SIDE};
        if (i == 0 && !tile.overlaps(dialog)) out.tiles.push_back({std::uint32_t(phase), rectOf(tile)});
    }
    drawEditor(p, editor, SCROLL_STEP * index);
    drawTaskbar(p, m_width, m_height, index);
    drawDialog(p, dialogX, dialogY, index);

    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            const Box tile = Box{0, 0, TILE_SIDE, TILE_SIDE}.offset(dialogX + col * TILE_SIDE,
                                                                  dialogY + row * TILE_SIDE);
            out.tiles.push_back({DIALOG_KEY + std::uint32_t(row * 3 + col), rectOf(tile)});
        }
    }
    if (index > 0) {
        const Box content{editor.left + 1, editor.top + TITLE_HEIGHT + 1, editor.right - 1, editor.bottom - 1};
        out.scroll = Scroll{rectOf(content), SCROLL_STEP};
    }
    return out;
}

}  // namespace sender
