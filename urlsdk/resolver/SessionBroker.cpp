/*
 * Keeps one shared session to one of several numbered centres and replaces it when its centre
 * fails, its ticket nears its end or another centre answers clearly faster. Callers take the
 * session through GetSession, which may create the first one; after that a worker thread repairs,
 * renews and re-chooses it, on a timer or when a session reports an error. Every replacement goes
 * through CreateSession, which publishes the new session last. m_SessionLock covers the centre
 * list and the whole creation, while the session pointer has its own short lock so that readers
 * need not wait for network traffic. Init has to run before sessions are made or the worker
 * starts.
 */
#include "SessionBroker.h"

#include "RAVOException.h"
#include "Settings.h"
#include "drx/DateTime.h"
#include "drx/Trace.h"
#include "drx/http/HttpClient.h"
#include "drx/http/HttpMessage.h"
#include "drx/http/HttpUrl.h"

#include <algorithm>
#include <arpa/inet.h>
#include <sys/time.h>

namespace RAVOSDK {

// Set once at the start of WorkerThread. It exempts that thread from the foreground permit in
// GetSession and keeps its own session errors from waking it again.
thread_local bool g_tlsBgConnectionThread = false;

namespace {

// Cuts the pointer to the width of unsigned, because the trace formats print it with 0x%x. The
// result identifies an object in the log and cannot be turned back into a pointer on 64-bit
// platforms.
unsigned PointerText(const void* pointer)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer));
}

// A null session counts as not up, and so does one whose status is still unknown.
bool IsUp(const CPtr<CSession>& session)
{
    return session && session->GetLastCommStatus() == eCommStatusUp;
}

int64_t NowGmtSeconds()
{
    return drx::CDateTime().GetCurrentGMTTime().GetTime();
}

// Wall-clock time, used here for differences only: 2 s and 500 us become 2000500.
int64_t NowMicroseconds()
{
    timeval now{};
    ::gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

} // namespace

CSessionBroker::~CSessionBroker()
{
    // The worker has to be joined first, since its passes use the container and the members that
    // are destroyed after this body.
    StopThread();
    TerminateCUrlWrapperContainer();
}

// Replaces each "%d" in the pattern with the number and copies everything else, so "c%d.test" with
// 3 gives "c3.test". No printf formatting is involved; a lone "%" at the end is compared as a
// single character, does not match and is copied.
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
                          drx::DRXGetHostByNameFunc resolver, int centres, CMain* main)
{
    DrxTrace("CSessionBroker::Init() - Entered, this = 0x%x", PointerText(this));
    m_sConnectionString = connectionString;
    m_resolver.store(resolver);
    m_pMain = main;
    CPtr<CSettings> settings = MakeObject<CSettings>();
    settings->Init(connectionString.c_str());

    // Without best-centre pinging the history holds one entry and the swap threshold keeps the
    // value it had.
    uint32_t windowSize = 1;
    if (settings->m_bBestCenterPing) {
        windowSize = settings->m_nPingHistoryWinSize;
        m_nPingSwapThreshold = settings->m_nPingSwapThreshold;
    }
    DrxTrace("CSessionBroker::Init() - pingHistoryWindowsize %u", windowSize);
    m_Centers.clear();
    m_nCenters = 0;
    // Host numbers start at 1 but indexes into m_Centers at 0: with three centres, host number 1
    // is index 0 and valid indexes run from 0 to 2. Sorting by latency later breaks even this
    // relation, so a host must be looked up by name.
    for (int number = 1; number <= centres; ++number) {
        m_Centers.emplace_back(CenterHost(serverAddressPattern, number), windowSize);
        ++m_nCenters;
        DrxTrace("CSessionBroker::Init() - Creating host %s", m_Centers.back().m_strHost.c_str());
    }
    if (settings->m_bUseLibcurl) {
        // Libcurl is initialised before the container that uses it is built. With "UseLibcurl" off
        // no container exists, and the other methods have to cope with a null one.
        drx::http::CUrlWrapperProvider::InitCurl();
        CreateCUrlWrapperContainer(*settings);
    }
    DrxTrace("CSessionBroker::Init() - Exit, this = 0x%x", PointerText(this));
}

