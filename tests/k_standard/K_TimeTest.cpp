#include "k_standard/K_Time.h"

#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cfloat>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace ktime_test {

std::u16string Text(const K_String& s) {
    return s.GetWide() ? std::u16string(s.GetWide(), s.GetLength()) : std::u16string();
}

// Every test runs on a hand-driven clock and restores the system clock and time zone after.
class KTime : public ::testing::Test {
protected:
    void SetUp() override {
        m_Previous = platform::SetClockSource(&m_Clock);
        const char* zone = std::getenv("TZ");
        if (zone) m_SavedZone = zone;
    }
    void TearDown() override {
        platform::SetClockSource(m_Previous);
        platform::SetTimeZone(m_SavedZone ? m_SavedZone->c_str() : nullptr);
    }

    platform::ManualClock m_Clock;
    platform::ClockSource* m_Previous = nullptr;
    std::optional<std::string> m_SavedZone;
};

// POSIX zone rules need no zone database: a half-hour zone east of UTC, and US Eastern with
// its daylight-saving rule.
constexpr const char* kPlusFiveThirty = "XST-05:30";
constexpr const char* kEastern = "EST5EDT,M3.2.0,M11.1.0";

SYSTEMTIME At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
              int millisecond = 0) {
    SYSTEMTIME time{};
    time.wYear = uint16_t(year);
    time.wMonth = uint16_t(month);
    time.wDay = uint16_t(day);
    time.wHour = uint16_t(hour);
    time.wMinute = uint16_t(minute);
    time.wSecond = uint16_t(second);
    time.wMilliseconds = uint16_t(millisecond);
    return time;
}

// ---------------------------------------------------------------------------------------------
// K_Clock

// The 32-bit millisecond counter wraps from 4294967280 to 16: 32 ms passed, the clock counts
// one less (later - earlier - 1), which is the count saved games and peers expect.
TEST_F(KTime, ClockWithoutCounterCountsAcrossTheWrapOneShort) {
    m_Clock.SetPerformanceFrequency(0);
    m_Clock.SetMilliseconds(4294967280u);
    K_Clock clock;
    EXPECT_FALSE(clock.m_HasPerformanceCounter);
    m_Clock.SetMilliseconds(16);
    EXPECT_EQ(clock.GetTime(), 31u);
    m_Clock.SetMilliseconds(1016);
    EXPECT_EQ(clock.GetTime(), 1031u) << "after the wrap the clock counts normally again";
    EXPECT_EQ(clock.GetTimeSince(31), 1000u);
}

struct DeltaCase {
    bool counter;
    uint64_t earlier, later, expected;
};
const DeltaCase kDeltaCases[] = {
    {false, 10, 25, 15},
    {false, 25, 25, 0},
    {false, 4294967280u, 16, 31},
    {false, 0xFFFFFFFFu, 0, 0}, // one real millisecond counts as none
    {false, 1, 0, 0xFFFFFFFEu}, // read in the wrong order: nearly a whole wrap
    {true, 10, 25, 15},
    {true, 25, 10, 0}, // a counter that steps back adds no time
    {true, 0x100000000ull, 0x100000010ull, 16},
};

TEST_F(KTime, DeltaTable) {
    for (const DeltaCase& c : kDeltaCases) {
        m_Clock.SetPerformanceFrequency(c.counter ? 1000 : 0);
        K_Clock clock;
        EXPECT_EQ(clock.Delta64(c.earlier, c.later), c.expected)
            << "counter " << c.counter << ", " << c.earlier << " -> " << c.later;
        if (c.earlier <= 0xFFFFFFFFu && c.later <= 0xFFFFFFFFu) {
            EXPECT_EQ(clock.GetDelta(uint32_t(c.earlier), uint32_t(c.later)), c.expected);
        }
    }
}

