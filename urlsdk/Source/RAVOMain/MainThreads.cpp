// The main object's two background threads: the service manager keeps the
// RozIzu cache in step with the centre, reloads the local custom categories
// and their definitions and refreshes the TLD list; the reporting thread
// sends the counters when the centre asks for them. Their timers and flags
// are process-wide, shared by every main object of the process.

#include "Main.h"
#include "RozIzuTldServiceProvider.h"
#include "drx/Trace.h"

#include <atomic>
#include <chrono>
#include <exception>

namespace RAVOSDK {

// This file only clears the two marks: the first after a completed service pass, the second after
// a report the centre took. They are separate so that one thread finishing its work does not hide
// a classification from the other.
extern std::atomic<bool> g_bWasClassifiedSinceLastSync;
extern std::atomic<bool> g_bWasClassifiedSinceLastReport;

namespace {

// Both threads look for due work once per tick, so a step can start up to about 5 s after its
// interval ends.
constexpr unsigned kTickMs = 5000;

// A process-wide timer, set to now on first use. Elapsed times are 64-bit
// milliseconds, so long uptimes do not wrap.
class PassTimer {
public:
    // The first call starts the timer and returns 0, so a step with a non-zero interval is not due
    // then. If two threads race to start it, the exchange lets one start time win and both get 0.
    uint64_t ElapsedMs()
    {
        uint64_t start = m_nStart.load();
        if (start == 0) {
            m_nStart.compare_exchange_strong(start, Now());
            return 0;
        }
        return Now() - start;
    }
    void Reset() { m_nStart = Now(); }

private:
    static uint64_t Now()
    {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count()) +
               1; // never 0, which marks "not yet used"
    }
    std::atomic<uint64_t> m_nStart{0};
};

PassTimer g_syncTimer;
PassTimer g_tldTimer;
PassTimer g_localCustomTimer;
PassTimer g_definitionTimer;
PassTimer g_reportTimer;
// A fresh timer reads 0, which would hold the first sync and the first TLD download back for a
// whole interval. These flags let them run at once. The two custom category timers have no such
// flag.
std::atomic<bool> g_bSyncDone{false};
std::atomic<bool> g_bTldDone{false};

// Negative settings count as 0, and the product is 64-bit: 2 gives 120000 ms, while 100000 gives
// 6000000000, which would not fit in 32 bits.
uint64_t Minutes(int64_t minutes)
{
    return static_cast<uint64_t>(minutes < 0 ? 0 : minutes) * 60000u;
}

// Runs one pass, tracing what it throws; the thread's own cancellation
// passes on and ends the thread.
template <class Pass>
void Traced(const char* prefix, Pass&& pass)
{
    // The cancellation handler has to stay ahead of the catch-all, which would otherwise swallow
    // it and leave the thread looping.
    try {
        pass();
    } catch (const drx::CCancelThreadExcep&) {
        throw;
    } catch (const CCommError& e) {
        DrxTrace("%s%s\n", prefix, e.description.c_str());
    } catch (const CGeneralError& e) {
        DrxTrace("%s%s\n", prefix, e.description.c_str());
    } catch (const CLogicError& e) {
        DrxTrace("%s%s\n", prefix, e.description.c_str());
    } catch (const CException& e) {
        DrxTrace("%sCaught CException: %s\n", prefix, e.description.c_str());
    } catch (const std::exception& e) {
        DrxTrace("%sCaught exception: %s\n", prefix, e.what());
    } catch (...) {
        DrxTrace("%sGot unknown exception", prefix);
    }
}

} // namespace

// Cancellation is the normal way out of the loop and stops here, so it does not leave the thread
// function.
unsigned int CMain::_ServiceManagerThread(void* main)
{
    try {
        static_cast<CMain*>(main)->ServiceManagerThread();
    } catch (const drx::CCancelThreadExcep&) {
    }
    return 0;
}

unsigned int CMain::_ReportingThread(void* main)
{
    try {
        static_cast<CMain*>(main)->ReportingThread();
    } catch (const drx::CCancelThreadExcep&) {
    }
    return 0;
}