void CSessionBroker::CreateCUrlWrapperContainer(const CSettings& settings)
{
    std::lock_guard<std::mutex> lock(m_curlLock);
    DrxTrace("CSessionBroker::Init() - Before new CCURLWrapperContainer - m_CURLWrapperContainer = 0x%x",
             PointerText(m_CURLWrapperContainer.get()));
    m_CURLWrapperContainer = new drx::http::CCURLWrapperContainer(
        settings.m_nAsyncThreads, static_cast<int>(settings.m_nAsyncConcurrentConnections), "", "",
        static_cast<uint32_t>(settings.m_nPort), settings.m_sURI.c_str(), settings.m_bProxyAccess,
        drx::http::ProxyConfig{settings.m_sProxyAddress, settings.m_nProxyPort, settings.m_sProxyUserName,
                               settings.m_sProxyPassword, settings.m_sProxyUserDomain},
        static_cast<drx::http::DRXHttpClient::HttpPxyAuthType>(settings.m_nProxyAuthType),
        settings.m_nHttpConnPoolSize, settings.m_nConnectTimeout, settings.m_nRequestTimeout,
        settings.m_nAsyncQueueSizeLimit, settings.m_nConnectRetries, *this);
    DrxTrace("CSessionBroker::Init() - After new CCURLWrapperContainer - m_CURLWrapperContainer = 0x%x",
             PointerText(m_CURLWrapperContainer.get()));
}

// Hands out a counted reference taken under the lock, so a caller can go on using the container
// while TerminateCUrlWrapperContainer takes it away from the broker.
CRefCount<drx::http::CCURLWrapperContainer> CSessionBroker::GetCCURLWrapperContainer()
{
    std::lock_guard<std::mutex> lock(m_curlLock);
    return m_CURLWrapperContainer;
}

void CSessionBroker::TerminateCUrlWrapperContainer()
{
    CRefCount<drx::http::CCURLWrapperContainer> container;
    {
        std::lock_guard<std::mutex> lock(m_curlLock);
        // Swapping under the lock means that one caller gets the container and a second finds null
        // and returns. Stopping then happens outside the lock, so GetCCURLWrapperContainer is not
        // held up meanwhile.
        container.swap(m_CURLWrapperContainer);
    }
    if (!container)
        return;
    DrxTrace("CSessionBroker::TerminateCUrlWrapperContainer() - Before TerminateCUrlWrapperContainer()");
    container->SetEnabled(false);
    container->Stop();
    container.reset();
    DrxTrace("CSessionBroker::TerminateCUrlWrapperContainer() - After TerminateCUrlWrapperContainer()");
}

// The worker reads the flag at the start of each pass. Changing it does not wake the worker, so a
// new value can take up to one validation interval to have an effect.
void CSessionBroker::SetBackgroundConnectionStatus(bool status)
{
    m_bBackgroundConnection.store(status);
    DrxTrace("CSessionBroker::SetBackgroundConnectionStatus() - Set to %d", status ? 1 : 0);
}

std::vector<std::string> CSessionBroker::GetCenterHosts()
{
    drx::DRXScopedLock lock(m_SessionLock);
    std::vector<std::string> hosts;
    for (const CCenterInfo& centre : m_Centers)
        hosts.push_back(centre.m_strHost);
    return hosts;
}

// An index into m_Centers, negative before the first session. ChooseBestCenter changes it when it
// sorts the list, so outside m_SessionLock the value may soon refer to another position.
int CSessionBroker::GetCurrentCenter()
{
    drx::DRXScopedLock lock(m_SessionLock);
    return m_nCurrentCenter;
}

std::string CSessionBroker::GetCurrentHost()
{
    drx::DRXScopedLock lock(m_SessionLock);
    return m_strCurrentHost;
}

// Takes the pointer lock alone, never m_SessionLock, so a reader gets the present session even
// while CreateSession is busy with the network. The result may be null or a session that is down.
void CSessionBroker::ReadSession(CPtr<CSession>& session)
{
    std::lock_guard<std::mutex> lock(m_sessionPointerLock);
    session = m_Session;
}

