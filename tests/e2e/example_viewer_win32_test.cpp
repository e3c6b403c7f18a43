// The Win32 example viewer of examples/win32 as a Windows developer builds it,
// once with mingw-w64 and once in the MSVC ABI (clang-cl, lld-link, no C run
// time): each build plays a session recorded here by the demo's sender to its
// end (--save) and the picture its window then shows must be the session's
// last frame, in the view the command line asked for; it refuses a damaged
// file, and its keys turn and stretch the window it shows.
// PIXORA_WIN32_VIEWER_MINGW and PIXORA_WIN32_VIEWER_MSVC in the environment
// name other builds of it to play instead of this build's: the package check
// plays the two it builds from the unpacked ZIP.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "sender/demo_compare.h"
#include "sender/demo_session.h"
#include "sender/session_file.h"
#include "temp_current_directory.h"
#include "under_wine.h"

namespace {

namespace fs = std::filesystem;

// Every view below fits Xvfb's screen, and is wider than the narrowest
// window that has a caption.
constexpr int WIDTH = 640;
constexpr int HEIGHT = 400;
constexpr int FRAMES = 12;
// Wine's HALFTONE is not an area average (as tool_views_test measures too).
const double HALF_SIZE_MAX_MEAN_ERROR = pxtest::underWine() ? 12.0 : 1.0;
constexpr DWORD VIEWER_TIME_LIMIT_MS = 60000;

struct Build {
    const char* name;
    std::string program;
};

std::string programFor(const char* variable, const char* built) {
    const char* given = std::getenv(variable);
    return given != nullptr && *given != '\0' ? given : built;
}

const Build BUILDS[] = {
    {"mingw", programFor("PIXORA_WIN32_VIEWER_MINGW", PIXORA_WIN32_VIEWER_MINGW)},
    {"msvc", programFor("PIXORA_WIN32_VIEWER_MSVC", PIXORA_WIN32_VIEWER_MSVC)},
};

struct View {
    const char* name;
    char encoding;
    int rotation;
    int reduction;       // --stretch 1/reduction
    std::string extraArguments;
};

const View VIEWS[] = {
    {"R", 'R', 0, 1, ""},
    {"Z", 'Z', 0, 1, ""},
    {"X", 'X', 0, 1, ""},          // the viewer invalidates before each plain frame
    {"T", 'T', 0, 1, ""},
    {"R_half", 'R', 0, 2, "--stretch 1/2"},
    {"R_turned", 'R', 1, 1, "--rotate 1"},
    {"R_turned_back_half", 'R', 3, 2, "--rotate 3 --stretch 1/2"},
};

void PrintTo(const Build& build, std::ostream* out) { *out << build.name << " (" << build.program << ")"; }
void PrintTo(const View& view, std::ostream* out) { *out << view.name; }

// A 32-bit top-down BMP as win32_viewer --save writes it.
struct Picture {
    std::vector<std::uint8_t> file;
    pxhost::WindowPixels pixels{nullptr, 0, 0, 0};
};

Picture readBmp(const fs::path& path) {
    Picture picture;
    std::ifstream in(path, std::ios::binary);
    picture.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    if (picture.file.size() < sizeof file + sizeof info) return picture;
    std::memcpy(&file, picture.file.data(), sizeof file);
    std::memcpy(&info, picture.file.data() + sizeof file, sizeof info);
    const std::size_t bytes = std::size_t(info.biWidth) * std::size_t(-info.biHeight) * 4;
    if (file.bfType != 0x4D42 || info.biBitCount != 32 || info.biHeight >= 0 || info.biWidth <= 0 ||
        file.bfOffBits > picture.file.size() || picture.file.size() - file.bfOffBits != bytes) {
        return picture;
    }
    picture.pixels = {picture.file.data() + file.bfOffBits, int(info.biWidth), int(-info.biHeight),
                      int(info.biWidth) * 4};
    return picture;
}

struct Outcome {
    bool endedInTime = false;
    DWORD status = 0;
    std::string errors;  // its standard error
};

// The viewer as a user starts it, in folder; its standard error goes to a
// file there, read back once it has ended.
class ViewerProcess {
public:
    ViewerProcess(const Build& build, const std::string& arguments, const fs::path& folder)
        : m_errorsFile(folder / "errors.txt") {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        m_errors = CreateFileW(m_errorsFile.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdError = m_errors;
        startup.hStdOutput = m_errors;
        std::string line = std::string("\"") + build.program + "\" " + arguments;
        if (m_errors == INVALID_HANDLE_VALUE ||
            !CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &m_process)) {
            m_process = {};
        }
    }
    ~ViewerProcess() {
        if (m_process.hProcess != nullptr) {
            TerminateProcess(m_process.hProcess, 1);
            CloseHandle(m_process.hThread);
            CloseHandle(m_process.hProcess);
        }
        if (m_errors != INVALID_HANDLE_VALUE) CloseHandle(m_errors);
    }
    ViewerProcess(const ViewerProcess&) = delete;
    ViewerProcess& operator=(const ViewerProcess&) = delete;

