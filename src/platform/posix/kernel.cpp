// Kernel services of the Win32 subset over POSIX.
#include <dirent.h>
#include <dlfcn.h>
#include <fnmatch.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "../host/host_kernel.h"
#include "memory_failure.h"
#include "win32_kernel.h"

namespace {

// Implements a small set of Win32 kernel calls on POSIX: clocks, module paths, debug and console
// output, file search and reading memory. Failures are reported as in Win32, by a result value
// plus a code that SetLastError keeps per thread, with errno values translated first. The pxhost
// functions at the end set what the Win32 calls then consult: atomics for the handlers and the
// test clock, a mutex for the console history. A search owns its state from FindFirstFileA until
// FindClose, and text allocated by FormatMessageA goes back through LocalFree.
thread_local DWORD t_lastError = 0;

// Callers load a handler once into a local and test and call that copy, so that a concurrent reset
// to null cannot fall between the test and the call.
std::atomic<pxhost::DebugSink> g_debugSink{nullptr};
std::atomic<pxhost::DebugSinkW> g_debugSinkW{nullptr};
std::atomic<pxhost::MessageBoxHandler> g_messageBoxHandler{nullptr};

std::atomic<bool> g_testClock{false};
std::atomic<DWORD> g_testTicks{0};

// The most recent console attributes, for tests; bounded so that a long-running
// viewer does not grow it without end.
constexpr size_t kConsoleHistory = 256;
std::mutex g_consoleMutex;
WORD g_consoleAttributes[kConsoleHistory];
// Doubles as the write position: entry i lives in slot i % kConsoleHistory, so the 257th attribute
// (i = 256) overwrites slot 0. Guarded by g_consoleMutex, like the array.
size_t g_consoleCount = 0;  // total recorded since the last clear

// The one console handle GetStdHandle hands out.
int g_stdOutputMarker;

// Takes the errno of the call that just failed, so read it before any other library call can
// change it. Codes without a case become ERROR_INVALID_PARAMETER. Each code returned here also has
// a text in systemText; keep the two in step.
DWORD errnoToWin32(int error) {
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG: return ERROR_INSUFFICIENT_BUFFER;
    default: return ERROR_INVALID_PARAMETER;
    }
}

// What a find handle points to. It has no destructor that closes dir, so whoever deletes it must
// call closedir as well.
struct FindState {
    DIR* dir;
    std::string pattern;
};

// Continues from where the directory stream stands, so repeated calls walk the directory once.
// When nothing more matches it returns false and leaves data untouched.
bool nextMatch(FindState& state, WIN32_FIND_DATAA* data) {
    while (dirent* entry = readdir(state.dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        // With no flags, fnmatch is case-sensitive ("*.txt" misses "A.TXT") and lets "*" match
        // names that begin with a dot.
        if (fnmatch(state.pattern.c_str(), entry->d_name, 0) != 0) {
            continue;
        }
        std::memset(data, 0, sizeof(*data));
        data->dwFileAttributes =
            entry->d_type == DT_DIR ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        // A name longer than cFileName is cut but still terminated.
        std::snprintf(data->cFileName, sizeof(data->cFileName), "%s", entry->d_name);
        return true;
    }
    return false;
}

// Win32 message texts of the codes this layer reports.
const char* systemText(DWORD code) {
    switch (code) {
    case ERROR_SUCCESS: return "The operation completed successfully.\r\n";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.\r\n";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.\r\n";
    case ERROR_ACCESS_DENIED: return "Access is denied.\r\n";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.\r\n";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough memory resources are available to process this command.\r\n";
    case ERROR_NO_MORE_FILES: return "There are no more files.\r\n";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.\r\n";
    case ERROR_INSUFFICIENT_BUFFER: return "The data area passed to a system call is too small.\r\n";
    case ERROR_MOD_NOT_FOUND: return "The specified module could not be found.\r\n";
    case ERROR_ALREADY_EXISTS: return "Cannot create a file when that file already exists.\r\n";
    case ERROR_DISK_FULL: return "There is not enough space on the disk.\r\n";
    case ERROR_PARTIAL_COPY: return "Only part of a ReadProcessMemory or WriteProcessMemory request was completed.\r\n";
    case 0x80004005u: return "Unspecified error\r\n";
    case 0x80070057u: return "The parameter is incorrect.\r\n";
    default: return nullptr;
    }
}

// "/a/./b/." -> "/a/b"; ".." stays, as the loader resolved it.
std::string withoutDotSegments(const std::string& path) {
    std::string result;
    for (size_t begin = 0; begin < path.size();) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        const std::string segment = path.substr(begin, end - begin);
        // Empty segments go too, so doubled slashes collapse: "/a//b/." gives "", "a", "", "b",
        // "." and ends as "/a/b". Each kept segment brings its own leading slash, so the input has
        // to be an absolute path.
        if (segment != "." && !segment.empty()) result += "/" + segment;
        begin = end + 1;
    }
    return result.empty() ? "/" : result;
}

