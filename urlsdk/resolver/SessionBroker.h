#pragma once

// The session broker, built in part: it names the centres, resolves a name
// through the host-name callback and asks the DNS-over-HTTP endpoint; its
// worker thread idles and it never connects yet.

#include "DnsOverHttpCache.h"
#include "RAVOObject.h"
#include "Session.h"
#include "Settings.h"
#include "drx/RefCount.h"
#include "drx/Socket.h"
#include "drx/Sync.h"
#include "drx/Thread.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace RAVOSDK {

class CMain;

class CSessionBroker {
public:
    CSessionBroker() = default;
    CSessionBroker(const CSessionBroker&) = delete;
    CSessionBroker& operator=(const CSessionBroker&) = delete;
    ~CSessionBroker();

    void Init(const std::string& serverAddressPattern, const std::string& connectionString,
              drx::DRXGetHostByNameFunc resolver, int centres, CMain* main);
    void StartThread();
    void StopThread();

    // Throws CCommError 201 while no session can be made.
    void GetSession(CPtr<CSession>& session);
    // True with the current session; otherwise an unconnected one and whether
    // stored details could be loaded into it.
    bool GetSafeSession(CPtr<CSession>& session);

    bool GetBackgroundConnectionStatus() const { return m_bBackgroundConnection.load(); }
    void SetBackgroundConnectionStatus(bool status);
    void SetGetHostByName(drx::DRXGetHostByNameFunc resolver) { m_resolver.store(resolver); }
    drx::DRXGetHostByNameFunc GetHostByName() const { return m_resolver.load(); }

    const std::vector<std::string>& GetCenterHosts() const { return m_centerHosts; }
    bool IsThreadRunning() const { return static_cast<bool>(m_worker); }

    // One name through the resolver: true, with the dotted address, only
    // when it gives exactly one address.
    static bool ResolveHost(drx::DRXGetHostByNameFunc resolver, const std::string& host, std::string& address);
    // One address per centre from the DNS-over-HTTP endpoint, asked through
    // the settings' proxy once its last answer's TTL has passed; a centre
    // it does not name keeps its current address.
    void DnsOverHttp(const CSettings& settings, const std::vector<std::string>& current,
                     std::vector<std::string>& addresses);

    // The centre's host name: the pattern with each "%d" replaced by the number.
    // The pattern is outside text, so it is never used as a format.
    static std::string CenterHost(const std::string& pattern, int number);

private:
    static unsigned int WorkerThread(void* broker);

    std::vector<std::string> m_centerHosts;
    std::string m_sConnectionString;
    std::atomic<drx::DRXGetHostByNameFunc> m_resolver{nullptr};
    std::atomic<bool> m_bBackgroundConnection{true};
    CRefCount<drx::DRXThread> m_worker;
    DRXEvent m_idle{false, true};
    CDnsOverHttpCache m_dnsOverHttp; // the worker's only

};

} // namespace RAVOSDK
