#include "SessionBroker.h"

#include "RAVOException.h"
#include "Settings.h"
#include "drx/DateTime.h"
#include "drx/Trace.h"
#include "drx/http/HttpClient.h"
#include "drx/http/HttpMessage.h"
#include "drx/http/HttpUrl.h"

#include <arpa/inet.h>

namespace RAVOSDK {

CSessionBroker::~CSessionBroker()
{
    StopThread();
}

std::string CSessionBroker::CenterHost(const std::string& pattern, int number)
{
    std::string host;
    const std::string digits = std::to_string(number);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 2, "%d") == 0) {
            host += digits;
            ++i;
        } else {
            host += pattern[i];
        }
    }
    return host;
}

bool CSessionBroker::ResolveHost(drx::DRXGetHostByNameFunc resolver, const std::string& host, std::string& address)
{
    if (!resolver)
        return false;
    drx::ResolverRecord record(1);
    if (resolver(host.c_str(), record.record(), 1) != 1)
        return false;
    in_addr in{};
    in.s_addr = record.record()->addresses[0];
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &in, text, sizeof text))
        return false;
    address = text;
    return true;
}

void CSessionBroker::DnsOverHttp(const CSettings& settings, const std::vector<std::string>& current,
                                 std::vector<std::string>& addresses)
{
    int64_t now = drx::CDateTime().GetCurrentGMTTime().GetTime();
    if (m_dnsOverHttp.IsDue(now)) {
        try {
            drx::http::DRXURL url(drx::http::DRXURL::eHttp, 80);
            url.SetHostName(settings.m_sDnsOverHttpServer);
            url.SetPath(CDnsOverHttpCache::Query(m_centerHosts));
            url.setProxyConfig({settings.m_sProxyAddress, settings.m_nProxyPort, settings.m_sProxyUserName,
                                settings.m_sProxyPassword, settings.m_sProxyUserDomain});
            drx::http::DRXHttpClient client(settings.m_bTrace, drx::http::DRXHttpClient::eGet);
            client.SetConnectTimeout(static_cast<uint32_t>(settings.m_nConnectTimeout));
            client.SetConnectRetries(static_cast<int32_t>(settings.m_nConnectRetries));
            client.SetSendTimeout(static_cast<uint32_t>(settings.m_nSendTimeout));
            client.SetReceiveTimeout(static_cast<uint32_t>(settings.m_nReceiveTimeout));
            client.SetRequestTimeout(static_cast<uint32_t>(settings.m_nRequestTimeout));
            client.Connect(url, static_cast<drx::http::DRXHttpClient::HttpPxyAuthType>(settings.m_nProxyAuthType));
            drx::http::DRXHttpRequest request;
            client.Navigate(request);
            drx::http::DRXHttpResponse response;
            client.ReadResponse(response);
            if (response.GetStatusCode() == 200) {
                const auto& body = response.GetBody();
                m_dnsOverHttp.Parse(std::string(reinterpret_cast<const char*>(body.GetBuffer()), body.GetLength()),
                                    now);
            }
        } catch (const drx::http::DRXHttpClient::CException& e) {
            DrxTrace("CSessionBroker::DnsOverHttp() - Got exception: %s", e.what());
        }
    }
    addresses = m_dnsOverHttp.Addresses(m_centerHosts, current);
}

void CSessionBroker::Init(const std::string& serverAddressPattern, const std::string& connectionString,
                          drx::DRXGetHostByNameFunc resolver, int centres, CMain*)
{
    DrxTrace("CSessionBroker::Init() - Entered, this = 0x%x",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    {
        CPtr<CSettings> settings = MakeObject<CSettings>();
        settings->Init(connectionString.c_str());
    }
    m_sConnectionString = connectionString;
    m_resolver.store(resolver);
    m_centerHosts.clear();
    for (int number = 1; number <= centres; ++number)
        m_centerHosts.push_back(CenterHost(serverAddressPattern, number));
    DrxTrace("CSessionBroker::Init() - Exit, this = 0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

unsigned int CSessionBroker::WorkerThread(void* argument)
{
    auto* broker = static_cast<CSessionBroker*>(argument);
    // Nothing to connect to yet: wait until StopThread cancels the thread.
    for (;;)
        broker->m_idle.Lock(5000);
}

void CSessionBroker::StartThread()
{
    if (!m_worker)
        drx::DRXBeginThread(m_worker, &CSessionBroker::WorkerThread, this);
}

void CSessionBroker::StopThread()
{
    if (m_worker) {
        m_worker->Cancel();
        m_worker->Join();
        m_worker.reset();
    }
}

void CSessionBroker::GetSession(CPtr<CSession>&)
{
    throw CCommError("Still unable to connect to Datacenter", 201);
}

bool CSessionBroker::GetSafeSession(CPtr<CSession>& session)
{
    DrxTrace("CSessionBroker::GetSafeSession() - Create a dummy session");
    CPtr<CSession> dummy = MakeObject<CSession>();
    dummy->Init(std::string(), std::string(), m_sConnectionString.c_str());
    bool loaded = dummy->LoadAuthenticationDetails();
    session = dummy;
    return loaded;
}

void CSessionBroker::SetBackgroundConnectionStatus(bool status)
{
    m_bBackgroundConnection.store(status);
    DrxTrace("CSessionBroker::SetBackgroundConnectionStatus() - Set to %d", status ? 1 : 0);
}

} // namespace RAVOSDK