void CMain::ServiceManagerThread()
{
    // Set before the first session is fetched, so all the work of this thread runs under the mark.
    g_tlsBgConnectionThread = true;
    DrxTrace("CMain::ServiceManagerThread() - Start");
    bool running = true;
    while (running) {
        // Tested again at each tick, so a resolver or a connection status set after the thread
        // started is picked up without a restart.
        if (m_broker.GetBackgroundConnectionStatus() && m_resolver) {
            Traced("CMain::ServiceManagerThread() - ", [&] {
                CPtr<CSession> session;
                m_broker.GetSession(session);
                const CSettings& settings = *session->GetSettings();
                bool sleepMode = settings.m_nSleepMode != 0 || settings.m_extSettings.m_bEnableSleepMode;
                // Either setting turns sleep mode on. Returning here leaves the loop running, and
                // the next tick asks again.
                if (!g_bWasClassifiedSinceLastSync && sleepMode)
                    return;
                if (!DoRozIzuPeriodic(session)) {
                    running = false;
                    return;
                }
                // Reached only when the pass did not throw; after a failed pass the mark stays
                // set, so sleep mode does not suppress the next attempt.
                g_bWasClassifiedSinceLastSync = false;
            });
        }
        if (running)
            m_tick.Lock(kTickMs);
    }
}

// The steps share one Traced call, so an exception in one skips those after it until the next
// tick.
bool CMain::DoRozIzuPeriodic(const CPtr<CSession>& session)
{
    const CSettings& settings = *session->GetSettings();
    SyncRozIzuCache(session);
    RefreshLocalCustomCategories(session);
    RefreshDefinitionFile(session);
    // A failed TLD download is tried again at the next tick, not in a loop
    // here: the other steps keep their cadence, and a close is not held up.
    if (g_bTldDone && g_tldTimer.ElapsedMs() < static_cast<uint64_t>(settings.m_extSettings.m_nLongSyncInterval))
        return true;
    CRozIzuTldServiceProvider* tld = CRozIzuTldServiceProvider::getInstance();
    tld->EnsureInit(session);
    if (!tld->SetTLD(session)) {
        DrxTrace("CMain::ServiceManagerThread() - failed to download TLD");
        return true;
    }
    // Set only after a successful download. When a later refresh fails, the timer is not reset
    // either, so it stays due at each tick until one succeeds.
    g_bTldDone = true;
    g_tldTimer.Reset();
    return true;
}

void CMain::SyncRozIzuCache(const CPtr<CSession>& session)
{
    const CSettings& settings = *session->GetSettings();
    m_rozIzuEngine->EnsureInit(session);
    // Leaves the flag and the timer alone, so a sync put off while the cache loads can run at the
    // first tick after loading ends.
    if (m_rozIzuEngine->IsCacheLoading() || settings.m_rozIzu.m_nRozIzuZeroLatencyMode == 2)
        return;
    // The flag is tested first, so the first sync does not wait for the timer. The interval is
    // compared directly as milliseconds, unlike the settings that go through Minutes.
    if (g_bSyncDone && g_syncTimer.ElapsedMs() < static_cast<uint64_t>(settings.m_extSettings.m_nShortSyncInterval))
        return;
    g_bSyncDone = true;
    DrxTrace("CMain::ServiceManagerThread() - Clean web security cache FP values");
    // The centre is asked for a point only while none is held, and this must come before the
    // delta, which is requested against it: a centre that answers S1 then sees a delta request
    // carrying S1.
    if (m_sRozIzuSyncPoint.empty())
        session->GetRozIzuCacheSyncPoint(m_sRozIzuSyncPoint);
    DrxTrace("CMain::ServiceManagerThread() - Got sync point %s", m_sRozIzuSyncPoint.c_str());
    std::deque<CRozIzuCache::CCacheEntry> entries;
    session->GetCacheDelta(entries, m_sRozIzuSyncPoint);
    // The entries named by the delta are dropped, so the next lookup of such a URL goes to the
    // centre again.
    m_rozIzuEngine->RemoveList(entries);
    g_syncTimer.Reset();
}

