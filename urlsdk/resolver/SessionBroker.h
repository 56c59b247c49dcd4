#pragma once

// The session broker: the resolver centres, the one current session through
// which every request of a library instance goes, and the background worker
// that keeps it up. Sessions are created to a centre, authenticated or given
// stored or inherited authentication, and replaced when they go down, when
// their ticket nears its end or when another centre answers clearly faster.
//
// Lock order: the session lock, then the authentication lock, then a
// session's own locks. The current-session pointer has its own short lock,
// held only while a reference is copied.

#include "CenterInfo.h"
#include "DnsOverHttpCache.h"
#include "NetworkLimiter.h"
#include "RAVOObject.h"
#include "Session.h"
#include "Settings.h"
#include "drx/RefCount.h"
#include "drx/Socket.h"
#include "drx/Sync.h"
#include "drx/Thread.h"
#include "drx/http/CurlWrapper.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace RAVOSDK {

class CMain;

// Set on the broker's worker and the main object's periodic threads: they
// may create sessions at any time, and a failure they meet wakes nobody.
extern thread_local bool g_tlsBgConnectionThread;

class CSessionBroker : public drx::http::ISession {
public:
    CSessionBroker() = default;
    CSessionBroker(const CSessionBroker&) = delete;
    CSessionBroker& operator=(const CSessionBroker&) = delete;
    ~CSessionBroker() override;

    // The centres are the pattern with 1 to centres in place of its "%d";
    // main may be null (no request limit then).
    void Init(const std::string& serverAddressPattern, const std::string& connectionString,
              drx::DRXGetHostByNameFunc resolver, int centres, CMain* main);
    // Sessions made from now on send through limiter; null for no limit.
    void SetNetworkLimiter(CNetworkLimiter* limiter) { m_pNetworkLimiter = limiter; }

    void CreateCUrlWrapperContainer(const CSettings& settings);
    CRefCount<drx::http::CCURLWrapperContainer> GetCCURLWrapperContainer();
    void TerminateCUrlWrapperContainer();

    void StartThread();
    void StopThread();
    // Ends the worker's wait at once; ignored on a background connection thread.
    void WakeThread();
    bool WakeupEventSignaled() { return m_WakeupEvent.IsSet(); }

    // The current session, created when there is none. Threads other than
    // the background connection threads may cause one creation in the
    // broker's life; then CCommError 201 while no session can be had.
    void GetSession(CPtr<CSession>& session);
    // True with the current session; otherwise an unconnected one and whether
    // stored details could be loaded into it. Never reaches a centre.
    bool GetSafeSession(CPtr<CSession>& session);
    // A session to the centre at that index becomes current. Without
    // forceSwitch an up current session is kept; with it the new session
    // always authenticates afresh.
    void CreateSession(int centre, bool forceSwitch);
    void Authenticate(const CPtr<CSession>& session);
    bool LoadSession(const CPtr<CSession>& session) { return session->LoadAuthenticationDetails(); }
    bool StoreSession(const CPtr<CSession>& session) { return session->StoreAuthenticationDetails(); }
    // Renews the ticket of an up session within 900 s of its end.
    void TestSessionExpiration(const CPtr<CSession>& session);
    // From the curl transport: the current session's centre stopped answering.
    void invalidate(const std::string& reason) override;

    bool GetBackgroundConnectionStatus() const { return m_bBackgroundConnection.load(); }
    void SetBackgroundConnectionStatus(bool status);
    void SetGetHostByName(drx::DRXGetHostByNameFunc resolver) { m_resolver.store(resolver); }
    drx::DRXGetHostByNameFunc GetHostByName() const { return m_resolver.load(); }

    std::vector<std::string> GetCenterHosts();
    int GetCurrentCenter();
    std::string GetCurrentHost();
    bool IsThreadRunning() const { return static_cast<bool>(m_worker); }

    // One name through the resolver: true, with the dotted address, only
    // when it gives exactly one address.
    static bool ResolveHost(drx::DRXGetHostByNameFunc resolver, const std::string& host, std::string& address);
    bool ResolveHost(const std::string& host, std::string& address) { return ResolveHost(m_resolver.load(), host, address); }
    // Every centre's address afresh; a centre that does not resolve keeps
    // its own, unless the first does not and the centres are reached
    // through a proxy: then all come from the DNS-over-HTTP endpoint.
    void ResolveAllHosts();
    // One address per centre from the DNS-over-HTTP endpoint, asked through
    // the settings' proxy once its last answer's TTL has passed; a centre
    // it does not name keeps its current address.
    void DnsOverHttp(const CSettings& settings, const std::vector<std::string>& current,
                     std::vector<std::string>& addresses);

    // The worker's steps, one pass each.
    void DoBackgroundActivity();
    void FindCenterUrgent();
    // Measures every centre, then moves to the fastest when it beats the
    // current one by the swap margin. False when woken meanwhile.
    bool FindBestCenter();

    // The centre's host name: the pattern with each "%d" replaced by the number.
    // The pattern is outside text, so it is never used as a format.
    static std::string CenterHost(const std::string& pattern, int number);

private:
    friend class CSessionBrokerPeer;

    static unsigned int _WorkerThread(void* broker);
    void WorkerThread();
    void ReadSession(CPtr<CSession>& session);
    void WriteSession(const CPtr<CSession>& session);
    // A session to host and address that sends through this broker's
    // transport and wakes its worker when it fails over.
    CPtr<CSession> NewSession(const std::string& host, const std::string& address);
    // The sort and the switch of FindBestCenter, once every centre is measured.
    bool ChooseBestCenter();
    uint32_t MeasureCenter(const CCenterInfo& centre, int index, bool& woken);

    std::vector<CCenterInfo> m_Centers;
    int32_t m_nCenters = 0;
    int32_t m_nCurrentCenter = -1;
    std::string m_strCurrentIP;
    std::string m_strCurrentHost;
    uint32_t m_nPingSwapThreshold = 1;

    std::string m_sConnectionString;
    CMain* m_pMain = nullptr;
    CNetworkLimiter* m_pNetworkLimiter = nullptr;
    std::atomic<drx::DRXGetHostByNameFunc> m_resolver{nullptr};
    std::atomic<bool> m_bBackgroundConnection{true};
    std::atomic<bool> m_bFirstAuthentication{true};
    std::atomic<int32_t> m_nForegroundConnect{1};

    std::mutex m_sessionPointerLock;
    CPtr<CSession> m_Session;
    drx::DRXAPCCriticalSection m_SessionLock;
    drx::DRXAPCCriticalSection m_AuthLock;

    std::mutex m_curlLock;
    CRefCount<drx::http::CCURLWrapperContainer> m_CURLWrapperContainer;

    CRefCount<drx::DRXThread> m_worker;
    DRXEvent m_WakeupEvent{false, false};
    DRXEvent m_startDelay{false, true}; // never set: the worker's cancellable first pause
    CDnsOverHttpCache m_dnsOverHttp; // the worker's only
};

} // namespace RAVOSDK