// The full path of a module that the loader knows by a relative name (dlopen
// of "./lib2/x.so", or a relative directory in LD_LIBRARY_PATH): the loader
// took the name against the directory current at the load and keeps that
// directory as the module's origin, so a later chdir does not move the module.
// A name without a directory (the kernel's vDSO) is no file and stays as it is,
// as does a name whose origin cannot be had.
std::string asLoaded(const char* name) {
    const char* slash = std::strrchr(name, '/');
    // RTLD_NOLOAD yields a handle only for a module that is already loaded, so asking for a path
    // never loads anything. The handle still counts as a reference, which the dlclose below gives
    // back.
    void* handle = slash != nullptr ? dlopen(name, RTLD_LAZY | RTLD_NOLOAD) : nullptr;
    if (handle == nullptr) {
        return name;
    }
    std::string path = name;
    link_map* map = nullptr;
    char origin[PATH_MAX];
    // The name comparison makes sure that dlopen found the module known by this very name;
    // otherwise the origin could belong to another one.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && std::strcmp(map->l_name, name) == 0 &&
        dlinfo(handle, RTLD_DI_ORIGIN, origin) == 0) {
        // slash points at the last "/" of name, so it supplies both separator and file name:
        // origin "/app/./lib2" and name "./lib2/x.so" give "/app/lib2/x.so".
        path = withoutDotSegments(std::string(origin) + slash);
    }
    dlclose(handle);
    return path;
}

}  // namespace