    // Its top-level window, once it shows one; null when none comes within the limit.
    HWND window() const {
        WindowSearch search{m_process.dwProcessId, nullptr};
        for (DWORD waited = 0; m_process.hProcess != nullptr && waited < VIEWER_TIME_LIMIT_MS; waited += 50) {
            EnumWindows(&ViewerProcess::takeVisibleWindow, reinterpret_cast<LPARAM>(&search));
            if (search.found != nullptr) return search.found;
            Sleep(50);
        }
        return nullptr;
    }

    Outcome wait() {
        Outcome outcome;
        if (m_process.hProcess == nullptr) return outcome;
        outcome.endedInTime = WaitForSingleObject(m_process.hProcess, VIEWER_TIME_LIMIT_MS) == WAIT_OBJECT_0;
        if (outcome.endedInTime) GetExitCodeProcess(m_process.hProcess, &outcome.status);
        CloseHandle(m_errors);
        m_errors = INVALID_HANDLE_VALUE;
        std::ifstream in(m_errorsFile, std::ios::binary);
        outcome.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return outcome;
    }

private:
    struct WindowSearch {
        DWORD processId;
        HWND found;
    };
    static BOOL CALLBACK takeVisibleWindow(HWND candidate, LPARAM context) {
        auto* search = reinterpret_cast<WindowSearch*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(candidate, &owner);
        if (owner != search->processId || !IsWindowVisible(candidate)) return TRUE;
        search->found = candidate;
        return FALSE;
    }