// Readings are counter x 1000 / frequency; a counter stepping back leaves the total alone and
// the clock goes on from the new reading.
TEST_F(KTime, ClockOnTheCounterAccumulatesAndSurvivesAStepBack) {
    m_Clock.SetPerformanceFrequency(10000000);
    m_Clock.SetPerformanceCounter(50000000); // 5 s
    K_Clock clock;
    EXPECT_TRUE(clock.m_HasPerformanceCounter);
    EXPECT_EQ(clock.ReadRaw(), 5000u);
    m_Clock.SetPerformanceCounter(50000000 + 2500 * 10000 + 9999); // 2.5 s and 0.9999 ms later
    EXPECT_EQ(clock.GetTime(), 2500u);
    m_Clock.SetPerformanceCounter(10000000); // steps back to 1 s
    EXPECT_EQ(clock.GetTime(), 2500u);
    m_Clock.SetPerformanceCounter(10000000 + 40 * 10000);
    EXPECT_EQ(clock.GetTime(), 2540u);
    EXPECT_EQ(clock.GetTimeSince64(2500), 40u);

    clock.Reset();
    EXPECT_EQ(clock.m_TotalTime, 0u);
    m_Clock.Advance(7);
    EXPECT_EQ(clock.GetTime(), 7u);
}

// A machine up for years: the 10 MHz counter times 1000 still fits in 64 bits.
TEST_F(KTime, SystemCounterReadsPlausibleMilliseconds) {
    platform::SetClockSource(nullptr);
    K_Clock clock;
    EXPECT_TRUE(clock.m_HasPerformanceCounter);
    uint64_t first = clock.GetTime();
    uint64_t second = clock.GetTime();
    EXPECT_LE(first, second);
    EXPECT_LT(second, 60000u) << "two readings in a row are not a minute apart";
}

struct TickCase {
    uint32_t earlier, later, expected;
};
const TickCase kTickCases[] = {
    {100, 350, 250},
    {0xFFFFFF00u, 0x10, 0x10 + 0x100 - 1},
    {7, 7, 0},
};

TEST_F(KTime, TickDeltaAndSecondsBetween) {
    for (const TickCase& c : kTickCases)
        EXPECT_EQ(K_TickDelta(c.earlier, c.later), c.expected) << c.earlier << " -> " << c.later;

    m_Clock.SetMilliseconds(123456);
    EXPECT_EQ(K_GetTickCount(), 123456u);

    m_Clock.SetPerformanceFrequency(1000);
    m_Clock.SetPerformanceCounter(4000);
    EXPECT_EQ(K_GetPerformanceCounter(), 4000u);
    EXPECT_FLOAT_EQ(K_SecondsBetween(1000, 3500), 2.5f);
    EXPECT_FLOAT_EQ(K_SecondsSince(1500), 2.5f);
    K_PerfTimer timer;
    EXPECT_TRUE(timer.QueryFrequency());
    EXPECT_EQ(timer.m_Frequency, 1000u);
    timer.Start();
    EXPECT_EQ(timer.m_StartCount, 4000u);

    m_Clock.SetPerformanceFrequency(0);
    EXPECT_EQ(K_SecondsBetween(1000, 3500), 0.0f);
    EXPECT_FALSE(timer.QueryFrequency());
}

// ---------------------------------------------------------------------------------------------
// K_RateMeter

struct RateStep {
    uint32_t advanceMs; // before the update
    uint32_t amount;
    float rate;
};
struct RateCase {
    const char* name;
    float window;
    bool counter;     // the meter's clock on the performance counter
    uint32_t startMs; // the millisecond counter when the meter starts
    std::vector<RateStep> steps;
};
const RateCase kRateCases[] = {
    {"window 0: last interval only",
     0.0f,
     true,
     0,
     {{500, 100, 200.0f}, {0, 0, 0.0f}, {0, 5, FLT_MAX}, {250, 5, 20.0f}}},
    {"window 2: three seconds scaled to two", 2.0f, true, 0, {{3000, 300, 100.0f}}},
    {"window 2: fills, then slides",
     2.0f,
     true,
     0,
     // 10 in 1 s; 15 in 1.5 s; 55 in 2.5 s scaled to 44 in 2 s
     {{1000, 10, 10.0f}, {500, 5, 10.0f}, {1000, 40, 22.0f}}},
    {"window 2: nothing yet in no time",
     2.0f,
     true,
     0,
     {{0, 0, 0.0f}, {0, 3, FLT_MAX}, {1000, 7, 10.0f}}},
    // The meter's clock counts the 1000 ms across the wrap as 999.
    {"window 0: across the counter's wrap", 0.0f, false, 4294967000u, {{1000, 999, 1000.0f}}},
};

