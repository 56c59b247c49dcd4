#pragma once

// The centre's settings text ("X-" header lines) and the values parsed from
// it. Nothing in the text is an error: absent keys keep what the members hold.

#include "RozIzuExSettings.h"

#include <cstdint>
#include <string>

namespace RAVOSDK {

class VXStream;

class CExtSettings {
public:
    virtual ~CExtSettings() = default;

    // One 16-bit resolver string, then Init.
    virtual void Read(VXStream& stream);
    virtual void Write(VXStream& stream) const;
    virtual void Init();

    // Replaces the raw text and parses it.
    void SetText(const std::string& text);
    const std::string& GetText() const { return m_sText; }

    bool m_bBackoffEnabled = false;
    int32_t m_nConnectionPoolIdleTime = 3000;
    bool m_bEnableSleepMode = false;
    CRozIzuExSettings m_rozIzu;
    int32_t m_nShortSyncInterval = 300000;
    int32_t m_nLongSyncInterval = 3600000;
    bool m_bReportCountersEnabled = true;
    int32_t m_nReportCountersIntervalMin = 20;

private:
    std::string m_sText;
};

} // namespace RAVOSDK
