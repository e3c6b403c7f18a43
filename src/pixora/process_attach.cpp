#include "process_attach.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "log_directory.h"
#include "pixora_build_date.h"
#include "utils/INIReader.h"
#include "utils/logger.h"
#include "utils/osinfo.h"
#include "utils/path.h"
#include "utils/processutil.h"
#include "utils/zMiniDump.h"

HMODULE _hModule = nullptr;

namespace {

constexpr const char* kModuleName = "PixoraMobile";
constexpr int kKeptLogFiles = 10;

// The library's full path with its file name replaced by name.
std::string besideLibrary(const char* name) {
    char path[512] = "";
    GetModuleFileNameA(_hModule, path, sizeof(path) - 1);
    path[sizeof(path) - 1] = '\0';
    std::string beside = path;
    const size_t separator = beside.rfind(ns17::kPathSeparator);
    beside.erase(separator == std::string::npos ? 0 : separator + 1);
    return beside + name;
}

// A library installed where its user cannot write must still load: without
// its directory the log goes to the debugger output only.
void openLogFile() {
    const std::string directory = besideLibrary("pixoralog");
    if (makeDirectory(directory.c_str()) != 0 && errno != EEXIST) {
        PX_LOG(ns17::LOG_E, "mkdir(%s): errno=%d", directory.c_str(), errno);
        return;
    }
    char pattern[600];
    std::snprintf(pattern, sizeof(pattern), "%s%c%s-*", directory.c_str(), ns17::kPathSeparator,
                  kModuleName);
    ns17::removeOldLogs(pattern, kKeptLogFiles);

    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[600];
    std::snprintf(name, sizeof(name), "%s%c%s-%04d%02d%02d.%02d%02d-pid%d.log", directory.c_str(),
                  ns17::kPathSeparator, kModuleName, now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, static_cast<int>(GetCurrentProcessId()));
    ns17::logOpenFile(name, 0, true);
}

// Each text is made as its line is due, so that what making it logs (a
// missing optional function) comes just before that line.
void logHeader() {
    char executable[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, executable, MAX_PATH);
    PX_LOG_NOLOC(ns17::LOG_I, "-");
    PX_LOG_NOLOC(ns17::LOG_I, "-");
    PX_LOG_NOLOC(ns17::LOG_I, "- %s -------------------------------------------", kModuleName);
    PX_LOG_NOLOC(ns17::LOG_I, "\t %s", ns17::moduleRangeText(_hModule).c_str());
    PX_LOG_NOLOC(ns17::LOG_I, "\t %s", executable);
    PX_LOG_NOLOC(ns17::LOG_I, "\t BuildTime: %s: %s", PIXORA_BUILD_DATE, PIXORA_BUILD_TIME);
    PX_LOG_NOLOC(ns17::LOG_I, "\t OsVer: %s", ns17::osVersionString().c_str());
    PX_LOG_NOLOC(ns17::LOG_I, "\t %s", ns17::processInfoText().c_str());
    PX_LOG_NOLOC(ns17::LOG_I, "-----------------------------------------------------------");
}

}  // namespace

bool onProcessAttach(HMODULE module) {
    PX_ASSERT(_hModule == nullptr);
    _hModule = module;
    ns17::win32::zMiniDump::setUnhandledSEHandler(false);
    ns17::win32::zMiniDump::setDumpModule(_hModule);
    {
        const ns17::INIReader configuration(besideLibrary("info.ini").c_str());
        if (configuration.readBool("log", "EnablePixoraMobileLogFile", true)) {
            openLogFile();
        }
    }
    logHeader();
    return true;
}

bool onProcessDetach() {
    PX_TRACE_SCOPE("unloading");
    ns17::win32::zMiniDump::restoreUnhandledSEHandler();
    ns17::logFlush();
    return true;
}