extern "C" {

// Under the test clock, time moves only through the pxhost functions.
DWORD GetTickCount() {
    if (g_testClock.load()) {
        return g_testTicks.load();
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Computed in 64 bits, then cut to 32, so the count wraps after about 49.7 days; compare ticks
    // by unsigned subtraction. Example: 5 s and 250000000 ns give 5250.
    return static_cast<DWORD>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                              static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

void GetLocalTime(SYSTEMTIME* time) {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0, while SYSTEMTIME holds the calendar numbers:
    // 124 becomes 2024, and month 0 becomes 1.
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(local.tm_sec);
    time->wMilliseconds = static_cast<WORD>(now.tv_usec / 1000);
}

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// A constant rather than an opened handle, so there is nothing to close. ReadProcessMemory accepts
// no other process.
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
    return pxgdi::orOutOfMemory<DWORD>(0, [&]() -> DWORD {
        if (buffer == nullptr || size == 0) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::string path;
        // The loader may know the executable only by the name it was started with.
        if (module == nullptr || module == GetModuleHandleA(nullptr)) {
            char link[4096];
            // readlink writes no terminator; the path is built from the returned length instead.
            ssize_t n = readlink("/proc/self/exe", link, sizeof(link) - 1);
            if (n < 0) {
                SetLastError(errnoToWin32(errno));
                return 0;
            }
            path.assign(link, static_cast<size_t>(n));
        } else {
            Dl_info info{};
            // dladdr accepts an address anywhere inside a module. Comparing the base rejects such
            // inner pointers, so only a load base, as GetModuleHandleExA hands out, counts as a
            // handle.
            if (dladdr(reinterpret_cast<void*>(module), &info) == 0 || info.dli_fname == nullptr ||
                info.dli_fbase != reinterpret_cast<void*>(module)) {
                SetLastError(ERROR_MOD_NOT_FOUND);
                return 0;
            }
            path = info.dli_fname;
            if (path[0] != '/') {
                path = asLoaded(info.dli_fname);
            }
        }
        // Like Windows: a short buffer receives a cut, terminated path and the error.
        if (path.size() >= size) {
            std::memcpy(buffer, path.data(), size - 1);
            buffer[size - 1] = '\0';
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return size;
        }
        std::memcpy(buffer, path.c_str(), path.size() + 1);
        return static_cast<DWORD>(path.size());
    });
}

BOOL GetModuleHandleExA(DWORD flags, LPCSTR nameOrAddress, HMODULE* module) {
    // Only the lookup by address is supported; a call without that flag fails before the name is
    // looked at.
    if (module == nullptr || (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Dl_info info{};
    if (dladdr(nameOrAddress, &info) == 0 || info.dli_fbase == nullptr) {
        *module = nullptr;
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    *module = reinterpret_cast<HMODULE>(info.dli_fbase);
    return TRUE;
}

void OutputDebugStringA(LPCSTR text) {
    if (auto sink = g_debugSink.load(); sink != nullptr && text != nullptr) {
        sink(text);
    }
}

// Has a sink of its own: wide text is not converted for the narrow sink, nor the other way round.
void OutputDebugStringW(LPCWSTR text) {
    if (auto sink = g_debugSinkW.load(); sink != nullptr && text != nullptr) {
        sink(text);
    }
}

HANDLE GetStdHandle(DWORD which) {
    if (which != STD_OUTPUT_HANDLE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    // Only the marker's address matters, as an identity that SetConsoleTextAttribute compares.
    return &g_stdOutputMarker;
}

BOOL SetConsoleTextAttribute(HANDLE console, WORD attribute) {
    if (console != &g_stdOutputMarker) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard lock(g_consoleMutex);
    g_consoleAttributes[g_consoleCount++ % kConsoleHistory] = attribute;
    return TRUE;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    // The handler receives the arguments as they came, null pointers included; only the default
    // output below replaces null by an empty string.
    if (auto handler = g_messageBoxHandler.load(); handler != nullptr) {
        return handler(owner, text, caption, type);
    }
    std::fprintf(stderr, "[%s] %s\n", caption != nullptr ? caption : "",
                 text != nullptr ? text : "");
    return IDOK;
}

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size,
                     void*) {
    const char* text = (flags & FORMAT_MESSAGE_FROM_SYSTEM) != 0 ? systemText(messageId) : nullptr;
    if (text == nullptr || buffer == nullptr) {
        SetLastError(317);  // ERROR_MR_MID_NOT_FOUND
        return 0;
    }
    size_t length = std::strlen(text);
    if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
        char* copy = static_cast<char*>(std::malloc(length + 1));
        if (copy == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(copy, text, length + 1);
        *reinterpret_cast<char**>(buffer) = copy;
        return static_cast<DWORD>(length);
    }
    // Length excludes the terminator: "Access is denied." with its line break has 19 characters
    // and needs a size of 20. Unlike GetModuleFileNameA, a short buffer receives nothing.
    if (length >= size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text, length + 1);
    return static_cast<DWORD>(length);
}

void* LocalFree(void* memory) {
    std::free(memory);
    return nullptr;
}

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
    return pxgdi::orOutOfMemory<HANDLE>(INVALID_HANDLE_VALUE, [&]() -> HANDLE {
        std::string full = pattern != nullptr ? pattern : "";
        size_t slash = full.rfind('/');
        std::string directory = slash == std::string::npos ? "." : full.substr(0, slash + 1);
        std::string filePattern = slash == std::string::npos ? full : full.substr(slash + 1);
        DIR* dir = opendir(directory.c_str());
        if (dir == nullptr) {
            SetLastError(errnoToWin32(errno));
            return INVALID_HANDLE_VALUE;
        }
        auto* state = new (std::nothrow) FindState{dir, std::move(filePattern)};
        if (state == nullptr) {
            closedir(dir);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return INVALID_HANDLE_VALUE;
        }
        // The first match is fetched before a handle exists, so a search without matches must
        // clean up here; the caller gets nothing to close.
        if (!nextMatch(*state, data)) {
            closedir(dir);
            delete state;
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        return state;
    });
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) {
    if (find == nullptr || find == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Reaching the end does not close the search; the caller still owes a FindClose.
    if (!nextMatch(*static_cast<FindState*>(find), data)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    if (find == nullptr || find == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto* state = static_cast<FindState*>(find);
    closedir(state->dir);
    delete state;
    return TRUE;
}

BOOL ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, SIZE_T size, SIZE_T* read) {
    if (read != nullptr) {
        *read = 0;
    }
    if (process != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The kernel copies what it can and reports where it stopped.
    iovec local{buffer, size};
    iovec remote{const_cast<void*>(address), size};
    // Going through the kernel, even for our own process, turns an unreadable address into an
    // error result, where a plain memcpy would raise a signal.
    const ssize_t copied = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (read != nullptr && copied > 0) {
        *read = static_cast<size_t>(copied);
    }
    // The sign is tested first, since -1 cast to size_t would be a huge count. After a partial
    // copy, *read holds the bytes that did arrive.
    if (copied < 0 || static_cast<size_t>(copied) != size) {
        SetLastError(ERROR_PARTIAL_COPY);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR path) {
    if (unlink(path) != 0) {
        SetLastError(errnoToWin32(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, void*) {
    // The mode is narrowed by the process umask. A path that exists already fails with
    // ERROR_ALREADY_EXISTS.
    if (mkdir(path, 0777) != 0) {
        SetLastError(errnoToWin32(errno));
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"

namespace pxhost {

void setDebugSink(DebugSink sink) { g_debugSink.store(sink); }

void setDebugSinkW(DebugSinkW sink) { g_debugSinkW.store(sink); }

void setMessageBoxHandler(MessageBoxHandler handler) { g_messageBoxHandler.store(handler); }

void useTestClock(DWORD ticks) {
    // Ticks before the flag: a thread that sees the test clock switched on then also sees its
    // starting value.
    g_testTicks.store(ticks);
    g_testClock.store(true);
}

void advanceTestClock(DWORD milliseconds) { g_testTicks.fetch_add(milliseconds); }

void useRealClock() { g_testClock.store(false); }

std::vector<WORD> consoleAttributes() {
    std::lock_guard lock(g_consoleMutex);
    size_t kept = g_consoleCount < kConsoleHistory ? g_consoleCount : kConsoleHistory;
    std::vector<WORD> result;
    // Oldest first, through the ring: after 300 records kept is 256, i runs from 44 to 299, and
    // the slots read are 44 to 255, then 0 to 43.
    for (size_t i = g_consoleCount - kept; i < g_consoleCount; ++i) {
        result.push_back(g_consoleAttributes[i % kConsoleHistory]);
    }
    return result;
}

void clearConsoleAttributes() {
    std::lock_guard lock(g_consoleMutex);
    // Resetting the count is enough, as consoleAttributes reads only slots that the count covers.
    g_consoleCount = 0;
}

}  // namespace pxhost
