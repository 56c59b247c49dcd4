#include "SessionBroker.h"

#include "RAVOException.h"
#include "Settings.h"
#include "drx/Trace.h"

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