void CSessionBroker::WriteSession(const CPtr<CSession>& session)
{
    CPtr<CSession> replaced;
    {
        std::lock_guard<std::mutex> lock(m_sessionPointerLock);
        replaced = m_Session;
        m_Session = session;
    }
    // The replaced session goes outside the lock: its last reference may be here.
}

CPtr<CSession> CSessionBroker::NewSession(const std::string& host, const std::string& address)
{
    CPtr<CSession> session = MakeObject<CSession>();
    session->Init(host, address, m_sConnectionString.c_str());
    // The container is fetched here, at creation, so a session made before Init built it would
    // carry a null one.
    session->SetCurlContainer(GetCCURLWrapperContainer());
    session->SetNetworkLimiter(m_pNetworkLimiter);
    // The handler holds a bare pointer to the broker, so the broker must outlive any session that
    // can still report an error.
    session->SetFailOverHandler([this] { WakeThread(); });
    return session;
}

// Returns the published session without testing whether it is up; a session that is down is the
// worker's to replace. Only when there is none does the caller create one, at centre 0, and either
// gets a session or an exception.
void CSessionBroker::GetSession(CPtr<CSession>& session)
{
    ReadSession(session);
    if (session)
        return;
    {
        drx::DRXScopedLock lock(m_SessionLock);
        // Another thread may have published a session while this one waited for the lock, so the
        // pointer is read again before creating.
        ReadSession(session);
        if (!session) {
            int32_t permit = 1;
            // The permit drops from 1 to 0 for the one foreground thread that may try to connect.
            // Later ones get error 201 at once instead of each waiting through another connection
            // attempt; the worker needs no permit.
            if (!g_tlsBgConnectionThread && !m_nForegroundConnect.compare_exchange_strong(permit, 0))
                throw CCommError("Still unable to connect to Datacenter", 201);
            // CreateSession takes m_SessionLock again on this same thread, so that lock has to be
            // recursive.
            CreateSession(0, false);
            ReadSession(session);
        }
    }
    if (!session)
        throw CCommError("Still unable to connect to Datacenter", 201);
}

// Always sets a session, for callers that mainly need settings. Without a published one it makes a
// session with no host or address and never publishes it; the result is then true only if stored
// authentication details could be loaded.
bool CSessionBroker::GetSafeSession(CPtr<CSession>& session)
{
    CPtr<CSession> current;
    ReadSession(current);
    if (current) {
        session = current;
        return true;
    }
    DrxTrace("CSessionBroker::GetSafeSession() - Create a dummy session");
    CPtr<CSession> dummy = NewSession(std::string(), std::string());
    bool loaded = dummy->LoadAuthenticationDetails();
    session = dummy;
    return loaded;
}

void CSessionBroker::Authenticate(const CPtr<CSession>& session)
{
    drx::DRXScopedLock lock(m_AuthLock);
    session->Authenticate();
    // Reached only when authentication succeeded, because a failure throws past it. Until then
    // CreateSession keeps treating the authentication as the first.
    m_bFirstAuthentication.store(false);
}

