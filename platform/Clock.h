#pragma once
// The clocks: a millisecond counter, a performance counter and the wall time, all read through
// one replaceable clock source, so tests set every reading by hand. Also the local-time
// conversion, the time zone and the locale's date and time conventions.
#include <cstdint>
#include <string>

namespace platform {

// Wall times are FILETIME values: 100-ns intervals since 1 January 1601, UTC.
constexpr uint64_t kFileTimeTicksPerSecond = 10000000;
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull; // 1 January 1970 in FILETIME

// Every clock reading of the engine. The system source reads CLOCK_MONOTONIC (the millisecond
// counter and a 10 MHz performance counter) and CLOCK_REALTIME (the wall time).
class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual uint32_t ReadMilliseconds() = 0;         // wraps at 2^32 like the system tick count
    virtual uint64_t ReadPerformanceFrequency() = 0; // ticks per second; 0 = no counter
    virtual uint64_t ReadPerformanceCounter() = 0;
    virtual uint64_t ReadWallTime() = 0; // FILETIME, UTC
};

// A clock that moves only when told to. Starts at all zeros with a 1 kHz performance counter.
class ManualClock : public ClockSource {
public:
    uint32_t ReadMilliseconds() override { return m_Milliseconds; }
    uint64_t ReadPerformanceFrequency() override { return m_Frequency; }
    uint64_t ReadPerformanceCounter() override { return m_Counter; }
    uint64_t ReadWallTime() override { return m_WallTime; }

    void SetMilliseconds(uint32_t value) { m_Milliseconds = value; }
    void SetPerformanceFrequency(uint64_t frequency) { m_Frequency = frequency; }
    void SetPerformanceCounter(uint64_t value) { m_Counter = value; }
    void SetWallTime(uint64_t fileTime) { m_WallTime = fileTime; }
    // Moves every reading on by the milliseconds (the millisecond counter wrapping at 2^32).
    void Advance(uint32_t milliseconds);

private:
    uint32_t m_Milliseconds = 0;
    uint64_t m_Frequency = 1000;
    uint64_t m_Counter = 0;
    uint64_t m_WallTime = 0;
};

// Installs a source (null restores the system clocks) and returns the previous one, null for
// the system clocks. The caller keeps the source alive while it is installed.
ClockSource* SetClockSource(ClockSource* source);

uint32_t ReadMilliseconds();
uint64_t ReadPerformanceFrequency();
uint64_t ReadPerformanceCounter();
uint64_t ReadWallTime();

// The local time of a UTC FILETIME, with the zone's offset (daylight saving included) in force
// at that moment. 0 when the time cannot be converted.
int FileTimeToLocalFileTime(uint64_t utc, uint64_t* local);

// Sets the TZ variable (null unsets it) and makes the C library read it again.
void SetTimeZone(const char* zone);

// The user's locale conventions, from the LC_ALL / LC_TIME / LANG environment (nl_langinfo of
// that locale; the C locale when it is not installed). Date order as LOCALE_IDATE: 0 month-day-
// year, 1 day-month-year, 2 year-month-day, -1 unknown.
int LocaleDateOrder();
bool LocaleUses24HourClock();
// The same questions about a strftime format (the locale's D_FMT and T_FMT).
int DateOrderOfFormat(const std::string& dateFormat);
bool FormatUses24HourClock(const std::string& timeFormat);

} // namespace platform
