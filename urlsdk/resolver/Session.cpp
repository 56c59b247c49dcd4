#include "Session.h"

#include "drx/Trace.h"

namespace RAVOSDK {

std::atomic<int32_t> CSession::s_lRequestID{0};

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

int32_t CSession::GetLastCommStatus()
{
    drx::DRXScopedLock lock(m_StatusLock);
    return m_eLastCommStatus;
}

int32_t CSession::GetLastCommStatus(ravostring& description)
{
    drx::DRXScopedLock lock(m_StatusLock);
    description.assign(m_strLastCommStatus.c_str());
    return m_eLastCommStatus;
}

void CSession::SetLastCommStatus(e_InternalCommStatus status, const std::string& text)
{
    drx::DRXScopedLock lock(m_StatusLock);
    m_eLastCommStatus = status;
    m_strLastCommStatus = text;
}

void CSession::AuthenticateEx(const char*, ravostring&, ravostring&, int32_t&)
{
    throw CCommError("Still unable to connect to Datacenter", 201);
}

void CSession::TriggerFailOver(const std::string& text)
{
    SetLastCommStatus(eCommStatusDown, text);
    if (m_failOver)
        m_failOver();
}

int CSession::ValidateHttpStatusCode(int status)
{
    bool failOver = (status >= 301 && status <= 307) || (status >= 500 && status <= 511) || status == 520 ||
                    status == 522 || status == 598 || status == 599;
    return failOver ? 202 : 0;
}

namespace {

std::string GeneralText(int32_t status, const std::string& text)
{
    return "GeneralError: " + std::to_string(status) + " - " + text;
}

} // namespace

void CSession::CheckResponse(const CProtocolResponse& response)
{
    const std::string& text = response.m_sStatusText;
    switch (response.m_nStatus) {
    case 0:
        SetLastCommStatus(eCommStatusUp, "Center is Up");
        return;
    case 513:
        throw CAuthError(text, 301);
    case 515:
        // The centre refuses the session: down, but no other centre is
        // asked for, since the next one would refuse it too.
        SetLastCommStatus(eCommStatusDown, text);
        throw CAuthError(text, 302);
    case 516:
        throw CAuthError(text, 300);
    case 1025:
        SetLastCommStatus(eCommStatusDown, text);
        throw CCommError(text, 201);
    default:
        throw CGeneralError(GeneralText(response.m_nStatus, text), 400);
    }
}

void CSession::CheckResponseOP(const CProtocolResponseOP& op)
{
    const std::string& text = op.m_sStatusText;
    switch (op.m_nStatus) {
    case 0:
        return;
    case 513:
        throw CAuthError(text, 301);
    case 515:
        throw CAuthError(text, 302);
    case 516:
        throw CAuthError(text, 300);
    default:
        throw CGeneralError(GeneralText(op.m_nStatus, text), 400);
    }
}

void CSession::OnParsingError()
{
    DrxTrace("CSession::OnParsingError() - Initiate failover.");
    int64_t count = ++m_nParsingErrors;
    int64_t retries = m_settings ? m_settings->m_nProtocolRetries : 5;
    if (count < retries)
        return;
    m_nParsingErrors -= count;
    TriggerFailOver("Request parsing error");
}

} // namespace RAVOSDK