// Builds a session to the given centre and publishes it. Without forceSwitch a session that is
// already up is kept, whatever its centre. Authentication errors pass to the caller and leave the
// published session and the current-centre fields as they were.
void CSessionBroker::CreateSession(int centre, bool forceSwitch)
{
    drx::DRXScopedLock lock(m_SessionLock);
    CPtr<CSession> previous;
    ReadSession(previous);
    if (!forceSwitch && IsUp(previous)) {
        DrxTrace("[%s:%d] [CSessionBroker::CreateSession()] Already got session to center %d [%s]", __FILE__,
                 __LINE__, m_nCurrentCenter,
                 m_nCurrentCenter >= 0 ? m_Centers[static_cast<size_t>(m_nCurrentCenter)].m_strIP.c_str() : "");
        return;
    }
    // With three centres, 0 to 2 pass. An empty list refuses every index, including the 0 that
    // GetSession uses.
    if (centre < 0 || centre >= m_nCenters)
        throw CGeneralError("CSessionBroker::CreateSession() - no such center " + std::to_string(centre), 1);
    CCenterInfo& info = m_Centers[static_cast<size_t>(centre)];
    std::string host = info.m_strHost;
    std::string address = info.m_strIP;
    DrxLog(1, "CSessionBroker::CreateSession() - Try to create session to center %d [%s]", centre, host.c_str());
    // The address found is remembered in the list, so later sessions to this centre skip the
    // lookup. A failed lookup does not stop the creation; the session then has the host name
    // alone.
    if (address.empty()) {
        if (ResolveHost(host, address))
            info.m_strIP = address;
        else
            DrxLog(0, "CSessionBroker::CreateSession() - Can't resolve host %s", host.c_str());
    }

    CPtr<CSession> session = NewSession(host, address);
    const CSettings& settings = *session->GetSettings();
    CRefCount<drx::http::CCURLWrapperContainer> container = GetCCURLWrapperContainer();
    if (settings.m_bUseLibcurl && container)
        container->SetServerNameAndAddress(address, host);

    ReadSession(previous);
    // Three ways to get a ticket: a forced switch authenticates anew, a first session tries the
    // stored file before that, and otherwise the previous session's ticket is carried over to the
    // new centre.
    if (!previous || forceSwitch || m_bFirstAuthentication.load()) {
        // A forced switch skips the file, since TestSessionExpiration forces one to obtain a fresh
        // ticket and the stored one could be the ticket about to end.
        bool loaded = !forceSwitch && session->LoadAuthenticationDetails();
        if (loaded) {
            // Loaded details say nothing about the centre, so a probe sets the status. The session
            // is published even if that is down, and FindCenterUrgent then goes on to the next
            // centre.
            session->UpdateCommStatus();
        } else {
            DrxLog(1,
                   "CSessionBroker::CreateSession() - couldn't load settings from sessionPersistentStorage, or "
                   "forced to switch session - authenticating: center=%d bForceSwitch=%s",
                   centre, forceSwitch ? "true" : "false");
            Authenticate(session);
            // Stored only after a successful authentication; the result is ignored because a
            // session works without its file.
            session->StoreAuthenticationDetails();
        }
    } else {
        // The ticket is reused, so failing over to another centre costs one probe instead of a new
        // authentication.
        session->SetAuthenticationDetails(previous->GetTicket(), previous->GetTicketExpiry(),
                                          previous->GetSettings());
        DrxTrace("[%s:%d] [CSessionBroker::CreateSession()]  - setting auth details, center=%d", __FILE__, __LINE__,
                 centre);
        if (session->GetLastCommStatus() != eCommStatusUp) {
            DrxLog(1, "CSessionBroker::CreateSession() - existing session is down, returning");
            // The new centre did not answer, so nothing is published and the previous session
            // stays in place. Callers learn of this by reading the session again and checking its
            // status.
            return;
        }
    }

    // Published only now, with its ticket and status settled, so ReadSession never hands out a
    // session that is still being set up here.
    WriteSession(session);
    m_nCurrentCenter = centre;
    m_strCurrentIP = address;
    m_strCurrentHost = host;
    // The settings are fetched from the session again because SetAuthenticationDetails may have
    // replaced the object that the earlier reference was bound to. The queue limit is scaled by
    // 1000: a setting of 5 gives 5000.
    if (session->GetSettings()->m_bUseLibcurl && container)
        container->SetMaxQueueSize(session->GetSettings()->m_nAsyncQueueSizeLimit * 1000);
    DrxLog(1, "CSessionBroker::CreateSession() - Session to center %d created [%s]", centre, address.c_str());
}

// Renews the ticket once 900 seconds or less remain. At time 10000 an expiry of 10901 is left
// alone, while 10900 leads to a new session.
void CSessionBroker::TestSessionExpiration(const CPtr<CSession>& session)
{
    if (!IsUp(session))
        return;
    if (NowGmtSeconds() + 900 < session->GetTicketExpiry())
        return;
    DrxTrace("[%s:%d] [CSessionBroker::TestSessionExpiration()]  - Ticket almost expired.", __FILE__, __LINE__);
    int current = GetCurrentCenter();
    // Goes back to the same centre, and has to force it: the session is up, so an unforced call
    // would return without renewing.
    CreateSession(current < 0 ? 0 : current, true);
}

