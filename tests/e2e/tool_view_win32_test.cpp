// pixora.exe view on the Windows desktop: its window, read back from the
// screen, shows what replay --png writes for the same frames, and its keys
// step, turn and quit. (On Linux tool_display_test does the same on an X
// server of its own.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>


#include "temp_current_directory.h"
#include "tool_command.h"
#include "view_frames.h"
#include "win32.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string TOOL = pxtest::toolProgram();

// pixora.exe started with its standard output on a pipe.
class Child {
public:
    explicit Child(const std::string& arguments) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE write = nullptr;
        if (!CreatePipe(&m_out, &write, &inherit, 0)) return;
        SetHandleInformation(m_out, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = write;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        std::string line = "\"" + TOOL + "\" " + arguments;
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &m_process)) {
            CloseHandle(m_process.hThread);
        }
        CloseHandle(write);
    }
    ~Child() {
        if (m_process.hProcess != nullptr) {
            TerminateProcess(m_process.hProcess, 9);
            WaitForSingleObject(m_process.hProcess, INFINITE);
            CloseHandle(m_process.hProcess);
        }
        if (m_out != nullptr) CloseHandle(m_out);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return m_process.hProcess != nullptr; }
    DWORD id() const { return m_process.dwProcessId; }
    // The next line it prints, without its line end; empty at its end.
    std::string line() {
        std::string read;
        char c = 0;
        DWORD got = 0;
        while (ReadFile(m_out, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
            if (c != '\r') read += c;
        }
        return read;
    }
    // Its exit code once it has ended (within 10 s); -1 otherwise.
    int wait() {
        if (WaitForSingleObject(m_process.hProcess, 10000) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(m_process.hProcess, &code);
        CloseHandle(m_process.hProcess);
        m_process.hProcess = nullptr;
        return int(code);
    }

private:
    HANDLE m_out = nullptr;
    PROCESS_INFORMATION m_process{};
};

using pxtest::Picture;

struct Search {
    DWORD process;
    std::string prefix;
    HWND found;
};

BOOL CALLBACK byTitle(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char title[512] = "";
    GetWindowTextA(window, title, sizeof title);
    if (process == search->process && IsWindowVisible(window) && std::string(title).rfind(search->prefix, 0) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The tool's visible top-level window whose title starts with prefix.
HWND findWindow(const Child& child, const std::string& prefix) {
    Search search{child.id(), prefix, nullptr};
    EnumWindows(&byTitle, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The client area of the window as the screen shows it.
Picture screenPicture(HWND window) {
    RECT client{};
    POINT origin{0, 0};
    if (!GetClientRect(window, &client) || !ClientToScreen(window, &origin)) return {};
    Picture picture{int(client.right), int(client.bottom), {}};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP copy = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, copy);
    BitBlt(memory, 0, 0, picture.width, picture.height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int i = 0; bits != nullptr && i < picture.width * picture.height; ++i) {
        picture.pixels.push_back(pixels[i] & 0xFFFFFF);
    }
    SelectObject(memory, old);
    DeleteObject(copy);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

// The window's picture once its title starts with title and it shows what is
// expected (a few tries: another process draws it); the last read otherwise.
Picture shown(const Child& child, const std::string& title, const Picture& expected) {
    Picture picture;
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (HWND window = findWindow(child, title)) {
            picture = screenPicture(window);
            if (picture == expected) return picture;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return picture;
}

// After N frames the window on the desktop equals replay --png of the same
// frames; a key steps one frame on, another turns the view, q quits.
TEST(ToolView, WindowShowsWhatReplayWrites) {
    const pxtest::TempCurrentDirectory directory;
    const auto [five, six, turned] = pxtest::recordViewFrames();
    ASSERT_EQ(five.width, 320);
    ASSERT_EQ(turned.width, 200);
    ASSERT_NE(five, six);

    const Clock::time_point start = Clock::now();
    Child view("view s.pxsn --pause-at 5");
    ASSERT_TRUE(view.started());
    EXPECT_EQ(view.line(), "paused at frame 5 of 8");
    // Frames 40 ms apart: the fifth comes 160 ms after the first.
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 0.16);
    EXPECT_TRUE(shown(view, "pixora view s.pxsn: frame 5/8", five) == five);

    PostMessageA(findWindow(view, "pixora view s.pxsn: frame 5/8"), WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(view.line(), "paused at frame 6 of 8");
    EXPECT_TRUE(shown(view, "pixora view s.pxsn: frame 6/8", six) == six);

    PostMessageA(findWindow(view, "pixora view s.pxsn: frame 6/8"), WM_CHAR, 'r', 0);
    const Picture now = shown(view, "pixora view s.pxsn: frame 6/8", turned);
    EXPECT_EQ(now.width, 200);
    EXPECT_TRUE(now == turned);

    PostMessageA(findWindow(view, "pixora view s.pxsn"), WM_CHAR, 'q', 0);
    EXPECT_EQ(view.wait(), 0);
}

TEST(ToolView, RefusesWhatItCannotShow) {
    const pxtest::TempCurrentDirectory directory;
    EXPECT_EQ(pxtest::runTool("view"), 2);
    EXPECT_EQ(pxtest::runTool("view missing.pxsn"), 1);
    ASSERT_EQ(pxtest::runTool("record s.pxsn --frames 2 --width 320 --height 200"), 0);
    EXPECT_EQ(pxtest::runTool("view s.pxsn --speed 0"), 2);
    // No X display on Windows to record.
    EXPECT_EQ(pxtest::runTool("record x.pxsn --from-x11 :0"), 2);
    EXPECT_NE(pxtest::printedText("err.txt").find("--from-x11 :0: the X display is Linux's"), std::string::npos)
        << pxtest::printedText("err.txt");
}

}  // namespace
