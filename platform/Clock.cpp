/*
 * Serves time readings through a replaceable source and answers questions about the user's time
 * zone and date and time formats. Each reading asks the installed ClockSource, or the system clock
 * when none is set, so a manual clock can stand in for all four readings at once. Zone conversion
 * and locale queries bypass that source: they use the C library, and the format strings it returns
 * are scanned one conversion at a time.
 */
#include "platform/Clock.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace platform {

namespace clock_internal {
namespace {

// A 10 MHz counter, as on most Windows machines: the engine's counter x 1000 / frequency stays
// inside 64 bits for 58 years of uptime (a nanosecond counter would overflow after 213 days).
constexpr uint64_t kCounterFrequency = 10000000;

uint64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

class SystemClock : public ClockSource {
public:
    // The cast keeps the low 32 bits, so the value wraps to 0 after about 49.7 days; unsigned
    // subtraction still gives the right interval across one wrap.
    uint32_t ReadMilliseconds() override { return uint32_t(MonotonicNanoseconds() / 1000000); }
    uint64_t ReadPerformanceFrequency() override { return kCounterFrequency; }
    uint64_t ReadPerformanceCounter() override {
        // One tick is 1000000000 / 10000000 = 100 nanoseconds.
        return MonotonicNanoseconds() / (1000000000ull / kCounterFrequency);
    }
    uint64_t ReadWallTime() override {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // A clock set before 1970 reads as 0, as negative seconds would wrap in the unsigned sum
        // below.
        if (now.tv_sec < 0) return 0;
        return kFileTimeUnixEpoch + uint64_t(now.tv_sec) * kFileTimeTicksPerSecond +
               uint64_t(now.tv_nsec) / 100;
    }
};

SystemClock g_SystemClock;
std::atomic<ClockSource*> g_Source{nullptr};

ClockSource& Source() {
    ClockSource* source = g_Source.load(std::memory_order_acquire);
    return source ? *source : g_SystemClock;
}

// A strftime conversion: skips glibc's flags (_ - 0 ^ #), a width and the E/O modifiers, and
// returns the conversion letter, or 0 at the end of the text.
char NextConversion(const std::string& format, size_t& i) {
    while (i < format.size()) {
        if (format[i++] != '%') continue;
        while (i < format.size() && std::string("_-0^#").find(format[i]) != std::string::npos) ++i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
        if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) ++i;
        // Leaves i just past the letter, so repeated calls walk the format: "%-d.%m.%Y" gives d,
        // m, Y, then 0. "%%" gives '%', which the callers ignore.
        if (i < format.size()) return format[i++];
    }
    return 0;
}

// Runs ask(locale) on the user's LC_TIME locale without touching the process-wide locale.
template <typename Ask> auto WithUserTimeLocale(Ask ask) {
    locale_t user = newlocale(LC_TIME_MASK, "", locale_t(0));
    if (!user) user = newlocale(LC_TIME_MASK, "C", locale_t(0));
    // The result must own its data, because the locale is freed before it is returned; the
    // callers' lambdas therefore return std::string, not the pointer from nl_langinfo_l. ask gets
    // a null locale if both attempts fail.
    auto result = ask(user);
    if (user) freelocale(user);
    return result;
}

} // namespace
} // namespace clock_internal

void ManualClock::Advance(uint32_t milliseconds) {
    m_Milliseconds += milliseconds;
    // Multiplying before dividing keeps low frequencies exact: 500 ms at 100 Hz adds 50 ticks,
    // where 100 / 1000 first would add 0.
    m_Counter += uint64_t(milliseconds) * m_Frequency / 1000;
    m_WallTime += uint64_t(milliseconds) * (kFileTimeTicksPerSecond / 1000);
}

// Null restores the system clock. The source is not owned, so it must stay alive while installed;
// the release here pairs with the acquire in Source(), making its earlier setup visible to reading
// threads.
ClockSource* SetClockSource(ClockSource* source) {
    return clock_internal::g_Source.exchange(source, std::memory_order_acq_rel);
}

