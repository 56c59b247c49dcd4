/*
 * Turns the settings text into member values, whether it comes from a stream through Read or from
 * a caller through SetText. Both store the raw text first and then call Init, which parses
 * m_sText. Init hands the parsed headers to m_rozIzu before it reads its own keys. Write sends the
 * stored text and not the parsed values, so a change made directly to a member is not written.
 */
#include "ExtSettings.h"

#include "ResolverString.h"
#include "drx/MimeHeaderParser.h"
#include "drx/Trace.h"

#include <cstdlib>

namespace RAVOSDK {

void CExtSettings::Read(VXStream& stream)
{
    CResolverString<unsigned short, char> text;
    text.ReadFromStream(stream);
    m_sText = text.m_sText;
    DrxTrace("CExtSettings::Read() - ExtSettings:\n%s", m_sText.c_str());
    Init();
}

void CExtSettings::Write(VXStream& stream) const
{
    CResolverString<unsigned short, char>(m_sText).WriteToStream(stream);
    DrxTrace("CExtSettings::Write() - ExtSettings:\n%s", m_sText.c_str());
}

void CExtSettings::SetText(const std::string& text)
{
    m_sText = text;
    Init();
}

void CExtSettings::Init()
{
    drx::CMimeHeaderParser headers;
    headers.Assign(m_sText.data(), static_cast<uint32_t>(m_sText.size()), false);
    m_rozIzu.Init(headers);

    std::string value;
    // An absent interval key gives 5 or 60 minutes and overwrites what the member held. A value of
    // 2 becomes 2 * 60000 = 120000.
    int32_t shortMinutes = headers.get("X-ShortSyncInterval", value) ? std::atoi(value.c_str()) : 5;
    int32_t longMinutes = headers.get("X-LongSyncInterval", value) ? std::atoi(value.c_str()) : 60;
    m_nShortSyncInterval = static_cast<int32_t>(static_cast<int64_t>(shortMinutes) * 60000);
    m_nLongSyncInterval = static_cast<int32_t>(static_cast<int64_t>(longMinutes) * 60000);
    if (headers.get("X-Backoff-Enabled", value) && std::atoi(value.c_str()) != 0)
        m_bBackoffEnabled = true;
    if (headers.get("X-EnableSleepMode", value) && std::atoi(value.c_str()) != 0)
        m_bEnableSleepMode = true;
    // Zero or non-numeric text leaves the idle time as it was.
    if (headers.get("X-ConnectionPoolIdleTime", value) && std::atoi(value.c_str()) != 0)
        m_nConnectionPoolIdleTime = std::atoi(value.c_str());
    if (headers.get("X-ReportCountersEnabled", value)) {
        if (std::atoi(value.c_str()) != 0) {
            m_bReportCountersEnabled = true;
            if (headers.get("X-ReportCountersIntervalMin", value))
                m_nReportCountersIntervalMin = std::atoi(value.c_str());
        } else {
            m_bReportCountersEnabled = false;
        }
    }
}

} // namespace RAVOSDK
