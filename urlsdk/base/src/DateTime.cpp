/*
 * Keeps points in time as seconds since 1970 and converts them to and from calendar fields and
 * text. Formatting goes through gmtime_r, so a local time is stored with its UTC offset already
 * added and prints as wall-clock time. Text is made and parsed in the C locale, whatever locale
 * the process uses. Differences between times have a small formatter of their own.
 */
#include "drx/DateTime.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <locale.h>

// Patterns are the callers' own (strftime style); nothing formats outside input.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace drx {

namespace {

constexpr size_t kFormatBufferSize = 1024;

// Switches the calling thread to the C locale for the life of the object.
class CLocaleScope {
public:
    // uselocale changes the calling thread alone, unlike setlocale, so other threads keep their
    // locale.
    CLocaleScope() : m_previous(::uselocale(cLocale())) {}
    ~CLocaleScope() { ::uselocale(m_previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    static locale_t cLocale()
    {
        // Created once and kept for the life of the process, since all scopes share it.
        static locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return c;
    }
    locale_t m_previous;
};

bool isLeap(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1970-01-01 to January 1st of the year, proleptic Gregorian.
int64_t daysBeforeYear(int64_t year)
{
    auto leapsBefore = [](int64_t y) { // leap years in [1, y)
        int64_t p = y - 1;
        // Rounds down, where plain division rounds towards zero. For year 0, p is -1, and
        // floorDiv(-1, 4) is -1 instead of 0.
        auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
        return floorDiv(p, 4) - floorDiv(p, 100) + floorDiv(p, 400);
    };
    // For 1973 this is 365 * 3 + 1 = 1096 days, the extra one coming from 1972.
    return 365 * (year - 1970) + leapsBefore(year) - leapsBefore(1970);
}

int64_t localOffsetSeconds(time_t now)
{
    tm local{};
    if (::localtime_r(&now, &local) == nullptr)
        return 0;
    // Includes daylight saving time if it applies at that moment.
    return local.tm_gmtoff;
}

bool breakDown(int64_t seconds, tm& fields)
{
    time_t t = static_cast<time_t>(seconds);
    return ::gmtime_r(&t, &fields) != nullptr;
}

} // namespace

// Reads the fields as UTC. Months outside 0 to 11 carry into the year; days, hours, minutes and
// seconds are simply added, so day 0 is the last day of the month before.
int64_t _mkgmtime(const tm* fields)
{
    static const int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int64_t year = static_cast<int64_t>(fields->tm_year) + 1900;
    int64_t month = fields->tm_mon;
    year += month / 12;
    month %= 12;
    // The remainder has the sign of the month: -1 gives 11 in the year before, that is December.
    if (month < 0) {
        month += 12;
        year -= 1;
    }
    // The leap day counts from March on: 1 March 2000 is 59 + 1 + 0 = 60 days into its year.
    int64_t days = daysBeforeYear(year) + kDaysBeforeMonth[month] + (month > 1 && isLeap(year) ? 1 : 0) +
                   (fields->tm_mday - 1);
    int64_t seconds = days * 86400 + static_cast<int64_t>(fields->tm_hour) * 3600 +
                      static_cast<int64_t>(fields->tm_min) * 60 + fields->tm_sec;
    // Times before 1970 all become -1. The CDateTime constructor goes through timegm instead and
    // keeps them as negative values.
    return seconds < -1 ? -1 : seconds;
}

// Takes the full year and months from 1 to 12; struct tm counts years from 1900 and months from 0.
// timegm carries values out of range into the next field.
CDateTime::CDateTime(int year, int month, int day, int hour, int minute, int second)
{
    tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    time_t seconds = ::timegm(&fields);
    m_time = seconds == static_cast<time_t>(-1) ? -1 : static_cast<int64_t>(seconds);
}

// Unpacks the MS-DOS format: seven bits of year since 1980, four of month, five of day; then five
// of hour, six of minute and five of seconds in steps of two. 0x5821 with 0x6C3D is 2024-01-01
// 13:33:58.
CDateTime::CDateTime(unsigned short packedDate, unsigned short packedTime)
    : CDateTime(1980 + (packedDate >> 9), (packedDate >> 5) & 0x0F, packedDate & 0x1F, packedTime >> 11,
                (packedTime >> 5) & 0x3F, 2 * (packedTime & 0x1F))
{
}

CDateTime& CDateTime::GetCurrentGMTTime()
{
    m_time = static_cast<int64_t>(::time(nullptr));
    return *this;
}

CDateTime& CDateTime::GetCurrentUTCTime()
{
    return GetCurrentGMTTime();
}

CDateTime& CDateTime::GetCurrentTime()
{
    time_t now = ::time(nullptr);
    // The sum is no longer a true UTC time; it is shifted so that Format, which applies no zone,
    // shows local time.
    m_time = static_cast<int64_t>(now) + localOffsetSeconds(now);
    return *this;
}

// The result is empty if the time can't be split into fields or the text doesn't fit the buffer,
// for which strftime returns 0.
void CDateTime::Format(const char* pattern, std::string& out) const
{
    out.clear();
    tm fields{};
    if (!breakDown(m_time, fields))
        return;
    char buffer[kFormatBufferSize];
    CLocaleScope cLocale;
    size_t length = std::strftime(buffer, sizeof buffer, pattern, &fields);
    out.assign(buffer, length);
}

std::string CDateTime::Format(const char* pattern) const
{
    std::string out;
    Format(pattern, out);
    return out;
}

void CDateTime::Format(const wchar_t* pattern, std::wstring& out) const
{
    out.clear();
    tm fields{};
    if (!breakDown(m_time, fields))
        return;
    wchar_t buffer[kFormatBufferSize];
    CLocaleScope cLocale;
    // The size counts wide characters, not bytes.
    size_t length = std::wcsftime(buffer, kFormatBufferSize, pattern, &fields);
    out.assign(buffer, length);
}

std::string CDateTime::FormatGMT() const
{
    // In the C locale %X is HH:MM:SS, and the day and month names are the English ones HTTP dates
    // need.
    return Format("%a, %d %b %Y %X GMT");
}

std::string CDateTime::FormatGMT(long seconds)
{
    return CDateTime(static_cast<int64_t>(seconds)).FormatGMT();
}

std::string CDateTime::GetRFCGMTDateString()
{
    return CDateTime().GetCurrentGMTTime().FormatGMT();
}

std::string RFCZoneText(long offset)
{
    // Offsets of less than a minute round to zero minutes and get a plus sign, so -0000 can't
    // appear.
    const char* sign = offset > -60 ? "+" : "-";
    long minutes = std::labs(offset) / 60;
    long rest = minutes % 60;
    // Single precision and the +0.4 are how the zone has always been written:
    // 45 minutes round up to a whole hour.
    int value = 100 * static_cast<int>(static_cast<float>(minutes) / 60.0f + 0.4f);
    // Adds the half hour that the line above cuts off. An offset of 19800 seconds is 330 minutes:
    // 5.5 + 0.4 gives 5, so 500 + 30 is written as +0530.
    if (rest >= 29 && rest <= 31)
        value += 30;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%s%04d", sign, value);
    return zone;
}

std::string CDateTime::GetRFCDateString()
{
    time_t now = ::time(nullptr);
    // Taken from the same moment as the time itself, so both stay on the same side of a clock
    // change.
    long offset = static_cast<long>(localOffsetSeconds(now));
    CDateTime local(static_cast<int64_t>(now) + offset);
    return local.Format("%a, %d %b %Y %X") + " " + RFCZoneText(offset);
}

bool CDateTime::ParseGMT(const std::string& text, long& seconds)
{
    tm fields{};
    const char* end;
    {
        CLocaleScope cLocale;
        end = ::strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &fields);
    }
    // strptime returns null when the text doesn't match, and seconds then keeps its old value.
    // Text after GMT is not looked at.
    if (end == nullptr)
        return false;
    seconds = static_cast<long>(_mkgmtime(&fields));
    return true;
}

// Splits the span into days and the rest below a day. 93784 seconds are 1 day, 26 - 24 = 2 hours,
// 1563 - 1560 = 3 minutes and 4 seconds, so "%D %H:%M:%S" gives "1 02:03:04".
std::string CDateTimeSpan::Format(const char* pattern) const
{
    int64_t days = m_span / 86400;
    int64_t hoursTotal = m_span / 3600;
    int64_t hours = hoursTotal - days * 24;
    int64_t minutes = m_span / 60 - hoursTotal * 60;
    int64_t seconds = m_span % 60;
    std::string out;
    char field[32];
    for (const char* p = pattern; *p && out.size() < kFormatBufferSize - 1; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        ++p;
        switch (*p) {
        // A percent sign at the very end: returning here keeps the loop from stepping past the
        // terminator.
        case '\0':
            return out;
        case 'D':
            std::snprintf(field, sizeof field, "%ld", static_cast<long>(days));
            break;
        case 'H':
            std::snprintf(field, sizeof field, "%02d", static_cast<int>(hours));
            break;
        case 'M':
            std::snprintf(field, sizeof field, "%02d", static_cast<int>(minutes));
            break;
        case 'S':
            std::snprintf(field, sizeof field, "%02d", static_cast<int>(seconds));
            break;
        // An unknown letter stands for itself, which also makes %% print a single percent sign.
        default:
            field[0] = *p;
            field[1] = '\0';
            break;
        }
        out += field;
    }
    // The loop checks the length before a field is added, so the last one may go over the limit of
    // 1023 characters and is cut off.
    if (out.size() > kFormatBufferSize - 1)
        out.resize(kFormatBufferSize - 1);
    return out;
}

} // namespace drx
