/*
 * Turns raw platform clock readings into elapsed milliseconds, rates, smoothed averages and
 * calendar texts. Elapsed time is built from differences: a clock keeps its last raw reading and
 * adds the step since then to a running total, and the rate meter times its intervals on a clock
 * of its own. A calendar text starts from a UTC time, which is checked and packed into 64-bit
 * ticks, shifted to local time and unpacked again before it is printed. A failure on that path
 * comes back as 0 and ends as a fallback text.
 */
#include "k_standard/K_Time.h"

#include "platform/Clock.h"

#include <cfloat>

// ---------------------------------------------------------------------------------------------
// K_Clock

K_Clock::K_Clock() : m_HasPerformanceCounter(0), m_Frequency(0), m_LastTime(0), m_TotalTime(0) {
    Start();
}

// The Windows timer period (timeBeginPeriod / timeEndPeriod) has no counterpart: the Linux
// millisecond counter always has millisecond resolution.
K_Clock::~K_Clock() {
    m_HasPerformanceCounter = 0;
    m_Frequency = 0;
    m_LastTime = 0;
    m_TotalTime = 0;
}

// The counter fields must be set before ReadRaw, which picks its source by them; a last reading
// from the other source would make the next Advance add a meaningless step.
void K_Clock::Start() {
    m_Frequency = platform::ReadPerformanceFrequency();
    m_HasPerformanceCounter = m_Frequency != 0;
    m_LastTime = ReadRaw();
    m_TotalTime = 0;
}

uint64_t K_Clock::ReadRaw() const {
    // Multiplying before dividing keeps the milliseconds: 2500000 counts at 1000000 per second
    // give 2500, where dividing first would give 2000. Testing the frequency too keeps a zero out
    // of the division.
    if (m_HasPerformanceCounter && m_Frequency)
        return platform::ReadPerformanceCounter() * 1000 / m_Frequency;
    return platform::ReadMilliseconds();
}

void K_Clock::Reset() {
    m_LastTime = ReadRaw();
    m_TotalTime = 0;
}

// GetTime and the GetTimeSince methods come through here, so they move the last reading as well.
// Only the step is added, so a total set from outside carries on from its new value.
uint64_t K_Clock::Advance() {
    uint64_t now = ReadRaw();
    m_TotalTime += Delta64(m_LastTime, now);
    m_LastTime = now;
    return m_TotalTime;
}