// Marks the session down but leaves it published, so callers still receive it until a replacement
// is written.
void CSessionBroker::invalidate(const std::string& reason)
{
    CPtr<CSession> session;
    ReadSession(session);
    if (session)
        session->invalidate(reason);
}

// Asks for one address and returns it in dotted form. On any failure the result is false and
// address keeps its old content, so the caller can go on with what it had.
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

// Refreshes the addresses of all centres. The hosts are copied first and looked up without
// m_SessionLock, since name lookups can be slow and would hold up session creation.
void CSessionBroker::ResolveAllHosts()
{
    DrxTrace("CSessionBroker::ResolveAllHosts() - Before resolving hosts loop.");
    std::vector<std::string> hosts;
    std::vector<std::string> current;
    {
        drx::DRXScopedLock lock(m_SessionLock);
        for (const CCenterInfo& centre : m_Centers) {
            hosts.push_back(centre.m_strHost);
            current.push_back(centre.m_strIP);
        }
    }
    std::vector<std::string> addresses;
    for (size_t i = 0; i < hosts.size(); ++i) {
        std::string address;
        if (ResolveHost(hosts[i], address)) {
            addresses.push_back(address);
            continue;
        }
        DrxTrace("CSessionBroker::ResolveAllHosts() - Can't resolve host %s", hosts[i].c_str());
        CPtr<CSession> session;
        GetSafeSession(session);
        // A failed host keeps its present address. Only if the very first lookup fails and a proxy
        // is configured is DNS over HTTP used; it then supplies the whole address list, which is
        // why the loop ends there.
        if (i != 0 || !session->GetSettings()->m_bProxyAccess) {
            addresses.push_back(current[i]);
            continue;
        }
        DrxTrace("CSessionBroker::ResolveAllHosts() - Try DNS over http");
        DnsOverHttp(*session->GetSettings(), current, addresses);
        break;
    }
    DrxTrace("CSessionBroker::ResolveAllHosts() - After resolving hosts loop.");
    drx::DRXScopedLock lock(m_SessionLock);
    // The addresses are matched to hosts by position, so a list of another length is dropped whole
    // and the old addresses stay.
    if (m_nCenters == 0 || addresses.size() != static_cast<size_t>(m_nCenters))
        return;
    for (size_t i = 0; i < addresses.size(); ++i) {
        // The list may have been re-sorted meanwhile: match by host.
        auto it = std::find_if(m_Centers.begin(), m_Centers.end(),
                               [&](const CCenterInfo& centre) { return centre.m_strHost == hosts[i]; });
        if (it == m_Centers.end())
            continue;
        it->m_strIP = addresses[i];
        DrxTrace("CSessionBroker::ResolveAllHosts() - %s [%s]", it->m_strHost.c_str(), it->m_strIP.c_str());
    }
}

void CSessionBroker::DnsOverHttp(const CSettings& settings, const std::vector<std::string>& current,
                                 std::vector<std::string>& addresses)
{
    std::vector<std::string> hosts = GetCenterHosts();
    int64_t now = NowGmtSeconds();
    // The query goes out only when the cache says it is due; otherwise this call does no network
    // traffic and answers from the cache.
    if (m_dnsOverHttp.IsDue(now)) {
        try {
            drx::http::DRXURL url(drx::http::DRXURL::eHttp, 80);
            url.SetHostName(settings.m_sDnsOverHttpServer);
            url.SetPath(CDnsOverHttpCache::Query(hosts));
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
            // Only a 200 answer reaches the parser. Another status or a client exception leaves
            // the cache untouched, and the addresses are still taken from it below.
            if (response.GetStatusCode() == 200) {
                const auto& body = response.GetBody();
                m_dnsOverHttp.Parse(std::string(reinterpret_cast<const char*>(body.GetBuffer()), body.GetLength()),
                                    now);
            }
        } catch (const drx::http::DRXHttpClient::CException& e) {
            DrxTrace("CSessionBroker::DnsOverHttp() - Got exception: %s", e.what());
        }
    }
    addresses = m_dnsOverHttp.Addresses(hosts, current);
}

