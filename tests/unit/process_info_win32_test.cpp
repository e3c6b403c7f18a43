// The three header texts, each checked against what the system reports by
// other means: GetModuleInformation, GetUserName, the session functions and
// the kernel library's file version.
#include "utils/processutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "log_capture.h"
#include "log_lines.h"
#include "utils/osinfo.h"
#include "win32.h"

namespace {

// While alive, one export of a loaded module is missing for the library's own
// walk of export tables, as on a system without that function: the last
// letter of its name is changed in the module's table (its order stays).
class HiddenExport {
public:
    HiddenExport(HMODULE module, const char* name) {
        auto* image = reinterpret_cast<BYTE*>(module);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
            image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
        const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
        const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(image + directory.VirtualAddress);
        const auto* names = reinterpret_cast<const DWORD*>(image + exports->AddressOfNames);
        for (DWORD i = 0; i < exports->NumberOfNames && m_last == nullptr; ++i) {
            char* entry = reinterpret_cast<char*>(image + names[i]);
            if (std::strcmp(entry, name) == 0) m_last = entry + std::strlen(entry) - 1;
        }
        if (m_last != nullptr) change(1);
    }
    ~HiddenExport() {
        if (m_last != nullptr) change(-1);
    }
    HiddenExport(const HiddenExport&) = delete;
    HiddenExport& operator=(const HiddenExport&) = delete;

    bool hidden() const { return m_last != nullptr; }

private:
    void change(int step) {
        DWORD protection = 0;
        VirtualProtect(m_last, 1, PAGE_READWRITE, &protection);
        *m_last = static_cast<char>(*m_last + step);
        VirtualProtect(m_last, 1, protection, &protection);
    }

    char* m_last = nullptr;
};

TEST(OsVersionString, IsTheKernelLibrarysProductVersion) {
    const std::string text = ns17::osVersionString();
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(text, parts, std::regex("(.+?)(-x64)?-([0-9]+)\\.([0-9]+)\\.([0-9]+)"))) << text;
    wchar_t path[MAX_PATH + 16];
    ASSERT_GT(GetSystemDirectoryW(path, MAX_PATH), 0u);
    wcscat(path, L"\\kernel32.dll");
    DWORD handle = 0;
    std::vector<BYTE> resource(GetFileVersionInfoSizeW(path, &handle));
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, static_cast<DWORD>(resource.size()), resource.data()));
    VS_FIXEDFILEINFO* root = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(resource.data(), L"\\", reinterpret_cast<void**>(&root), &length));
    EXPECT_EQ(std::stoul(parts[3]), HIWORD(root->dwProductVersionMS));
    EXPECT_EQ(std::stoul(parts[4]), LOWORD(root->dwProductVersionMS));
    EXPECT_EQ(std::stoul(parts[5]), HIWORD(root->dwProductVersionLS));
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    EXPECT_EQ(parts[2].matched, wow64 != FALSE) << text;
    if (HIWORD(root->dwProductVersionMS) == 10) {
        EXPECT_TRUE(parts[1] == "Win10" || parts[1] == "2016") << text;
    }
}

TEST(ModuleRangeText, IsWhatTheModuleInformationSays) {
    HMODULE kernel = GetModuleHandleA("kernel32");
    MODULEINFO information{};
    ASSERT_TRUE(GetModuleInformation(GetCurrentProcess(), kernel, &information, sizeof(information)));
    char path[MAX_PATH];
    ASSERT_NE(GetModuleFileNameA(kernel, path, sizeof(path)), 0u);
    const auto* end = static_cast<const BYTE*>(information.lpBaseOfDll) + information.SizeOfImage;
    EXPECT_EQ(ns17::moduleRangeText(kernel), "Range=" + pxtest::pointerText(kernel) + "(" +
                                                 pxtest::pointerText(information.lpBaseOfDll) + "," +
                                                 pxtest::pointerText(end) + "), Path=" + path);
}

TEST(ProcessInfoText, NamesTheProcessUserAndSessions) {
    const std::string text = ns17::processInfoText();
    std::smatch fields;
    ASSERT_TRUE(std::regex_match(text, fields,
                                 std::regex("PId=([0-9]+), Exectime=[0-9]{4}-[0-9]{2}-[0-9]{2},[0-9]{2}:[0-9]{2}:[0-9]{2}, "
                                            "User=(.*), Session\\(Active/Process\\)=(-?[0-9]+)/(-?[0-9]+)")))
        << text;
    EXPECT_EQ(std::stoul(fields[1]), GetCurrentProcessId());
    char user[256];
    DWORD length = sizeof(user);
    ASSERT_TRUE(GetUserNameA(user, &length));
    EXPECT_EQ(fields[2].str(), user);
    EXPECT_EQ(std::stol(fields[3]), static_cast<long>(static_cast<int>(WTSGetActiveConsoleSessionId())));
    DWORD session = 0;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    EXPECT_EQ(std::stoul(fields[4]), session);
}

// Each session is asked in its own turn, the console's first, so that what
// each logs comes in the line's order.
TEST(ProcessInfoText, AsksTheConsoleSessionBeforeTheProcesss) {
    HMODULE kernel = GetModuleHandleA("kernel32");
    const HiddenExport console(kernel, "WTSGetActiveConsoleSessionId");
    const HiddenExport process(kernel, "ProcessIdToSessionId");
    ASSERT_TRUE(console.hidden() && process.hidden());
    pxtest::LogCapture log;
    const std::string text = ns17::processInfoText();
    EXPECT_NE(text.find("Session(Active/Process)=-1/-1"), std::string::npos) << text;
    std::vector<std::string> missing;
    for (const std::string& message : log.messages('W')) {
        if (message.rfind("No func: ", 0) == 0) missing.push_back(message);
    }
    const std::vector<std::string> expected{"No func: WTSGetActiveConsoleSessionId@kernel32",
                                            "No func: ProcessIdToSessionId@kernel32"};
    EXPECT_EQ(missing, expected);
}

}  // namespace
