// Per-OS file: the local time of a crash without localtime_r, whose lock
// another thread may hold: the clock plus the offset that was in force when
// last noted, turned into a calendar date by arithmetic.
#include <sys/time.h>

#include <atomic>
#include <ctime>

#include "crash_platform.h"

namespace ns17::win32 {
namespace {

std::atomic<long> g_offsetSeconds{0};

// Days since 1970-01-01 to year, month and day (the proleptic Gregorian calendar).
void civilFromDays(long days, int& year, int& month, int& day) {
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

void noteLocalTimeOffset() {
    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) != nullptr) {
        g_offsetSeconds.store(local.tm_gmtoff, std::memory_order_relaxed);
    }
}

void crashLocalTime(SYSTEMTIME& now) {
    timeval clock{};
    gettimeofday(&clock, nullptr);
    const long seconds = static_cast<long>(clock.tv_sec) + g_offsetSeconds.load(std::memory_order_relaxed);
    long days = seconds / 86400;
    long inDay = seconds % 86400;
    if (inDay < 0) {
        inDay += 86400;
        --days;
    }
    int year = 0, month = 0, day = 0;
    civilFromDays(days, year, month, day);
    now = SYSTEMTIME{};
    now.wYear = static_cast<WORD>(year);
    now.wMonth = static_cast<WORD>(month);
    now.wDay = static_cast<WORD>(day);
    now.wDayOfWeek = static_cast<WORD>((days % 7 + 11) % 7);
    now.wHour = static_cast<WORD>(inDay / 3600);
    now.wMinute = static_cast<WORD>(inDay / 60 % 60);
    now.wSecond = static_cast<WORD>(inDay % 60);
    now.wMilliseconds = static_cast<WORD>(clock.tv_usec / 1000);
}

}  // namespace ns17::win32
