// pixora view: a session played through the library at its recorded pace in
// a window on the user's display, with the keys of a player: pause, single
// step, seek, faster and slower, rotate and stretch.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "failure_report.h"
#include "frame_pace.h"
#include "sender/session_player.h"
#include "session_input.h"
#include "view_options.h"
#include "view_window.h"

namespace tool {

namespace {

// Both are powers of two, so doubling or halving from 1 meets each limit exactly.
constexpr double LEAST_SPEED = 1.0 / 64, MOST_SPEED = 64;
// The longest wait for an event, so that a due frame is never late by more.
constexpr std::uint32_t MOST_WAIT_MS = 10;

// The stretch ratios the s key goes through.
const std::pair<int, int> STRETCHES[] = {{1, 1}, {1, 2}, {2, 1}};

// Plays the session through a SessionPlayer and shows the result in a ViewWindow, all from one
// event loop. m_shown ties the parts together: it counts the frames played, so it is also the
// index in m_ends and m_times of the frame to play next. Playing only goes forward; a step back or
// a changed view builds a new player and replays from the first record. The session must outlive
// the Viewer, which keeps a reference to it, and must have a frame, since shownMs takes the first
// one's time.
class Viewer {
public:
    Viewer(std::string file, const SessionInput& input, const sender::ViewSettings& view, double speed,
           std::optional<std::size_t> pauseAt)
        : m_file(std::move(file)), m_input(input), m_ends(sender::frameEnds(input.session)),
          m_times(sender::frameTimes(input.session)), m_view(view), m_pauseAt(pauseAt),
          m_pace(m_times.empty() ? 0 : m_times.front(), speed), m_failures("view", m_file, input) {
        // Comes before the window, which takes its size from the player. m_shown is still 0, so no
        // frame is played yet.
        rebuild();
        m_window.emplace(m_player->window().width, m_player->window().height, title());
        m_window->show(m_player->window());
    }

    // Runs until the window is closed or q is pressed.
    void run() {
        for (bool open = true; open;) {
            ViewEvent event;
            const bool due = !m_paused && m_shown < m_ends.size();
            // The seconds until the next frame, zero or less once it is late. With nothing due,
            // 1.0 stands in and is cut to MOST_WAIT_MS below.
            const double left = due ? m_pace.untilDue(m_times[m_shown]).count() : 1.0;
            if (due && left <= 0) {
                advance();
                // Looks at the time again at once, so a player that is behind shows the late
                // frames one by one instead of skipping them.
                continue;
            }
            // With 0.25 s left this waits 10 ms and looks again; with 0.0004 s left it waits 1 ms,
            // so the loop does not spin on a wait of 0.
            const auto wait = std::uint32_t(std::clamp(left * 1000, 1.0, double(MOST_WAIT_MS)));
            if (!m_window->waitEvent(event, wait)) continue;
            // Handles what is already queued before looking at the time again, and stops early
            // when an event ends the viewer.
            do {
                open = handle(event);
            } while (open && m_window->pollEvent(event));
        }
    }

private:
    // A new screen decoder for the view, the frames shown so far played into it.
    void rebuild() {
        m_player = std::make_unique<sender::SessionPlayer>(m_input.session, sender::linkedLibrary(), m_view);
        m_next = 0;
        // playFrame takes the frame to play from m_shown and counts it up, so the goal is put
        // aside and the count starts again from 0. A message that fails in a replayed frame is
        // reported through m_failures again.
        const std::size_t shown = m_shown;
        m_shown = 0;
        while (m_shown < shown) playFrame();
        m_player->settle();
    }