TEST_F(KTime, RateMeterTable) {
    for (const RateCase& c : kRateCases) {
        SCOPED_TRACE(c.name);
        m_Clock.SetPerformanceFrequency(c.counter ? 1000 : 0);
        m_Clock.SetPerformanceCounter(0);
        m_Clock.SetMilliseconds(c.startMs);
        K_RateMeter meter(c.window);
        EXPECT_EQ(meter.GetRate(), 0.0f) << "no rate before the first update";
        meter.Start();
        for (const RateStep& step : c.steps) {
            m_Clock.Advance(step.advanceMs);
            float rate = meter.Update(step.amount);
            EXPECT_FLOAT_EQ(rate, step.rate)
                << "after " << step.advanceMs << " ms, " << step.amount;
            EXPECT_EQ(meter.GetRate(), rate);
        }
    }
}

TEST_F(KTime, RateMeterScalesItsAccumulatorsToTheWindow) {
    K_RateMeter meter(2.0f);
    meter.Start();
    m_Clock.Advance(3000);
    EXPECT_FLOAT_EQ(meter.Update(300), 100.0f);
    EXPECT_FLOAT_EQ(meter.m_Seconds, 2.0f);
    EXPECT_FLOAT_EQ(meter.m_Amount, 200.0f);
}

// An update of a meter never started starts it: the first interval is empty.
TEST_F(KTime, RateMeterStartsOnItsFirstUpdateAndAfterReset) {
    m_Clock.Advance(5000); // time before the meter exists is not counted
    K_RateMeter meter(0.0f);
    m_Clock.Advance(800);
    EXPECT_EQ(meter.Update(1), FLT_MAX);
    EXPECT_TRUE(meter.m_Started);
    m_Clock.Advance(100);
    EXPECT_FLOAT_EQ(meter.Update(1), 10.0f);

    meter.Reset();
    EXPECT_FALSE(meter.m_Started);
    EXPECT_EQ(meter.m_LastTime, 0u);
    m_Clock.Advance(400);
    EXPECT_EQ(meter.Update(0), 0.0f) << "restarted: no time since the start";
    m_Clock.Advance(400);
    EXPECT_FLOAT_EQ(meter.Update(2), 5.0f);
}

// ---------------------------------------------------------------------------------------------
// Running and windowed averages

struct FloatAverageCase {
    const char* name;
    uint32_t window;
    std::vector<float> samples;
    std::vector<float> averages;
};
const FloatAverageCase kRunningCases[] = {
    {"N 2: the third sum is 6 + 6 - 3", 2, {2, 4, 6}, {2, 3, 4.5f}},
    {"N 0: the last sample", 0, {5, 7, -1}, {5, 7, -1}},
    {"N 3", 3, {3, 6, 9, 12, 0}, {3, 4.5f, 6, 8, 16.0f / 3}},
    {"N 1", 1, {4, 10}, {4, 10}},
};

TEST_F(KTime, RunningAverageTable) {
    for (const FloatAverageCase& c : kRunningCases) {
        SCOPED_TRACE(c.name);
        K_RunningAverage average;
        EXPECT_EQ(average.m_Window, 0u) << "the owner sets the window";
        average.m_Window = c.window;
        for (size_t i = 0; i < c.samples.size(); ++i) {
            average.AddSample(c.samples[i]);
            EXPECT_FLOAT_EQ(average.GetAverage(), c.averages[i]) << "sample " << i;
        }
        average.Reset();
        EXPECT_EQ(average.m_Window, 0u);
        EXPECT_EQ(average.m_Count, 0u);
        EXPECT_EQ(average.GetAverage(), 0.0f);
    }
}

struct IntAverageCase {
    const char* name;
    uint32_t window;
    std::vector<uint32_t> samples;
    std::vector<uint32_t> averages;
};
const IntAverageCase kWindowedCases[] = {
    {"N 2: settles at the second sample", 2, {2, 4, 6}, {2, 2, 4}},
    {"N 0: the last sample", 0, {5, 7}, {5, 7}},
    {"N 3: integer division", 3, {1, 2, 2, 9}, {1, 1, 1, 4}},
    {"N 3", 3, {9, 3, 6, 0}, {9, 6, 4, 2}},
};

