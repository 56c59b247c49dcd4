#include "Session.h"

namespace RAVOSDK {

void CSession::Init(const std::string& connectionString, const std::string& host, uint16_t port)
{
    m_sHost = host;
    m_nPort = port;
    CPtr<CSettings> settings = MakeObject<CSettings>();
    settings->Init(connectionString.c_str());
    m_settings = settings;
}

int32_t CSession::GetCommStatus()
{
    throw CCommError("Still unable to connect to Datacenter", 201);
}

int32_t CSession::GetLastCommStatus(ravostring& description) const
{
    description.assign(m_sLastStatusText.c_str());
    return m_nLastStatus;
}

void CSession::AuthenticateEx(const char*, ravostring&, ravostring&, int32_t&)
{
    throw CCommError("Still unable to connect to Datacenter", 201);
}

} // namespace RAVOSDK
