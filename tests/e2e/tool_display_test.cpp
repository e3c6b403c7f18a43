// The tool on an X server of its own (Xvfb): pixora view's window, read back
// from the server, shows what replay --png writes for the same frames, and
// its keys step, turn and quit; record --from-x11 records the server's
// screen as it is.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "file_text.h"
#include "temp_current_directory.h"
#include "tool_command.h"
#include "view_frames.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string TOOL = pxtest::toolProgram();

// A program started with its standard output on a pipe.
class Child {
public:
    explicit Child(const std::vector<std::string>& arguments) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        m_out = fdopen(pipeEnds[0], "r");
    }
    ~Child() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out != nullptr) std::fclose(m_out);
    }

    pid_t pid() const { return m_pid; }
    // The next line it prints, without its newline; empty at its end.
    std::string line() {
        char text[512];
        if (m_out == nullptr || std::fgets(text, sizeof text, m_out) == nullptr) return "";
        std::string read = text;
        if (!read.empty() && read.back() == '\n') read.pop_back();
        return read;
    }
    // Its exit status, once it has ended; -1 when it was killed.
    int wait() {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    std::FILE* m_out = nullptr;
};

using pxtest::Picture;
using pxtest::readPng;

class ToolOnDisplay : public ::testing::Test {
protected:
    // An X server for the suite, on the display number it chose itself.
    static void SetUpTestSuite() {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const std::string fd = std::to_string(ends[1]);
        const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                              "tcp", nullptr};
        ASSERT_EQ(posix_spawn(&s_server, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        close(ends[1]);
        // The display number, then a newline, once the server is ready.
        std::string number;
        char c = 0;
        while (::read(ends[0], &c, 1) == 1 && c != '\n') number += c;
        close(ends[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
        s_display = ":" + number;
        setenv("DISPLAY", s_display.c_str(), 1);
    }
    static void TearDownTestSuite() {
        if (s_server > 0) {
            kill(s_server, SIGTERM);
            waitpid(s_server, nullptr, 0);
        }
    }

    void SetUp() override {
        m_x = XOpenDisplay(s_display.c_str());
        ASSERT_NE(m_x, nullptr) << s_display;
    }
    void TearDown() override {
        if (m_x != nullptr) XCloseDisplay(m_x);
    }

    int run(const std::string& arguments) { return pxtest::runTool(arguments); }

    // The top-level window whose name starts with prefix; 0 when none.
    Window findWindow(Window under, const std::string& prefix) {
        char* name = nullptr;
        if (XFetchName(m_x, under, &name) != 0 && name != nullptr) {
            const bool found = std::string(name).rfind(prefix, 0) == 0;
            XFree(name);
            if (found) return under;
        }
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(m_x, under, &root, &parent, &children, &count) == 0) return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && found == 0; ++i) found = findWindow(children[i], prefix);
        if (children != nullptr) XFree(children);
        return found;
    }

    // The window's pixels as the server holds them, once its title starts
    // with title and it shows what is expected (a few tries: drawing is
    // asynchronous); the last read otherwise.
    Picture shown(const std::string& title, const Picture& expected) {
        Picture picture;
        for (int attempt = 0; attempt < 50; ++attempt) {
            const Window window = findWindow(DefaultRootWindow(m_x), title);
            XWindowAttributes attributes{};
            if (window != 0 && XGetWindowAttributes(m_x, window, &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                picture = readWindow(window, attributes.width, attributes.height);
                if (picture == expected) return picture;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        return picture;
    }

    Picture readWindow(Window window, int width, int height) {
        Picture picture{width, height, {}};
        XImage* image = XGetImage(m_x, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (image == nullptr) return {};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) picture.pixels.push_back(std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
        }
        XDestroyImage(image);
        return picture;
    }

    void press(const std::string& title, KeySym key) {
        const Window window = findWindow(DefaultRootWindow(m_x), title);
        ASSERT_NE(window, 0u) << title;
        for (const int type : {KeyPress, KeyRelease}) {
            XKeyEvent event{};
            event.type = type;
            event.display = m_x;
            event.window = window;
            event.root = DefaultRootWindow(m_x);
            event.keycode = XKeysymToKeycode(m_x, key);
            event.same_screen = True;
            XSendEvent(m_x, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                       reinterpret_cast<XEvent*>(&event));
        }
        XFlush(m_x);
    }

    static inline pid_t s_server = -1;
    static inline std::string s_display;
    Display* m_x = nullptr;
    const pxtest::TempCurrentDirectory m_directory;
};

// After N frames the window on the display equals replay --png of the same
// frames; a key steps one frame on, another turns the view, q quits.
TEST_F(ToolOnDisplay, WindowShowsWhatReplayWrites) {
    const auto [five, six, turned] = pxtest::recordViewFrames();
    ASSERT_EQ(five.width, 320);
    ASSERT_EQ(turned.width, 200);
    ASSERT_NE(five, six);

    // SDL 2.26 leaves allocations behind in the libraries it loads at run
    // time (D-Bus), which LeakSanitizer cannot even name once they are
    // unloaded: the sanitizer builds check view for everything but leaks.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string before = sanitizer != nullptr ? sanitizer : "";
    setenv("ASAN_OPTIONS", (before + ":detect_leaks=0").c_str(), 1);
    const Clock::time_point start = Clock::now();
    Child view({TOOL, "view", "s.pxsn", "--pause-at", "5"});
    setenv("ASAN_OPTIONS", before.c_str(), 1);
    ASSERT_GT(view.pid(), 0);
    EXPECT_EQ(view.line(), "paused at frame 5 of 8");
    // Frames 40 ms apart: the fifth comes 160 ms after the first.
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 0.16);
    EXPECT_TRUE(shown("pixora view s.pxsn: frame 5/8", five) == five);

    press("pixora view s.pxsn: frame 5/8", XK_Right);
    EXPECT_EQ(view.line(), "paused at frame 6 of 8");
    EXPECT_TRUE(shown("pixora view s.pxsn: frame 6/8", six) == six);

    press("pixora view s.pxsn: frame 6/8", XK_r);
    const Picture now = shown("pixora view s.pxsn: frame 6/8", turned);
    EXPECT_EQ(now.width, 200);
    EXPECT_TRUE(now == turned);

    press("pixora view s.pxsn", XK_q);
    EXPECT_EQ(view.wait(), 0);
}

// What the screen showed while it was recorded, replayed: the same pixels,
// the frames arriving interval apart.
TEST_F(ToolOnDisplay, RecordsTheScreenOfALiveDisplay) {
    const Window root = DefaultRootWindow(m_x);
    const GC gc = DefaultGC(m_x, DefaultScreen(m_x));
    const struct {
        unsigned long colour;
        int x, y, width, height;
    } boxes[] = {{0x102030, 0, 0, 1024, 768}, {0xE0C040, 100, 50, 300, 200}, {0x20A0F0, 600, 400, 333, 111}};
    for (const auto& b : boxes) {
        XSetForeground(m_x, gc, b.colour);
        XFillRectangle(m_x, root, gc, b.x, b.y, unsigned(b.width), unsigned(b.height));
    }
    XSync(m_x, False);
    const Picture screen = readWindow(root, 1024, 768);
    ASSERT_EQ(screen.pixels[std::size_t(60 * 1024 + 110)], 0xE0C040u);

    ASSERT_EQ(run("record x.pxsn --from-x11 " + s_display + " --frames 3 --interval 60"), 0) << pxtest::fileText("err.txt");
    EXPECT_NE(pxtest::fileText("out.txt").find("recording the X display " + s_display +
                                               ": 1024x768, 3 frames, every 60 ms (shared-memory images)"),
              std::string::npos)
        << pxtest::fileText("out.txt");
    EXPECT_NE(pxtest::fileText("out.txt").find("3 frames from the X display " + s_display), std::string::npos);
    ASSERT_EQ(run("replay x.pxsn --png x.png"), 0) << pxtest::fileText("err.txt");
    EXPECT_TRUE(readPng("x.png") == screen);
    ASSERT_EQ(run("info x.pxsn --json"), 0);
    const std::string json = pxtest::fileText("out.txt");
    std::vector<int> times;
    for (std::size_t at = json.find("{\"frame\":"); at != std::string::npos; at = json.find("{\"frame\":", at + 1)) {
        const std::size_t time = json.find("\"timeMs\":", at);
        times.push_back(std::stoi(json.substr(time + 9)));
    }
    ASSERT_EQ(times.size(), 3u) << json;
    EXPECT_EQ(times[0], 0);
    EXPECT_GE(times[1], 60);
    EXPECT_GE(times[2], 120);

    EXPECT_EQ(run("record x.pxsn --from-x11 :9999 --frames 1"), 1);
    EXPECT_NE(pxtest::fileText("err.txt").find("cannot open the X display \":9999\""), std::string::npos);
    EXPECT_EQ(run("record x.pxsn --from-x11 " + s_display + " --width 100"), 2);
    EXPECT_EQ(run("record x.pxsn --interval 10"), 2);
}

TEST_F(ToolOnDisplay, RefusesWhatItCannotShow) {
    EXPECT_EQ(run("view"), 2);
    EXPECT_EQ(run("view missing.pxsn"), 1);
    ASSERT_EQ(run("record s.pxsn --frames 2 --width 320 --height 200"), 0);
    EXPECT_EQ(run("view s.pxsn --speed 0"), 2);
    unsetenv("DISPLAY");
    EXPECT_EQ(run("view s.pxsn"), 1);
    setenv("DISPLAY", s_display.c_str(), 1);
    EXPECT_NE(pxtest::fileText("err.txt").find("pixora view: no display to show the window on"), std::string::npos)
        << pxtest::fileText("err.txt");
}

}  // namespace