void CMain::RefreshLocalCustomCategories(const CPtr<CSession>& session)
{
    const CSettings& settings = *session->GetSettings();
    const CRozIzuSettings& rozIzu = settings.m_rozIzu;
    // Local categories are reloaded only when they are enabled and the centre's are off.
    if (CentreCustomCategoriesEnabled(rozIzu) || !rozIzu.m_bLocalCustomCategoriesEnabled)
        return;
    // A value set in the connection's own settings wins over the centre's. With 10 minutes the
    // limit is 600000 ms, and the first reload comes one interval after the first check; with 0 it
    // is due at every tick.
    uint64_t interval = Minutes(rozIzu.IsCustomCategoriesRefreshIntervalMinsSet()
                                    ? rozIzu.GetCustomCategoriesRefreshIntervalMins()
                                    : settings.m_extSettings.m_rozIzu.m_nCustomCategoriesRefreshIntervalMins);
    if (g_localCustomTimer.ElapsedMs() < interval)
        return;
    m_customCategoriesEngine->EnsureInit(session);
    std::string error = m_customCategoriesEngine->LoadLocalCustomCategories(
        settings, rozIzu.m_sLocalCustomCategoriesUri, rozIzu.m_sLocalCustomCategoriesDefinitionFileUri, true);
    if (!error.empty())
        DrxTrace("CMain::ServiceManagerThread() - local custom categories: %s", error.c_str());
    // Reset even when the load returned an error text, so a bad source is tried again after a full
    // interval; an exception skips the reset, and the next tick retries.
    g_localCustomTimer.Reset();
}

void CMain::RefreshDefinitionFile(const CPtr<CSession>& session)
{
    const CSettings& settings = *session->GetSettings();
    const CRozIzuSettings& rozIzu = settings.m_rozIzu;
    // Unlike the reload above, this does not depend on whether the centre's custom categories are
    // on.
    if (!rozIzu.m_bLocalCustomCategoriesEnabled)
        return;
    uint64_t interval = Minutes(rozIzu.IsCustomCategoriesReplKitRefreshIntervalMinsSet()
                                    ? rozIzu.GetCustomCategoriesReplKitRefreshIntervalMins()
                                    : settings.m_extSettings.m_rozIzu.m_nCustomCategoriesReplKitRefreshIntervalMins);
    // The comparison includes equality, so even with an interval of 0 the first check, which reads
    // 0 ms, only starts the timer and the load follows at a later tick.
    if (g_definitionTimer.ElapsedMs() <= interval)
        return;
    m_customCategoriesEngine->EnsureInit(session);
    std::string error;
    m_customCategoriesEngine->LoadLocalCustomCategoriesDefFile(settings, rozIzu.m_sLocalCustomCategoriesDefinitionFileUri,
                                                               true, error);
    g_definitionTimer.Reset();
}

void CMain::ReportingThread()
{
    g_tlsBgConnectionThread = true;
    DrxTrace("CStatsServer::ReportingThread() starting thread");
    // Called only to start the timer, so the first interval counts from the thread's start and not
    // from the first check below. It changes nothing if the timer is already running.
    g_reportTimer.ElapsedMs();
    for (;;) {
        if (m_broker.GetBackgroundConnectionStatus() && m_resolver) {
            Traced("CMain::ReportingThread() - ", [&] {
                CPtr<CSession> session;
                m_broker.GetSession(session);
                const CExtSettings& centre = session->GetSettings()->m_extSettings;
                // All three must hold: reporting enabled, something classified, and the interval
                // over. An interval of 15 means 900000 ms; 0 makes each tick due while the mark is
                // set.
                if (!centre.m_bReportCountersEnabled || !g_bWasClassifiedSinceLastReport ||
                    g_reportTimer.ElapsedMs() < Minutes(centre.m_nReportCountersIntervalMin))
                    return;
                // Until a report can go out, the mark and the timer stay as they
                // are: what was classified is still unreported.
                if (SendStatisticsReport(session)) {
                    g_reportTimer.Reset();
                    g_bWasClassifiedSinceLastReport = false;
                }
            });
        }
        // The loop has no exit of its own: errors inside the pass are traced and the wait follows,
        // so only an exception such as cancellation ends the thread.
        m_tick.Lock(kTickMs);
    }
}

} // namespace RAVOSDK