TEST_F(KTime, WindowedAverageTable) {
    for (const IntAverageCase& c : kWindowedCases) {
        SCOPED_TRACE(c.name);
        K_WindowedAverage average;
        average.m_Window = c.window;
        for (size_t i = 0; i < c.samples.size(); ++i) {
            average.AddSample(c.samples[i]);
            EXPECT_EQ(average.m_Average, c.averages[i]) << "sample " << i;
        }
    }
}

// After 2^32 samples the count wraps to 0: both averages start over from that sample.
TEST_F(KTime, AveragesStartOverWhenTheCountWraps) {
    K_RunningAverage running;
    running.m_Window = 2;
    running.m_Count = 0xFFFFFFFFu;
    running.m_Sum = 100.0f;
    running.m_Average = 50.0f;
    running.AddSample(7.0f);
    EXPECT_EQ(running.GetAverage(), 7.0f);
    EXPECT_EQ(running.m_Sum, 7.0f);

    K_WindowedAverage windowed;
    windowed.m_Window = 2;
    windowed.m_Count = 0xFFFFFFFFu;
    windowed.m_Sum = 100;
    windowed.m_Average = 50;
    windowed.AddSample(7);
    EXPECT_EQ(windowed.m_Average, 7u);
    EXPECT_EQ(windowed.m_Sum, 7u);
}

// ---------------------------------------------------------------------------------------------
// Calendar conversions, checked against the standard library's calendar

TEST_F(KTime, CalendarConversionsAgreeWithTheStandardCalendar) {
    using namespace std::chrono;
    uint64_t fileTime = 0;
    ASSERT_TRUE(K_SystemTimeToFileTime(At(1970, 1, 1), &fileTime));
    EXPECT_EQ(fileTime, platform::kFileTimeUnixEpoch);
    ASSERT_TRUE(K_SystemTimeToFileTime(At(1601, 1, 1), &fileTime));
    EXPECT_EQ(fileTime, 0u);

    const sys_days epoch = sys_days{year{1601} / January / 1};
    for (int64_t day = 0; day < 10800000; day += 997) { // past the year 30827: the end is tried
        const year_month_day date{epoch + days{day}};
        const int y = int(date.year());
        const uint64_t value =
            uint64_t(day) * 864000000000ull + 45296789ull * 10000; // 12:34:56.789
        SYSTEMTIME time{};
        if (y > 30827) {
            EXPECT_FALSE(K_FileTimeToSystemTime(value, &time)) << y;
            continue;
        }
        ASSERT_TRUE(K_FileTimeToSystemTime(value, &time)) << day;
        ASSERT_EQ(int(time.wYear), y);
        ASSERT_EQ(unsigned(time.wMonth), unsigned(date.month()));
        ASSERT_EQ(unsigned(time.wDay), unsigned(date.day()));
        ASSERT_EQ(unsigned(time.wDayOfWeek), weekday{sys_days{date}}.c_encoding());
        ASSERT_EQ(time.wHour * 10000 + time.wMinute * 100 + time.wSecond, 123456);
        ASSERT_EQ(time.wMilliseconds, 789);
        uint64_t back = 0;
        ASSERT_TRUE(K_SystemTimeToFileTime(time, &back));
        ASSERT_EQ(back, value);
    }
}

TEST_F(KTime, CalendarConversionRefusesDatesThatDoNotExist) {
    const SYSTEMTIME kBad[] = {
        At(2003, 2, 29),
        At(2002, 13, 1),
        At(2002, 0, 1),
        At(2002, 4, 31),
        At(2002, 1, 0),
        At(1600, 12, 31),
        At(30828, 1, 1),
        At(2002, 1, 1, 24),
        At(2002, 1, 1, 0, 60),
        At(2002, 1, 1, 0, 0, 60),
        At(2002, 1, 1, 0, 0, 0, 1000),
    };
    for (const SYSTEMTIME& time : kBad) {
        uint64_t fileTime = 0;
        EXPECT_FALSE(K_SystemTimeToFileTime(time, &fileTime))
            << time.wYear << "-" << time.wMonth << "-" << time.wDay << " " << time.wHour;
    }
    uint64_t fileTime = 0;
    EXPECT_TRUE(K_SystemTimeToFileTime(At(2000, 2, 29), &fileTime)) << "2000 is a leap year";
    EXPECT_FALSE(K_SystemTimeToFileTime(At(1900, 2, 29), &fileTime)) << "1900 is not";
}

// ---------------------------------------------------------------------------------------------
// Date and time texts