    // Plays the next frame; a failed message is reported, then a sync
    // message and the next frame, as a viewer goes on.
    void playFrame() {
        // The player's times are running totals, so a frame's share is a difference: decodeSeconds
        // of 1.250 before and 1.262 after makes m_decodeMs 12.
        const sender::PlayTimes before = m_player->times();
        m_frameBytes = 0;
        try {
            for (; m_next < m_ends[m_shown]; ++m_next) {
                m_frameBytes += m_input.session.records[m_next].payloadSize;
                m_player->play(m_next);
            }
        } catch (const sender::SessionPlayError& e) {
            // m_next still names the record that failed, because the loop steps it only after play
            // returns. Frames are reported counted from 1, hence the + 1.
            m_failures.report(m_shown + 1, m_next, e);
            m_player->sync();
            // Passes over the rest of the failed frame, so that the next one starts at its own
            // first record.
            m_next = m_ends[m_shown];
        }
        ++m_shown;
        m_player->settle();
        m_decodeMs = (m_player->times().decodeSeconds - before.decodeSeconds) * 1000;
        m_paintMs = (m_player->times().paintSeconds - before.paintSeconds) * 1000;
    }

    void present() {
        m_window->show(m_player->window());
        m_window->setTitle(title());
    }

    void advance() {
        playFrame();
        present();
        // The pause point is checked only here, so a seek goes past it freely, and resuming from
        // it plays on because m_shown is higher at the next check.
        if (m_shown == m_ends.size() || (m_pauseAt && m_shown == *m_pauseAt)) pause();
    }

    void pause() {
        m_paused = true;
        std::printf("paused at frame %zu of %zu\n", m_shown, m_ends.size());
        std::fflush(stdout);
    }

    // When the frame shown last was recorded; the first frame's before any.
    std::uint32_t shownMs() const { return m_shown == 0 ? m_times.front() : m_times[m_shown - 1]; }

    void resume() {
        // At the end no frame is left to wait for, so the viewer stays paused.
        if (m_shown == m_ends.size()) return;
        m_paused = false;
        // Counts the time from the frame on screen, so that the length of the pause does not make
        // the next frames late.
        m_pace.restart(shownMs(), m_pace.speed());
    }

    // Frame n (from 1; 0: before the first) shown, paused.
    void seek(std::size_t n) {
        // A number past the end means the last frame: 999 in a session of 40 shows frame 40.
        n = std::min(n, m_ends.size());
        if (n < m_shown) {
            // Set before rebuild, which replays as many frames as m_shown says. Going forward
            // needs no new player, only the frames between.
            m_shown = n;
            rebuild();
        }
        while (m_shown < n) playFrame();
        present();
        pause();
    }

    void changeSpeed(double factor) {
        // Restarts from the frame on screen, so the new speed applies from here on and not to the
        // time already played.
        m_pace.restart(shownMs(), std::clamp(m_pace.speed() * factor, LEAST_SPEED, MOST_SPEED));
        m_window->setTitle(title());
    }

    void changeView(const sender::ViewSettings& view) {
        m_view = view;
        rebuild();
        present();
        // The replay in rebuild takes time of its own, and without a restart of the pace the next
        // frames would count as late by that much.
        if (!m_paused) resume();
    }

    // Returns false when the viewer should end, which makes run return.
    bool handle(const ViewEvent& event) {
        if (event.kind == ViewEvent::Kind::Closed) return false;
        if (event.kind == ViewEvent::Kind::Exposed) m_window->show(m_player->window());
        if (event.kind != ViewEvent::Kind::Key) return true;
        switch (event.key) {
        case ViewKey::Digit:
            m_typed += char('0' + event.digit);
            m_window->setTitle(title());
            break;
        case ViewKey::Quit: return false;
        case ViewKey::Pause:
            if (m_paused) {
                resume();
            } else {
                pause();
            }
            break;
        case ViewKey::Next:
            if (m_shown < m_ends.size()) seek(m_shown + 1);
            break;
        case ViewKey::Previous:
            // Stops at frame 1, although seek itself would also take 0.
            if (m_shown > 1) seek(m_shown - 1);
            break;
        case ViewKey::First: seek(1); break;
        case ViewKey::Last: seek(m_ends.size()); break;
        case ViewKey::Go:
            // Only the first nine digits count, so 1234567890 is read as 123456789; a longer
            // number could be out of range for stoul, which would throw.
            if (!m_typed.empty()) seek(std::size_t(std::stoul(m_typed.substr(0, 9))));
            m_typed.clear();
            break;
        case ViewKey::Faster: changeSpeed(2); break;
        case ViewKey::Slower: changeSpeed(0.5); break;
        case ViewKey::Turn: {
            sender::ViewSettings view = m_view;
            view.rotation = (view.rotation + 1) % 4;
            changeView(view);
            break;
        }
        case ViewKey::Stretch: {
            sender::ViewSettings view = m_view;
            const auto* at = std::find(std::begin(STRETCHES), std::end(STRETCHES),
                                       std::make_pair(view.stretchNumerator, view.stretchDenominator));
            // The last ratio is followed by the first, and one given with --stretch that is not in
            // the list, such as 3/2, goes to 1/1 too.
            const auto next = at == std::end(STRETCHES) || at + 1 == std::end(STRETCHES) ? STRETCHES[0] : at[1];
            view.stretchNumerator = next.first;
            view.stretchDenominator = next.second;
            // A size asked for with --window does not outlast a change of ratio; {0, 0} is also
            // what viewFrom sets without that option.
            view.window = {0, 0};
            changeView(view);
            break;
        }
        }
        return true;
    }