void CSessionBroker::StartThread()
{
    // A second call while a worker exists does nothing. StopThread clears m_worker, so a new
    // thread can be started afterwards.
    if (m_worker)
        return;
    DrxTrace("CSessionBroker::Init() - Begin network thread");
    drx::DRXBeginThread(m_worker, &CSessionBroker::_WorkerThread, this);
}

void CSessionBroker::StopThread()
{
    // The container is stopped before the join, so that no new transfers are accepted while the
    // worker is being ended.
    if (CRefCount<drx::http::CCURLWrapperContainer> container = GetCCURLWrapperContainer()) {
        container->SetEnabled(false);
        container->Stop();
    }
    if (m_worker) {
        // Cancel must come before Join, because WorkerThread has no other request to end its loop;
        // Join returns once the current pass has let go.
        m_worker->Cancel();
        m_worker->Join();
        DrxTrace("DRXThread::Join() - finished waiting for this = 0x%x", PointerText(m_worker.get()));
        m_worker.reset();
    }
}

void CSessionBroker::WakeThread()
{
    // The worker's own probes and authentications can fail too. If those set the event, its next
    // wait would end at once and MeasureCenter would break off its measuring.
    if (g_tlsBgConnectionThread)
        return;
    DrxLog(0, "CSessionBroker::WakeThread() - Error on session, wake background thread");
    m_WakeupEvent.Set();
}

unsigned int CSessionBroker::_WorkerThread(void* broker)
{
    static_cast<CSessionBroker*>(broker)->WorkerThread();
    return 0;
}

void CSessionBroker::WorkerThread()
{
    g_tlsBgConnectionThread = true;
    // Lets the main object finish its start before the first pass.
    m_startDelay.Lock(1000);
    DrxTrace("CSessionBroker::WorkerThread() - Start");
    CPtr<CSession> held;
    // Only the settings are wanted here, so a session that was never published will do. The
    // interval is read once, and later settings do not change it for this thread.
    GetSafeSession(held);
    const uint32_t interval = held->GetSettings()->m_nValidateConnectionInterval;
    for (;;) {
        DrxTrace("CSessionBroker::WorkerThread() - Worker thread loop ");
        // Without the flag or a resolver function the pass is skipped, but the thread keeps
        // waiting and looks at both again next time.
        if (m_bBackgroundConnection.load() && m_resolver.load()) {
            try {
                DoBackgroundActivity();
                FindBestCenter();
            } catch (const drx::CCancelThreadExcep&) {
                throw;
            } catch (const CCommError& e) {
                DrxLog(0, "CSessionBroker::WorkerThread() - %s\n", e.description.c_str());
            } catch (const CGeneralError& e) {
                DrxLog(0, "CSessionBroker::WorkerThread() - %s\n", e.description.c_str());
            } catch (const CLogicError& e) {
                DrxLog(0, "CSessionBroker::WorkerThread() - %s\n", e.description.c_str());
            } catch (const CException& e) {
                DrxLog(0, "CMain::WorkerThread() - Caught CException: %s\n", e.description.c_str());
            } catch (const std::exception& e) {
                DrxLog(0, "CMain::WorkerThread() - Caught exception: %s\n", e.what());
            } catch (...) {
                if (drx::IsCurrentThreadCancelled())
                    throw;
                DrxLog(0, "CSessionBroker::WorkerThread() - Got unknown exception");
            }
        }
        // A false result means the interval ran out, and the loop makes its regular pass. A true
        // one means something set the event, which can be a session error or the stop, hence the
        // check below.
        if (!m_WakeupEvent.Lock(interval))
            continue;
        if (drx::IsCurrentThreadCancelled())
            break;
        DrxTrace("[%s:%d] [CSessionBroker::WorkerThread()] CSessionBroker::WorkerThread() - Got wake up signal",
                 __FILE__, __LINE__);
    }
    DrxTrace("CSessionBroker::WorkerThread() - Receive stop signal, exit");
}