uint32_t ReadMilliseconds() {
    return clock_internal::Source().ReadMilliseconds();
}
uint64_t ReadPerformanceFrequency() {
    return clock_internal::Source().ReadPerformanceFrequency();
}
uint64_t ReadPerformanceCounter() {
    return clock_internal::Source().ReadPerformanceCounter();
}
uint64_t ReadWallTime() {
    return clock_internal::Source().ReadWallTime();
}

int FileTimeToLocalFileTime(uint64_t utc, uint64_t* local) {
    // Whole seconds decide the offset; the fraction is carried over unchanged.
    int64_t seconds = int64_t(utc / kFileTimeTicksPerSecond) -
                      int64_t(kFileTimeUnixEpoch / kFileTimeTicksPerSecond);
    time_t when = time_t(seconds);
    tm parts{};
    if (!localtime_r(&when, &parts)) return 0;
    // tm_gmtoff is seconds east of UTC at that instant, daylight saving included, so it is
    // negative west of Greenwich.
    int64_t offset = int64_t(parts.tm_gmtoff) * int64_t(kFileTimeTicksPerSecond);
    // Results below 0 or above 64 bits are refused with local untouched. Past these checks, adding
    // a negative offset as unsigned wraps around to the intended subtraction.
    if (offset < 0 && uint64_t(-offset) > utc) return 0;
    if (offset > 0 && uint64_t(offset) > UINT64_MAX - utc) return 0;
    *local = utc + uint64_t(offset);
    return 1;
}

void SetTimeZone(const char* zone) {
    if (zone)
        setenv("TZ", zone, 1);
    else
        unsetenv("TZ");
    // localtime_r need not reread TZ by itself, so the change is applied here.
    tzset();
}

int LocaleDateOrder() {
    std::string format = clock_internal::WithUserTimeLocale([](locale_t locale) -> std::string {
        return locale ? nl_langinfo_l(D_FMT, locale) : "%m/%d/%y";
    });
    return DateOrderOfFormat(format);
}

bool LocaleUses24HourClock() {
    std::string format = clock_internal::WithUserTimeLocale([](locale_t locale) -> std::string {
        return locale ? nl_langinfo_l(T_FMT, locale) : "%H:%M:%S";
    });
    return FormatUses24HourClock(format);
}

// Returns 0 for month-day-year, 1 for day-month-year, 2 for year-month-day and -1 for another
// order or a missing part. "%a %d %b %Y" skips the weekday, collects "dmy" and gives 1.
int DateOrderOfFormat(const std::string& dateFormat) {
    std::string order; // 'd', 'm', 'y' in the order they first appear
    auto note = [&order](char part) {
        if (order.find(part) == std::string::npos) order += part;
    };
    size_t i = 0;
    while (char c = clock_internal::NextConversion(dateFormat, i)) {
        switch (c) {
        case 'd':
        case 'e':
            note('d');
            break;
        case 'm':
        case 'b':
        case 'B':
        case 'h':
            note('m');
            break;
        case 'y':
        case 'Y':
        case 'C':
        case 'G':
        case 'g':
            note('y');
            break;
        case 'D':
            note('m');
            note('d');
            note('y');
            break;
        case 'F':
            note('y');
            note('m');
            note('d');
            break;
        default:
            break;
        }
    }
    if (order == "mdy") return 0;
    if (order == "dmy") return 1;
    if (order == "ymd") return 2;
    return -1;
}

// The first conversion that settles the question wins: "%I:%M:%S %p" returns false at %I, while
// "%M" alone decides nothing and is passed over.
bool FormatUses24HourClock(const std::string& timeFormat) {
    size_t i = 0;
    while (char c = clock_internal::NextConversion(timeFormat, i)) {
        switch (c) {
        case 'H':
        case 'k':
        case 'R':
        case 'T':
            return true;
        case 'I':
        case 'l':
        case 'r':
        case 'p':
        case 'P':
            return false;
        default:
            break;
        }
    }
    return true; // a format that names no hour: nothing says 12-hour
}

} // namespace platform