struct TextCase {
    int type;
    const char16_t* text;
};

// Friday 13 December 2002, noon UTC, shown in UTC.
const TextCase kDateCases[] = {
    {1, u"Friday, December 13, 2002"},
    {2, u"Fri, Dec 13, 2002"},
    {3, u"December 13, 2002"},
    {4, u"Dec 13, 2002"},
    {5, u"13 December 2002"},
    {6, u"13 Dec 2002"},
    {7, u"12/13/2002"},
    {8, u"13.12.2002"},
    {9, u"2002-12-13"},
    {0, u"Unknown"},
    {10, u"Unknown"},
    {42, u"Unknown"},
    {-1, u"Unknown"},
};

TEST_F(KTime, DateTextTable) {
    platform::SetTimeZone("UTC0");
    for (const TextCase& c : kDateCases)
        EXPECT_EQ(Text(K_FormatDate(c.type, At(2002, 12, 13, 12))), c.text) << "type " << c.type;
    // Single-digit days and months keep their zeros in the numeric forms only.
    EXPECT_EQ(Text(K_FormatDate(8, At(2003, 2, 3))), u"03.02.2003");
    EXPECT_EQ(Text(K_FormatDate(5, At(2003, 2, 3))), u"3 February 2003");
    EXPECT_EQ(Text(K_FormatDate(2, At(2003, 5, 4))), u"Sun, May 4, 2003");
}

// 13:04:05.006 local, then the 12-hour edges.
const TextCase kTimeCases[] = {
    {1, u"1:04 PM"},  {2, u"1:04:05 PM"},   {3, u"1:04:05.006 PM"}, {4, u"13:04"},
    {5, u"13:04:05"}, {6, u"13:04:05.006"}, {0, u"Unknown"},        {7, u"Unknown"},
};

TEST_F(KTime, TimeTextTable) {
    platform::SetTimeZone("UTC0");
    for (const TextCase& c : kTimeCases)
        EXPECT_EQ(Text(K_FormatTime(c.type, At(2002, 12, 13, 13, 4, 5, 6))), c.text)
            << "type " << c.type;

    struct HourCase {
        int hour, minute;
        const char16_t* twelve;
        const char16_t* twentyFour;
    };
    const HourCase kHours[] = {
        {0, 5, u"12:05 AM", u"0:05"},
        {11, 59, u"11:59 AM", u"11:59"},
        {12, 0, u"12:00 PM", u"12:00"},
        {23, 59, u"11:59 PM", u"23:59"},
    };
    for (const HourCase& c : kHours) {
        EXPECT_EQ(Text(K_FormatTime(1, At(2002, 12, 13, c.hour, c.minute))), c.twelve);
        EXPECT_EQ(Text(K_FormatTime(4, At(2002, 12, 13, c.hour, c.minute))), c.twentyFour);
    }
    EXPECT_EQ(Text(K_FormatTime(6, At(2002, 12, 13, 9, 3, 7, 45))), u"9:03:07.045");
}

// The texts show local time: the day, the weekday and the hour move with the zone, and the
// zone's daylight-saving rule applies to the date shown, not to today.
TEST_F(KTime, TextsShowTheLocalTimeOfTheirMoment) {
    platform::SetTimeZone(kPlusFiveThirty);
    EXPECT_EQ(Text(K_FormatDate(1, At(2002, 12, 13, 20, 0))), u"Saturday, December 14, 2002");
    EXPECT_EQ(Text(K_FormatTime(2, At(2002, 12, 13, 20, 0))), u"1:30:00 AM");

    platform::SetTimeZone(kEastern);
    EXPECT_EQ(Text(K_FormatTime(4, At(2002, 12, 13, 17, 5))), u"12:05") << "EST, UTC-5";
    EXPECT_EQ(Text(K_FormatTime(4, At(2002, 7, 4, 16, 0))), u"12:00") << "EDT, UTC-4";
    EXPECT_EQ(Text(K_FormatDate(9, At(2002, 1, 1, 3, 0))), u"2001-12-31");
}

// A time that is not a real date has no names to show.
TEST_F(KTime, TextsOfAnImpossibleTimeAreUnknown) {
    platform::SetTimeZone("UTC0");
    EXPECT_EQ(Text(K_FormatDate(1, At(2002, 13, 1))), u"Unknown");
    EXPECT_EQ(Text(K_FormatDate(3, At(2002, 0, 1))), u"Unknown");
    EXPECT_EQ(Text(K_FormatTime(1, At(2003, 2, 29, 10))), u"Unknown");
}