uint64_t K_Clock::Delta64(uint64_t earlier, uint64_t later) const {
    if (later >= earlier) return later - earlier;
    // The cast keeps the low 32 bits of the difference: from 4294967290 to 5 the result is 10,
    // though 11 milliseconds passed.
    if (!m_HasPerformanceCounter) return uint32_t(later - earlier - 1);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Counters and ticks

int K_PerfTimer::QueryFrequency() {
    m_Frequency = platform::ReadPerformanceFrequency();
    return m_Frequency != 0;
}

void K_PerfTimer::Start() {
    m_StartCount = platform::ReadPerformanceCounter();
}

uint64_t K_GetPerformanceCounter() {
    return platform::ReadPerformanceCounter();
}

float K_SecondsBetween(uint64_t earlier, uint64_t later) {
    uint64_t frequency = platform::ReadPerformanceFrequency();
    if (!frequency) return 0.0f;
    // The subtraction is done on integers because a float has only 24 significant bits; two large
    // counter values turned into floats first could lose the difference between them.
    uint64_t ticks = later >= earlier ? later - earlier : later - earlier - 1;
    return float(ticks) / float(frequency);
}

float K_SecondsSince(uint64_t earlier) {
    return K_SecondsBetween(earlier, K_GetPerformanceCounter());
}

uint32_t K_GetTickCount() {
    return platform::ReadMilliseconds();
}

uint32_t K_TickDelta(uint32_t earlier, uint32_t later) {
    return later >= earlier ? later - earlier : later - earlier - 1;
}

// ---------------------------------------------------------------------------------------------
// K_RateMeter

K_RateMeter::K_RateMeter(float windowSeconds)
    : m_Started(0), m_Window(windowSeconds), m_Seconds(0.0f), m_Amount(0.0f), m_Rate(0.0f),
      m_LastTime(0) {}

K_RateMeter::~K_RateMeter() {
    m_Started = 0;
    m_Window = m_Seconds = m_Amount = m_Rate = 0.0f;
    m_LastTime = 0;
}

void K_RateMeter::Start() {
    m_Started = 1;
    m_Seconds = 0.0f;
    m_Amount = 0.0f;
    m_LastTime = uint32_t(m_Clock.GetTime());
}

// The next Update calls Start again, so the pause after a Reset is not counted as an interval.
// m_Rate stays, and GetRate still gives the last result.
void K_RateMeter::Reset() {
    m_Started = 0;
    m_Seconds = 0.0f;
    m_Amount = 0.0f;
    m_LastTime = 0;
}

float K_RateMeter::Update(uint32_t amount) {
    if (!m_Started) Start();
    uint32_t now = uint32_t(m_Clock.GetTime());
    float seconds = float(m_Clock.GetDelta(m_LastTime, now)) / 1000.0f;
    m_LastTime = now;

    float rate;
    if (m_Window == 0.0f) {
        if (seconds == 0.0f)
            rate = amount == 0 ? 0.0f : FLT_MAX;
        else
            rate = float(amount) / seconds;
    } else {
        m_Seconds += seconds;
        m_Amount += float(amount);
        if (m_Seconds == 0.0f) {
            rate = m_Amount == 0.0f ? 0.0f : FLT_MAX;
        } else {
            // A full window scales older amounts down instead of storing and dropping them. With a
            // window of 2 s holding 100, an update of 50 after 0.5 s makes 150 over 2.5 s; the
            // amount becomes 150 * 2 / 2.5 = 120 and the rate 60.
            if (m_Seconds > m_Window) {
                m_Amount *= m_Window / m_Seconds;
                m_Seconds = m_Window;
            }
            rate = m_Amount / m_Seconds;
        }
    }
    m_Rate = rate;
    return rate;
}

// ---------------------------------------------------------------------------------------------
// Averages

void K_RunningAverage::Reset() {
    // The window is cleared too, so an owner must set it again after Reset, or the average just
    // follows the latest sample.
    m_Window = 0;
    m_Count = 0;
    m_Average = 0.0f;
    m_Sum = 0.0f;
}

void K_RunningAverage::AddSample(float sample) {
    ++m_Count;
    if (m_Window == 0 || m_Count == 0) {
        m_Average = m_Sum = sample;
    } else if (m_Count <= m_Window) {
        m_Sum += sample;
        m_Average = m_Sum / float(m_Count);
    } else {
        // Past samples are not stored, so the current mean stands in for the one that leaves. With
        // a window of 2 and samples 1, 2, 6 the sum becomes 3 + 6 - 1.5 = 7.5 and the average
        // 3.75, where the exact mean is 4.
        m_Sum = m_Sum + sample - m_Average;
        m_Average = m_Sum / float(m_Window);
    }
}

void K_WindowedAverage::AddSample(uint32_t sample) {
    ++m_Count;
    // Either zero would become a divisor below.
    if (m_Window == 0 || m_Count == 0) {
        m_Average = m_Sum = sample;
    } else if (m_Count < m_Window) {
        m_Sum += sample;
        m_Average = m_Sum / m_Count;
    } else {
        m_Sum = m_Sum + sample - m_Average;
        m_Average = m_Sum / m_Window;
    }
}

// ---------------------------------------------------------------------------------------------
// Calendar times

namespace ktime_internal {
namespace {

constexpr int kFirstYear = 1601; // FILETIME's epoch; 1 January 1601 was a Monday
constexpr int kLastYear = 30827; // the last year the system's calendar conversions accept
constexpr uint64_t kTicksPerMillisecond = 10000;
constexpr uint64_t kMillisecondsPerDay = 86400000;

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1 January 1601 to the date, proleptic Gregorian (H. Hinnant's days_from_civil,
// shifted to the FILETIME epoch).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // Years are counted from March, which puts the leap day last. For 1 January 1601 the year
    // becomes 1600, the era 4 and the day of year (153 * 10 + 2) / 5 = 306, so the result is 4 *
    // 146097 + 306 - 584694 = 0.
    year -= month <= 2;
    int64_t era = year / 400;
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 584694; // 584694 = days from 1 March 0 to 1 January 1601
}

void CivilFromDays(int64_t days, int* year, int* month, int* day) {
    days += 584694;
    int64_t era = days / 146097;
    int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days passed so far before dividing by 365. The last term keeps day
    // 146096, the leap day that ends an era, in year 399 instead of 400.
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t shifted = (5 * dayOfYear + 2) / 153;
    *day = int(dayOfYear - (153 * shifted + 2) / 5 + 1);
    *month = int(shifted < 10 ? shifted + 3 : shifted - 9);
    *year = int(yearOfEra + era * 400 + (*month <= 2));
}

} // namespace
} // namespace ktime_internal

int K_SystemTimeToFileTime(const SYSTEMTIME& time, uint64_t* fileTime) {
    if (time.wYear < ktime_internal::kFirstYear || time.wYear > ktime_internal::kLastYear) return 0;
    // The month is checked before the day because DaysInMonth uses it as a table index. 29
    // February 1900 is refused, 29 February 2000 accepted.
    if (time.wMonth < 1 || time.wMonth > 12) return 0;
    if (time.wDay < 1 || time.wDay > ktime_internal::DaysInMonth(time.wYear, time.wMonth)) return 0;
    if (time.wHour > 23 || time.wMinute > 59 || time.wSecond > 59 || time.wMilliseconds > 999)
        return 0;
    uint64_t days = uint64_t(ktime_internal::DaysFromCivil(time.wYear, time.wMonth, time.wDay));
    uint64_t milliseconds = days * ktime_internal::kMillisecondsPerDay +
                            ((time.wHour * 60ull + time.wMinute) * 60 + time.wSecond) * 1000 +
                            time.wMilliseconds;
    *fileTime = milliseconds * ktime_internal::kTicksPerMillisecond;
    return 1;
}

int K_FileTimeToSystemTime(uint64_t fileTime, SYSTEMTIME* time) {
    // Ticks below a millisecond are dropped, so a round trip can come back up to 9999 ticks lower.
    uint64_t milliseconds = fileTime / ktime_internal::kTicksPerMillisecond;
    int64_t days = int64_t(milliseconds / ktime_internal::kMillisecondsPerDay);
    uint64_t ofDay = milliseconds % ktime_internal::kMillisecondsPerDay;
    int year, month, day;
    ktime_internal::CivilFromDays(days, &year, &month, &day);
    // The tick range reaches far past the last year. The check stands before the first write, so a
    // failed call leaves *time as it was.
    if (year > ktime_internal::kLastYear) return 0;
    time->wYear = uint16_t(year);
    time->wMonth = uint16_t(month);
    time->wDayOfWeek = uint16_t((days + 1) % 7);
    time->wDay = uint16_t(day);
    time->wHour = uint16_t(ofDay / 3600000);
    time->wMinute = uint16_t(ofDay / 60000 % 60);
    time->wSecond = uint16_t(ofDay / 1000 % 60);
    time->wMilliseconds = uint16_t(ofDay % 1000);
    return 1;
}

// utc is read in full before local is written, so both may be the same object.
int K_SystemTimeToLocal(const SYSTEMTIME& utc, SYSTEMTIME* local) {
    uint64_t fileTime = 0, localTime = 0;
    if (!K_SystemTimeToFileTime(utc, &fileTime)) return 0;
    if (!platform::FileTimeToLocalFileTime(fileTime, &localTime)) return 0;
    return K_FileTimeToSystemTime(localTime, local);
}

SYSTEMTIME K_GetSystemTime() {
    SYSTEMTIME now{};
    if (!K_FileTimeToSystemTime(platform::ReadWallTime(), &now)) K_FileTimeToSystemTime(0, &now);
    return now;
}

// ---------------------------------------------------------------------------------------------
// Date and time texts

namespace ktime_internal {
namespace {

// Weekdays by SYSTEMTIME day of week, then the months (month m at m + 6), then AM and PM.
const char16_t* const kTimeNames[21] = {
    u"Sunday",  u"Monday",    u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday",
    u"January", u"February",  u"March",   u"April",     u"May",      u"June",   u"July",
    u"August",  u"September", u"October", u"November",  u"December", u"AM",     u"PM"};
constexpr int kAmName = 19;
constexpr int kPmName = 20;
const char16_t* const kUnknown = u"Unknown";

} // namespace
} // namespace ktime_internal

K_String K_FormatDate(int type, const SYSTEMTIME& time) {
    K_String text;
    SYSTEMTIME local{};
    // The names below are indexed by the converted time, which is always a real date.
    if (type < 1 || type > 9 || !K_SystemTimeToLocal(time, &local)) {
        text = ktime_internal::kUnknown;
        return text;
    }
    const char16_t* weekday = ktime_internal::kTimeNames[local.wDayOfWeek];
    const char16_t* month = ktime_internal::kTimeNames[local.wMonth + 6];
    int day = local.wDay, monthNumber = local.wMonth, year = local.wYear;
    // For Sunday, 5 March 2023 type 1 gives "Sunday, March 5, 2023", type 2 "Sun, Mar 5, 2023",
    // type 6 "5 Mar 2023", type 7 "03/05/2023", type 8 "05.03.2023" and type 9 "2023-03-05".
    switch (type) {
    case 1:
        text.FormatWide(u"%s, %s %d, %d", weekday, month, day, year);
        break;
    case 2:
        text.FormatWide(u"%.3s, %.3s %d, %d", weekday, month, day, year);
        break;
    case 3:
        text.FormatWide(u"%s %d, %d", month, day, year);
        break;
    case 4:
        text.FormatWide(u"%.3s %d, %d", month, day, year);
        break;
    case 5:
        text.FormatWide(u"%d %s %d", day, month, year);
        break;
    case 6:
        text.FormatWide(u"%d %.3s %d", day, month, year);
        break;
    case 7:
        text.FormatWide(u"%02d/%02d/%04d", monthNumber, day, year);
        break;
    case 8:
        text.FormatWide(u"%02d.%02d.%04d", day, monthNumber, year);
        break;
    default:
        text.FormatWide(u"%04d-%02d-%02d", year, monthNumber, day);
        break;
    }
    return text;
}

K_String K_FormatTime(int type, const SYSTEMTIME& time) {
    K_String text;
    SYSTEMTIME local{};
    if (type < 1 || type > 6 || !K_SystemTimeToLocal(time, &local)) {
        text = ktime_internal::kUnknown;
        return text;
    }
    int hour = local.wHour, minute = local.wMinute, second = local.wSecond;
    int millisecond = local.wMilliseconds;
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    const char16_t* half =
        ktime_internal::kTimeNames[hour < 12 ? ktime_internal::kAmName : ktime_internal::kPmName];
    // Types 1 to 3 use the 12-hour clock, 4 to 6 the 24-hour one. The precision in %.02d pads with
    // zeros, so five past nine is 9:05 and not 9:5.
    switch (type) {
    case 1:
        text.FormatWide(u"%d:%.02d %s", hour12, minute, half);
        break;
    case 2:
        text.FormatWide(u"%d:%.02d:%.02d %s", hour12, minute, second, half);
        break;
    case 3:
        text.FormatWide(u"%d:%.02d:%.02d.%.03d %s", hour12, minute, second, millisecond, half);
        break;
    case 4:
        text.FormatWide(u"%d:%.02d", hour, minute);
        break;
    case 5:
        text.FormatWide(u"%d:%.02d:%.02d", hour, minute, second);
        break;
    default:
        text.FormatWide(u"%d:%.02d:%.02d.%0.3d", hour, minute, second, millisecond);
        break;
    }
    return text;
}

// Reads the clock on each call, so a date and a time fetched separately can fall on either side of
// midnight.
K_String K_GetDateText(int type) {
    return K_FormatDate(type, K_GetSystemTime());
}

K_String K_GetTimeText(int type) {
    return K_FormatTime(type, K_GetSystemTime());
}

int Is24HourClock() {
    return platform::LocaleUses24HourClock() ? 1 : 0;
}

// The result can go straight to K_FormatDate, where 0 is not a valid type and gives the unknown
// text.
int GetLocaleDateFormat() {
    switch (platform::LocaleDateOrder()) {
    case 0:
        return 7;
    case 1:
        return 8;
    case 2:
        return 9;
    default:
        return 0;
    }
}
