#pragma once

// Points in time as seconds since 1970-01-01 00:00:00 UTC. Formatting and
// parsing always run in the C locale, whatever locale the host has set.

#include <cstdint>
#include <ctime>
#include <string>

namespace drx {

// The UTC calendar fields to seconds since the epoch; times before the epoch give -1.
int64_t _mkgmtime(const tm* fields);

class CDateTime {
public:
    CDateTime() = default;
    explicit CDateTime(int64_t seconds) : m_time(seconds) {}
    // A UTC calendar time (month 1-12); -1 when it cannot be represented.
    CDateTime(int year, int month, int day, int hour, int minute, int second);
    // MS-DOS packed date and time.
    CDateTime(unsigned short packedDate, unsigned short packedTime);

    CDateTime& GetCurrentGMTTime();
    CDateTime& GetCurrentUTCTime();
    // The local wall-clock reading expressed as seconds.
    CDateTime& GetCurrentTime();

    int64_t GetTime() const { return m_time; }
    void SetTime(int64_t seconds) { m_time = seconds; }

    std::string Format(const char* pattern) const;
    void Format(const char* pattern, std::string& out) const;
    void Format(const wchar_t* pattern, std::wstring& out) const;
    std::string FormatGMT() const;
    static std::string FormatGMT(long seconds);
    static std::string GetRFCGMTDateString();
    static std::string GetRFCDateString();
    static bool ParseGMT(const std::string& text, long& seconds);

    bool operator==(const CDateTime& other) const { return m_time == other.m_time; }

private:
    int64_t m_time = 0;
};

class CDateTimeSpan {
public:
    explicit CDateTimeSpan(int64_t seconds = 0) : m_span(seconds) {}
    int64_t GetSpan() const { return m_span; }
    // %D days, %H hours, %M minutes, %S seconds; "%" and any other character gives that character.
    std::string Format(const char* pattern) const;

private:
    int64_t m_span;
};

// The zone text of GetRFCDateString for an offset east of UTC in seconds ("+0530").
std::string RFCZoneText(long offsetSeconds);

} // namespace drx