    fs::path m_errorsFile;
    HANDLE m_errors = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION m_process{};
};

std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

fs::path recordedDemo(const fs::path& folder, const sender::DemoSettings& settings) {
    const fs::path session = folder / "session.pxsn";
    sender::writeSessionFile(session, sender::buildDemoSession(settings).session);
    return session;
}

sender::DemoSettings demoSettings(char encoding, int frames) {
    sender::DemoSettings settings;
    settings.encoding = encoding;
    settings.width = WIDTH;
    settings.height = HEIGHT;
    settings.frames = frames;
    return settings;
}

class ExampleViewer : public ::testing::TestWithParam<std::tuple<Build, View>> {};

TEST_P(ExampleViewer, PlaysTheSessionToItsLastFrame) {
    const auto& [build, view] = GetParam();
    pxtest::TempCurrentDirectory folder;
    const sender::DemoSettings settings = demoSettings(view.encoding, FRAMES);
    const fs::path session = recordedDemo(folder.path(), settings);

    const fs::path saved = folder.path() / "window.bmp";
    ViewerProcess viewer(build, quoted(session) + " " + view.extraArguments + " --save " + quoted(saved),
                         folder.path());
    const Outcome outcome = viewer.wait();
    ASSERT_TRUE(outcome.endedInTime);
    ASSERT_EQ(outcome.status, 0u) << outcome.errors;
    const Picture picture = readBmp(saved);
    ASSERT_NE(picture.pixels.bits, nullptr) << "no 32-bit top-down BMP in " << saved;

    if (view.rotation != 0 && pxtest::underWine()) {
        // Wine does not turn a BitBlt through a world transform, which the
        // library turns the view with (tool_views_test measures it too): there
        // only the window's size shows the turn.
        EXPECT_EQ(picture.pixels.width, HEIGHT / view.reduction);
        EXPECT_EQ(picture.pixels.height, WIDTH / view.reduction);
        return;
    }
    const sender::FrameComparison comparison =
        sender::compareWindow(picture.pixels, sender::demoFrame(settings, FRAMES - 1), view.rotation, view.reduction);
    if (view.reduction > 1) {
        EXPECT_LE(comparison.meanError, HALF_SIZE_MAX_MEAN_ERROR);
    } else if (view.encoding == 'T') {
        EXPECT_GE(comparison.psnr, sender::DEMO_TIGHT_MIN_PSNR);
    } else {
        EXPECT_EQ(comparison.differingPixels, 0u);
    }
}

// A session the viewer cannot play ends it with a failure status and the
// reason on standard error, without a picture.
TEST(ExampleViewerRefuses, ADamagedSessionWithAFailureStatus) {
    for (const Build& build : BUILDS) {
        SCOPED_TRACE(build.name);
        pxtest::TempCurrentDirectory folder;
        std::vector<std::uint8_t> bytes = sender::encodeSession(sender::buildDemoSession(demoSettings('R', 2)).session);
        bytes.resize(bytes.size() - 1);  // the last record's payload ends early
        const fs::path cut = folder.path() / "cut.pxsn";
        std::ofstream(cut, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

        const fs::path saved = folder.path() / "window.bmp";
        ViewerProcess viewer(build, quoted(cut) + " --save " + quoted(saved), folder.path());
        const Outcome outcome = viewer.wait();
        ASSERT_TRUE(outcome.endedInTime);
        EXPECT_EQ(outcome.status, 1u);
        EXPECT_NE(outcome.errors.find("the session file is damaged"), std::string::npos) << outcome.errors;
        EXPECT_FALSE(fs::exists(saved));
    }
}

SIZE clientSize(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

// Watched as a user watches it: R turns the view and S halves it, the window
// following the view's size each time, and Esc ends the viewer with status 0.
TEST(ExampleViewerKeys, TurnAndStretchTheWindowAndEscQuits) {
    for (const Build& build : BUILDS) {
        SCOPED_TRACE(build.name);
        pxtest::TempCurrentDirectory folder;
        ViewerProcess viewer(build, quoted(recordedDemo(folder.path(), demoSettings('R', FRAMES))), folder.path());
        const HWND window = viewer.window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(clientSize(window).cx, WIDTH);
        EXPECT_EQ(clientSize(window).cy, HEIGHT);
        // Sent, not posted: each has been handled when the call returns.
        SendMessageW(window, WM_KEYDOWN, 'R', 0);
        EXPECT_EQ(clientSize(window).cx, HEIGHT);
        EXPECT_EQ(clientSize(window).cy, WIDTH);
        SendMessageW(window, WM_KEYDOWN, 'S', 0);
        EXPECT_EQ(clientSize(window).cx, HEIGHT / 2);
        EXPECT_EQ(clientSize(window).cy, WIDTH / 2);
        SendMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
        const Outcome outcome = viewer.wait();
        ASSERT_TRUE(outcome.endedInTime);
        EXPECT_EQ(outcome.status, 0u) << outcome.errors;
    }
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Build, View>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Builds, ExampleViewer,
                         ::testing::Combine(::testing::ValuesIn(BUILDS), ::testing::ValuesIn(VIEWS)), caseName);

}  // namespace
