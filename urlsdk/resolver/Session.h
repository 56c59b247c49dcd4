#pragma once

// Stand-in for the resolver session until the resolver client is built: it
// parses its own settings and has never talked to a centre.

#include "RAVOException.h"
#include "RAVOObject.h"
#include "RAVOString.h"
#include "Settings.h"

#include <cstdint>
#include <string>

namespace RAVOSDK {

class CSession : public IObject {
public:
    // Parses the session's own settings; host and port name the centre.
    void Init(const std::string& connectionString, const std::string& host, uint16_t port);

    int32_t GetCommStatus();
    // -1 while no exchange has been made.
    int32_t GetLastCommStatus() const { return m_nLastStatus; }
    int32_t GetLastCommStatus(ravostring& description) const;
    void AuthenticateEx(const char* text, ravostring& out1, ravostring& out2, int32_t& value);
    bool LoadAuthenticationDetails() { return false; }

    const CPtr<CSettings>& GetSettings() const { return m_settings; }

private:
    CPtr<CSettings> m_settings;
    std::string m_sHost;
    uint16_t m_nPort = 0;
    int32_t m_nLastStatus = -1;
    std::string m_sLastStatusText;
};

} // namespace RAVOSDK