// One round of upkeep: find a centre if the session is not up, refresh the addresses, then renew
// the ticket if needed. Errors other than cancellation are logged and dropped here, so the worker
// still goes on to FindBestCenter.
void CSessionBroker::DoBackgroundActivity()
{
    try {
        CPtr<CSession> session;
        ReadSession(session);
        if (!IsUp(session)) {
            DrxLog(1, "CSessionBroker::DoBackgroundActivity() - no active session found. Going to create new one.");
            FindCenterUrgent();
        }
        ResolveAllHosts();
        // Read again because FindCenterUrgent may have published another session, and the expiry
        // test must look at that one.
        ReadSession(session);
        if (IsUp(session))
            TestSessionExpiration(session);
        else
            DrxLog(0, "CSessionBroker::DoBackgroundActivity() - No session, return");
    } catch (const drx::CCancelThreadExcep&) {
        throw;
    } catch (const CException& e) {
        DrxLog(0, "CSessionBroker::DoBackgroundActivity() - Got exception: %s", e.description.c_str());
    } catch (...) {
        if (drx::IsCurrentThreadCancelled())
            throw;
        DrxLog(0, "CSessionBroker::DoBackgroundActivity() - Got unknown exception");
    }
}

// Tries each centre at most once until one gives a session that is up. If none does, it returns
// quietly and the caller has to check the session.
void CSessionBroker::FindCenterUrgent()
{
    CPtr<CSession> session;
    ReadSession(session);
    DrxTrace("[%s:%d] [CSessionBroker::FindCenterUrgent()] entered", __FILE__, __LINE__);
    // The search starts after the centre that failed, or at 0 before any.
    const int failed = GetCurrentCenter();
    for (int i = 0; i < m_nCenters; ++i) {
        if (IsUp(session)) {
            drx::DRXScopedLock lock(m_SessionLock);
            DrxTrace("[%s:%d] [CSessionBroker::FindCenterUrgent()] Already got session to center %d [%s]", __FILE__,
                     __LINE__, m_nCurrentCenter,
                     m_nCurrentCenter >= 0 ? m_Centers[static_cast<size_t>(m_nCurrentCenter)].m_strIP.c_str() : "");
            return;
        }
        // With three centres and a failure at 1 the order is 2, 0, 1, so the failed centre comes
        // last. Before any session the current index of -1 gives 0, 1, 2. An empty list never
        // enters the loop, so there is no division by zero.
        int c = (i + failed + 1) % m_nCenters;
        DrxTrace("Trying center %d/%d", c, m_nCenters);
        try {
            CreateSession(c, false);
            // CreateSession may return without publishing when the centre is down, so success is
            // judged from the session read back here.
            ReadSession(session);
            if (IsUp(session))
                break;
            DrxTrace("[%s:%d] [CSessionBroker::FindCenterUrgent()] Existing session to resolver %d/%d is down will "
                     "try next one",
                     __FILE__, __LINE__, c, m_nCenters);
        } catch (const drx::CCancelThreadExcep&) {
            throw;
        } catch (...) {
            if (drx::IsCurrentThreadCancelled())
                throw;
            DrxLog(0, "CSessionBroker::FindCenterUrgent() - Got unknown exception");
            // A short pause after a failed attempt, before the next centre is tried.
            m_startDelay.Lock(10);
        }
    }
}