// The current texts take the UTC wall time and convert it exactly once.
TEST_F(KTime, CurrentTextsShowTheWallTimeInLocalTime) {
    platform::SetTimeZone(kPlusFiveThirty);
    uint64_t now = 0;
    ASSERT_TRUE(K_SystemTimeToFileTime(At(2002, 12, 13, 20, 0, 0, 250), &now));
    m_Clock.SetWallTime(now);
    EXPECT_EQ(Text(K_GetDateText(9)), u"2002-12-14");
    EXPECT_EQ(Text(K_GetTimeText(6)), u"1:30:00.250");
    SYSTEMTIME utc = K_GetSystemTime();
    EXPECT_EQ(utc.wHour, 20);
    EXPECT_EQ(utc.wDayOfWeek, 5) << "Friday";
}

// The file's last write, in local time; a missing file or no path gives 0 and leaves out alone.
TEST_F(KTime, FileTimeTexts) {
    platform::SetTimeZone(kPlusFiveThirty);
    testing_support::TempDir dir;
    dir.WriteFile("save.km1", "x");
    // 2002-12-13 20:00:00 UTC as Unix time.
    const timespec times[2] = {{1039809600, 0}, {1039809600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.Native("save.km1").c_str(), times, 0), 0);

    const std::u16string path = dir.Engine("save.km1");
    K_String out;
    ASSERT_TRUE(K_GetFileDateText(path.c_str(), 1, out));
    EXPECT_EQ(Text(out), u"Saturday, December 14, 2002");
    ASSERT_TRUE(K_GetFileTimeText(path.c_str(), 4, out));
    EXPECT_EQ(Text(out), u"1:30");

    out = u"kept";
    const std::u16string missing = dir.Engine("missing.km1");
    EXPECT_FALSE(K_GetFileDateText(missing.c_str(), 1, out));
    EXPECT_FALSE(K_GetFileTimeText(missing.c_str(), 1, out));
    EXPECT_FALSE(K_GetFileTimeText(nullptr, 1, out));
    EXPECT_EQ(Text(out), u"kept");
}

// ---------------------------------------------------------------------------------------------
// Locale conventions

struct DateOrderCase {
    const char* format;
    int order;
};
const DateOrderCase kDateOrders[] = {
    {"%m/%d/%y", 0},   {"%D", 0},       {"%d.%m.%Y", 1}, {"%d/%m/%Y", 1},     {"%e %B %Y", 1},
    {"%-d.%-m.%Y", 1}, {"%Y-%m-%d", 2}, {"%F", 2},       {"%Y年%m月%d日", 2}, {"%Ey/%Om/%Od", 2},
    {"%x", -1},        {"", -1},        {"%d.%m.", -1},  {"100%% %d", -1},
};

struct ClockCase {
    const char* format;
    bool twentyFour;
};
const ClockCase kClockFormats[] = {
    {"%H:%M:%S", true},     {"%T", true},        {"%k.%M", true},   {"%R", true},    {"%r", false},
    {"%I:%M:%S %p", false}, {"%l:%M %P", false}, {"%OI:%M", false}, {"%M:%S", true},
};

TEST_F(KTime, LocaleFormatsGiveTheDateOrderAndClock) {
    for (const DateOrderCase& c : kDateOrders)
        EXPECT_EQ(platform::DateOrderOfFormat(c.format), c.order) << c.format;
    for (const ClockCase& c : kClockFormats)
        EXPECT_EQ(platform::FormatUses24HourClock(c.format), c.twentyFour) << c.format;
}

// The C locale writes dates month first and times on a 24-hour clock.
TEST_F(KTime, TheCLocaleIsMonthFirstOnA24HourClock) {
    const char* saved = std::getenv("LC_ALL");
    std::optional<std::string> previous;
    if (saved) previous = saved;
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(GetLocaleDateFormat(), 7);
    EXPECT_EQ(Is24HourClock(), 1);
    if (previous)
        setenv("LC_ALL", previous->c_str(), 1);
    else
        unsetenv("LC_ALL");
}

} // namespace ktime_test
