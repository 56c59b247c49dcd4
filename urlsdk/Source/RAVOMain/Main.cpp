/*
 * Builds, runs and tears down the SDK's main object. Init reads the settings, configures sockets
 * and broker, creates the engines and starts the threads last; the destructor stops the threads
 * before it frees what they use. Requests obtain a session from the broker and forward to it. The
 * status queries turn failures into status numbers, while the other requests let exceptions pass
 * to the caller. The log sink and the default resolver are process-wide, so setting them through
 * one object affects others.
 */
#include "Main.h"

#include "Settings.h"
#include "drx/Trace.h"

#include <chrono>
#include <thread>

namespace RAVOSDK {

SdkLogFunction g_sdk_log_function = nullptr;

void VxEngineLogCallBack(int level, const char* text)
{
    // Read once into a local, so that the pointer tested is the pointer called.
    if (SdkLogFunction sink = g_sdk_log_function) {
        // The sink gets a private copy that is freed as soon as it returns, so it must neither
        // keep nor free the text.
        char* copy = DuplicateString(text ? text : "");
        sink(level, copy);
        DeallocString(copy);
    }
}

// The output is assigned only after Init succeeded. If Init throws, the local CPtr releases the
// half-built object and `main` keeps its old value.
void CreateMain(const char* connectionString, CPtr<CMain>& main)
{
    CPtr<CMain> local = MakeObject<CMain>();
    local->Init(connectionString);
    main = local;
}

CMain::CMain() = default;

void CMain::Init(const char* connectionString)
{
    m_sConnectionString = connectionString ? connectionString : "";
    // The main object and its broker start with the process-wide resolver.
    SetGetHostByNameCallBack(drx::g_DRX_gethostbyname);
    // Installed before the settings are parsed, so that warnings about invalid values already
    // reach the sink.
    DrxSetLogFunc(&VxEngineLogCallBack);

    // A rejected connection string throws here, before anything is started.
    CPtr<CSettings> settings = MakeObject<CSettings>();
    settings->Init(m_sConnectionString.c_str());

    // Static setters: the object initialised last decides for all sockets in the process.
    drx::DRXSocket::SetPollSocket(settings->m_bUsePollSocket);
    drx::DRXSocket::SetFdSetValidation(settings->m_bFdSetValidation);
    m_broker.SetBackgroundConnectionStatus(settings->m_bBackgroundConnection);
    DrxTrace("CMain::Init() - Background connection status set to %d", settings->m_bBackgroundConnection ? 1 : 0);
    m_broker.SetNetworkLimiter(&m_networkLimiter);
    m_broker.Init(settings->m_sServerAddress, m_sConnectionString, m_resolver, 5, this);
    // The limiter's address went to the broker above; its count has to be set before the broker
    // thread starts.
    m_networkLimiter.SetCount(settings->m_nNetworkConcurrency);

    // Engines are created now and set up on first use with a session.
    m_rozIzuEngine = new CRozIzuEngine(m_broker);
    m_customCategoriesEngine = new CCustomCategoriesEngine;
    m_statsServer = new CStatsServer(settings->m_bStatServerDisabled, settings->m_nStatServerPort,
                                     settings->m_sStatsServerBindingAddress);

    // Threads start last because they work on the members created above.
    m_broker.StartThread();
    DrxTrace("CMain::Init() - Begin service manager thread");
    drx::DRXBeginThread(m_serviceManagerThread, &CMain::_ServiceManagerThread, this);
    DrxTrace("CMain::Init() - Begin reporting manager thread");
    drx::DRXBeginThread(m_reportingThread, &CMain::_ReportingThread, this);
}

void CMain::StopThreads()
{
    // Empty handles are skipped, as Init may have thrown before starting any thread. The handles
    // stay set after the join, because the destructor still tests m_serviceManagerThread to decide
    // whether to pause.
    for (CRefCount<drx::DRXThread>* thread : {&m_reportingThread, &m_serviceManagerThread}) {
        if (*thread) {
            (*thread)->Cancel();
            (*thread)->Join();
        }
    }
}

CMain::~CMain()
{
    // Threads that use the members stop before any member goes away.
    StopThreads();
    m_broker.StopThread();
    if (m_statsServer)
        m_statsServer->Stop();
    // The engine exists from Init on but is set up on first use, so there may be nothing to stop.
    if (m_customCategoriesEngine && m_customCategoriesEngine->IsInitialized())
        m_customCategoriesEngine->Stop();
    if (m_rozIzuEngine && m_rozIzuEngine->IsInitialized())
        m_rozIzuEngine->Stop();
    // Only an object that started something pauses: work the engines queued
    // before they stopped gets time to drain.
    if (m_serviceManagerThread)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The RozIzu engine was built on m_broker and has to go while that member still exists, hence
    // the explicit reset here.
    m_customCategoriesEngine.reset();
    m_rozIzuEngine.reset();
    m_statsServer.reset();
    m_reportingThread.reset();
    m_serviceManagerThread.reset();
}

void CMain::Authenticate()
{
    CPtr<CSession> session;
    // Obtaining the session is the whole operation: a failure leaves as an exception and the
    // session is released on return.
    m_broker.GetSession(session);
}

void CMain::AuthenticateEx(const char* text, ravostring& out1, ravostring& out2, int32_t& value)
{
    CPtr<CSession> session;
    m_broker.GetSession(session);
    session->AuthenticateEx(text, out1, out2, value);
}

// Answers 2 when no session can be had or the query fails with one of the three listed exception
// types; other exceptions pass through. Each call counts as a status request, and a failure also
// as a status error.
int32_t CMain::GetCommStatus()
{
    m_statsCollector.CountStatusRequest();
    try {
        CPtr<CSession> session;
        m_broker.GetSession(session);
        return session->GetCommStatus();
    } catch (const CCommError&) {
    } catch (const CLogicError&) {
    } catch (const CGeneralError&) {
    }
    m_statsCollector.CountStatusError();
    return 2;
}

int32_t CMain::GetLastCommStatus()
{
    try {
        CPtr<CSession> session;
        m_broker.GetSafeSession(session);
        int32_t status = session->GetLastCommStatus();
        // -1 from the session is reported as 1, the same value a failure gives.
        return status == -1 ? 1 : status;
    } catch (const CException&) {
        return 1;
    }
}

// Unlike the overload without a description, this one updates the statistics. A -1 from the
// session gives 1 with an empty description and isn't counted as an error.
int32_t CMain::GetLastCommStatus(ravostring& description)
{
    m_statsCollector.CountStatusRequest();
    try {
        CPtr<CSession> session;
        m_broker.GetSafeSession(session);
        // Filled separately so that `description` stays unchanged when the query throws.
        ravostring text;
        int32_t status = session->GetLastCommStatus(text);
        if (status == -1) {
            description.assign("");
            return 1;
        }
        description = text;
        return status;
    } catch (const CException&) {
        m_statsCollector.CountStatusError();
        return 1;
    }
}

// Sets the resolver in three places: the member that Init passes to the broker, the process-wide
// default that later objects start with, and this object's broker.
void CMain::SetGetHostByNameCallBack(drx::DRXGetHostByNameFunc resolver)
{
    m_resolver = resolver;
    drx::g_DRX_gethostbyname = resolver;
    m_broker.SetGetHostByName(resolver);
}

void CMain::SetLogCallBack(SdkLogFunction sink)
{
    g_sdk_log_function = sink;
}

ravostring CMain::GetVersion()
{
    return ravostring(kVersionText);
}

int32_t CMain::GetServices()
{
    CPtr<CSession> session;
    m_broker.GetSession(session);
    int32_t services = 4;
    const CRozIzuSettings& rozIzu = session->GetSettings()->m_rozIzu;
    // An unset option counts as enabled, so the bit is missing only after an explicit "disabled":
    // the result is 4 | 0x20 = 36, or 4 without it.
    if (!rozIzu.m_bCustomCategoriesEnabledSet || rozIzu.m_bCustomCategoriesEnabled)
        services |= 0x20;
    return services;
}

ravostring CMain::GetExSettings()
{
    CPtr<CSession> session;
    m_broker.GetSafeSession(session);
    return ravostring(session->GetSettings()->m_extSettings.GetText());
}

void CMain::SetBackgroundConnectionStatus(bool status)
{
    m_broker.SetBackgroundConnectionStatus(status);
}

} // namespace RAVOSDK