    // The status line: frame, time, bytes, decode and paint time, speed.
    std::string title() const {
        char text[320];
        // Before any frame the title says 0, where shownMs would give the first frame's time.
        const std::uint32_t ms = m_shown == 0 ? 0 : shownMs();
        // snprintf cuts the text at 319 characters, so a long file name costs the end of the line.
        std::snprintf(text, sizeof text,
                      "pixora view %s: frame %zu/%zu, %.3f s, %zu bytes, decode %.2f ms, paint %.2f ms, x%g%s%s%s",
                      m_file.c_str(), m_shown, m_ends.size(), ms / 1000.0, m_frameBytes, m_decodeMs, m_paintMs,
                      m_pace.speed(), m_paused ? ", paused" : "", m_typed.empty() ? "" : ", go to ",
                      m_typed.c_str());
        return text;
    }

    // Members are initialized in the order declared here: m_pace reads m_times and m_failures is
    // given m_file, so both must stay below those two.
    std::string m_file;
    const SessionInput& m_input;
    std::vector<std::size_t> m_ends;
    std::vector<std::uint32_t> m_times;
    sender::ViewSettings m_view;
    std::optional<std::size_t> m_pauseAt;
    FramePace m_pace;
    FailureReporter m_failures;
    std::unique_ptr<sender::SessionPlayer> m_player;
    std::optional<ViewWindow> m_window;
    std::size_t m_next = 0;   // the next record to play
    std::size_t m_shown = 0;  // frames played
    bool m_paused = false;
    std::size_t m_frameBytes = 0;
    double m_decodeMs = 0, m_paintMs = 0;
    std::string m_typed;  // the frame number typed so far
};

}  // namespace

int runView(const Words& words) {
    std::vector<std::string> options{"speed", "pause-at"};
    options.insert(options.end(), std::begin(VIEW_OPTIONS), std::end(VIEW_OPTIONS));
    const CommandLine line(words, options);
    if (line.positional().size() != 1) throw UsageError("view takes one session file");
    // The options are checked before the session is read, so a wrong one is reported without
    // waiting for the file.
    const sender::ViewSettings view = viewFrom(line);
    const double speed = line.decimal("speed", 1, LEAST_SPEED, MOST_SPEED);
    std::optional<std::size_t> pauseAt;
    // A number past the last frame is accepted and simply not met; playback then pauses at the
    // end.
    if (line.has("pause-at")) pauseAt = std::size_t(line.number("pause-at", 1, 1, 1000000000));
    const std::string file = line.positional()[0];
    const SessionInput input = readSessionInput("view", file);
    if (sender::frameEnds(input.session).empty()) throw std::runtime_error(file + ": a session of no frames");
    Viewer viewer(file, input, view, speed, pauseAt);
    viewer.run();
    return 0;
}

}  // namespace tool
