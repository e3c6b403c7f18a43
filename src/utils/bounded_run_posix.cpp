// Per-OS file: a run bounded in time on the calling thread. A timer of the
// thread's own sends it SIGALRM when time is up; that signal, or a fault of
// the run itself (a damaged heap met again), jumps back out of whatever the
// run waits in. What it leaves behind (a lock it was waiting for, the
// symbol session half made) stays so: the runs bounded here belong to a
// process that is about to end.
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "crash_platform.h"
#include "crash_signal.h"

namespace ns17::win32 {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

// One bounded run at a time: only the thread that reports the first fatal
// exception runs one (and debug command 3, which reports no fault).
std::atomic<long> g_runningThread{0};
sigjmp_buf g_way_out;

long currentThread() { return syscall(SYS_gettid); }

void leaveIfRunning() {
    if (g_runningThread.load() == currentThread()) {
        siglongjmp(g_way_out, 1);
    }
}

void onTimeUp(int) { leaveIfRunning(); }

}  // namespace

void leaveBoundedRunOnFault() { leaveIfRunning(); }

bool runBounded(DWORD milliseconds, void (*function)(void*), void* argument) {
    long none = 0;
    if (!g_runningThread.compare_exchange_strong(none, currentThread())) {
        function(argument);
        return true;
    }
    struct sigaction timeUp {};
    timeUp.sa_handler = &onTimeUp;
    timeUp.sa_flags = SA_ONSTACK;
    sigemptyset(&timeUp.sa_mask);
    struct sigaction previousAlarm {};
    sigaction(SIGALRM, &timeUp, &previousAlarm);

    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGALRM;
    event._sigev_un._tid = static_cast<pid_t>(currentThread());
    int timer = -1;
    const bool timed = syscall(SYS_timer_create, CLOCK_MONOTONIC, &event, &timer) == 0;
    if (timed) {
        itimerspec due{};
        due.it_value.tv_sec = static_cast<time_t>(milliseconds / 1000);
        due.it_value.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
        syscall(SYS_timer_settime, timer, 0, &due, nullptr);
    }

    volatile bool finished = false;
    // The mask of the handler that calls us blocks its own signal: opened, so
    // that a second fault reaches leaveBoundedRunOnFault; the jump puts it back.
    if (sigsetjmp(g_way_out, 1) == 0) {
        sigset_t open;
        sigemptyset(&open);
        sigaddset(&open, SIGALRM);
        for (int fatal : kFatalSignals) sigaddset(&open, fatal);
        sigset_t before;
        pthread_sigmask(SIG_UNBLOCK, &open, &before);
        function(argument);
        finished = true;
        g_runningThread.store(0);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    g_runningThread.store(0);
    if (timed) {
        syscall(SYS_timer_delete, timer);
    }
    sigaction(SIGALRM, &previousAlarm, nullptr);
    return finished;
}

}  // namespace ns17::win32
