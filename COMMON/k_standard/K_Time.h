#pragma once
// The engine's time services: the millisecond clock (the process's real-time clock is one), the
// performance counter and tick count, the amount-per-second meter, the running averages and the
// date and time texts. Every reading comes from the platform clock source, so tests set time by
// hand. A K_Clock belongs to one thread.
#include "k_standard/K_String.h"

#include <cstdint>

class K_Clock {
public:
    K_Clock(); // zero fields, then Start
    ~K_Clock();

    void Start();
    uint64_t ReadRaw() const; // milliseconds: counter x 1000 / frequency, or the 32-bit counter
    void Reset();
    uint64_t Advance(); // adds the time since the last reading to the total; returns the total
    uint64_t GetTime() { return Advance(); }
    uint64_t GetTimeSince(uint32_t earlier) { return Delta64(earlier, GetTime()); }
    uint64_t GetTimeSince64(uint64_t earlier) { return Delta64(earlier, GetTime()); }
    uint64_t GetDelta(uint32_t earlier, uint32_t later) const { return Delta64(earlier, later); }
    // later - earlier. A smaller later reading on the 32-bit counter is its wrap: the result is
    // then later - earlier - 1 modulo 2^32, one short of the true interval; stored game times
    // and peers expect exactly this count. A performance counter that steps back counts as no
    // time at all (0).
    uint64_t Delta64(uint64_t earlier, uint64_t later) const;

    // Owners that restore a saved time (the game clock) set the total directly.
    int32_t m_HasPerformanceCounter;
    uint64_t m_Frequency; // counter ticks per second, 0 without a counter
    uint64_t m_LastTime;  // raw reading of the last Advance, Start or Reset
    uint64_t m_TotalTime; // milliseconds since Start or Reset
};

// A performance-counter stopwatch; m_Value belongs to its owner.
class K_PerfTimer {
public:
    K_PerfTimer() : m_Frequency(0), m_StartCount(0), m_Value(0) {}
    int QueryFrequency(); // stores the frequency; 1 when there is a counter
    void Start();         // the start count becomes the current counter

    uint64_t m_Frequency;
    uint64_t m_StartCount;
    uint64_t m_Value;
};

uint64_t K_GetPerformanceCounter();
// Seconds between two counter values (when later < earlier: later - earlier - 1, as 64-bit);
// 0 without a performance counter.
float K_SecondsBetween(uint64_t earlier, uint64_t later);
float K_SecondsSince(uint64_t earlier);
uint32_t K_GetTickCount();
uint32_t K_TickDelta(uint32_t earlier, uint32_t later); // across the wrap: later - earlier - 1

// Amount per second over a window of seconds; window 0 gives the rate of the last interval.
class K_RateMeter {
public:
    explicit K_RateMeter(float windowSeconds = 0.0f);
    ~K_RateMeter();

    void SetWindow(float seconds) { m_Window = seconds; }
    void Start();
    void Reset();
    float Update(uint32_t amount); // the new rate; 3.4028235e38 for an amount in no time
    float GetRate() const { return m_Rate; }

    int32_t m_Started;
    float m_Window;
    float m_Seconds;
    float m_Amount;
    float m_Rate;
    uint32_t m_LastTime;
    K_Clock m_Clock;
};

// The mean of the last N float samples (a running sum less one mean per sample once N are in).
// Its owner sets m_Window; with 0 the average is the last sample.
class K_RunningAverage {
public:
    K_RunningAverage() { Reset(); }
    void Reset();
    void AddSample(float sample);
    float GetAverage() const { return m_Average; }

    uint32_t m_Window;
    uint32_t m_Count;
    float m_Average;
    float m_Sum;
};

// The same over unsigned integers (integer division); it settles one sample earlier than the
// float average: at the N-th sample instead of after it. Read m_Average.
class K_WindowedAverage {
public:
    K_WindowedAverage() : m_Window(0), m_Count(0), m_Average(0), m_Sum(0) {}
    void AddSample(uint32_t sample);

    uint32_t m_Window;
    uint32_t m_Count;
    uint32_t m_Average;
    uint32_t m_Sum;
};

// A calendar time as the system hands it out: day of week 0 = Sunday, month 1 to 12.
struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

// FILETIME values (100-ns intervals since 1601, UTC) to and from calendar times; the day of
// week is ignored on the way in and computed on the way out. 0 for a date that does not exist
// or lies outside the years 1601 to 30827.
int K_SystemTimeToFileTime(const SYSTEMTIME& time, uint64_t* fileTime);
int K_FileTimeToSystemTime(uint64_t fileTime, SYSTEMTIME* time);
int K_SystemTimeToLocal(const SYSTEMTIME& utc, SYSTEMTIME* local);
SYSTEMTIME K_GetSystemTime(); // now, UTC

// Date types 1-9 and time types 1-6 (see the cpp); any other type, and a time that is not a
// real date, give "Unknown". The time is UTC and shown in local time. Weekday, month and AM/PM
// names are fixed English texts.
K_String K_FormatDate(int type, const SYSTEMTIME& time);
K_String K_FormatTime(int type, const SYSTEMTIME& time);
K_String K_GetDateText(int type);
K_String K_GetTimeText(int type);

// The user's locale, asked of the system's locale data (LC_ALL, LC_TIME or LANG; the C locale
// when none is set or installed): whether its time format uses a 24-hour clock, and the date
// type of its date order (7 month-day-year, 8 day-month-year, 9 year-month-day, 0 otherwise).
// The C locale says 24-hour and month-day-year.
int Is24HourClock();
int GetLocaleDateFormat();