// Average probe time in milliseconds over a session of its own, which leaves the published
// session's status alone. With 2 retries there are 3 probes; times of 50, 20 and 30 ms give (20 +
// 30) / 2 = 25.
uint32_t CSessionBroker::MeasureCenter(const CCenterInfo& centre, int index, bool& woken)
{
    CPtr<CSession> probe = NewSession(centre.m_strHost, centre.m_strIP);
    // At least 1, since the total is divided by it at the end.
    uint32_t retries = std::max<uint32_t>(1, probe->GetSettings()->m_nBestCenterTestRetries);
    uint32_t total = 0;
    for (uint32_t k = 1; k <= retries + 1; ++k) {
        int64_t start = NowMicroseconds();
        // Checked before every probe, so that a session error does not have to wait for the
        // measuring to finish. The returned 0 is no latency then; the caller must look at woken
        // first.
        if (WakeupEventSignaled()) {
            woken = true;
            return 0;
        }
        DrxTrace("[%s:%d] [CSessionBroker::FindBestCenter()] Trying center %d [%u]", __FILE__, __LINE__, index, k);
        if (probe->GetCommStatus() == eCommStatusDown)
            total += 2000;
        // The first exchange only opens the way; its time is not counted.
        if (k != 1)
            total += static_cast<uint32_t>((NowMicroseconds() - start) / 1000);
    }
    return total / retries;
}

// Measures every centre, then lets ChooseBestCenter decide. False means a wake-up broke the round
// off; centres measured before that keep their new values, and no choice is made.
bool CSessionBroker::FindBestCenter()
{
    DrxTrace("[%s:%d] [CSessionBroker::FindBestCenter()]  Current center is %d", __FILE__, __LINE__,
             GetCurrentCenter());
    std::vector<CCenterInfo> centres;
    {
        drx::DRXScopedLock lock(m_SessionLock);
        // Works on a copy so that m_SessionLock is free during the probes. Each result is written
        // back by host name, because positions in the list may have changed meanwhile.
        centres = m_Centers;
    }
    for (size_t i = 0; i < centres.size(); ++i) {
        bool woken = false;
        uint32_t latency = MeasureCenter(centres[i], static_cast<int>(i), woken);
        if (woken)
            return false;
        drx::DRXScopedLock lock(m_SessionLock);
        for (CCenterInfo& centre : m_Centers) {
            if (centre.m_strHost == centres[i].m_strHost)
                centre.m_PingInfo.UpdateLastPing(latency);
        }
    }
    return ChooseBestCenter();
}

bool CSessionBroker::ChooseBestCenter()
{
    DrxTrace("CSessionBroker::FindBestCenter() - Sorting center list to find best center...");
    drx::DRXScopedLock lock(m_SessionLock);
    // The current centre's index follows it through the sort.
    std::string currentHost = m_nCurrentCenter >= 0 ? m_Centers[static_cast<size_t>(m_nCurrentCenter)].m_strHost : "";
    // The stable sort leaves centres that compare equal in their present order, so equal latencies
    // do not reshuffle the list.
    std::stable_sort(m_Centers.begin(), m_Centers.end(), CCenterInfo::PingCmp_t());
    for (int i = 0; i < m_nCenters && m_nCurrentCenter >= 0; ++i) {
        if (m_Centers[static_cast<size_t>(i)].m_strHost == currentHost)
            m_nCurrentCenter = i;
    }
    if (m_Centers.empty())
        return true;
    // The current centre is already the best one, so there is nothing to switch.
    if (m_Centers[0].m_strIP == m_strCurrentIP && m_Centers[0].m_strHost == m_strCurrentHost)
        return true;
    if (m_nCenters < 2)
        return true;
    uint32_t best = m_Centers[0].m_PingInfo.GetAveragePingLatency();
    for (int i = 1; i < m_nCenters; ++i) {
        const CCenterInfo& centre = m_Centers[static_cast<size_t>(i)];
        // The current centre must be slower by more than the threshold, which stops small
        // differences from moving the session back and forth. With a best of 40 and a threshold of
        // 50, an average of 90 stays and 91 switches.
        if (centre.m_strIP == m_strCurrentIP && best + m_nPingSwapThreshold < centre.m_PingInfo.GetAveragePingLatency()) {
            DrxTrace("CSessionBroker::FindBestCenter() changing from center %d with ip to center %d with ip ", i, 0);
            // After the sort index 0 is the fastest centre. The switch is forced because the
            // present session may well be up, and it therefore authenticates anew. An exception
            // from it passes through to the caller.
            CreateSession(0, true);
            break;
        }
    }
    return true;
}

} // namespace RAVOSDK
