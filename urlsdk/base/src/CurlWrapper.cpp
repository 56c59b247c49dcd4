/*
 * Sends HTTP POST requests through libcurl, either blocking on the caller's thread or from worker
 * threads that each drive a multi handle. The container picks a wrapper at random and queues the
 * request there; the wrapper's loop pairs queued requests with pooled easy handles, drives the
 * transfers until they have all ended, and reports each result through Execute or OnError. The
 * pool is shared under m_poolLock, and the server name and address under m_serverLock. InitCurl
 * has to run before a wrapper is built, and Init before Start, because the worker reads most
 * settings without a lock.
 */
#include "drx/Format.h"
#include "drx/Trace.h"
#include "drx/http/CurlWrapper.h"

#include <cstdlib>
#include <ctime>
#include <curl/curl.h>

namespace drx::http {

namespace {

unsigned traceId(const void* object)
{
    // The cast drops the upper half of a 64-bit pointer so that the value fits the %x in the trace
    // texts. It serves to tell objects apart in a log and can't be turned back into a pointer.
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(object));
}

CURL* easy(void* handle)
{
    return static_cast<CURL*>(handle);
}

CURLM* multi(void* handle)
{
    return static_cast<CURLM*>(handle);
}

} // namespace

CUrlInitializer::CUrlInitializer()
{
    // libcurl counts these calls, so each one needs its own curl_global_cleanup, which the
    // destructor supplies.
    curl_global_init(CURL_GLOBAL_ALL);
}

CUrlInitializer::~CUrlInitializer()
{
    curl_global_cleanup();
}

CRefCount<CUrlInitializer> CUrlWrapperProvider::s_Initializer;
DRXCriticalSection CUrlWrapperProvider::s_CUrlWrapperProviderCS;

void CUrlWrapperProvider::InitCurl()
{
    if (s_Initializer)
        return;
    DRXScopedLock lock(s_CUrlWrapperProviderCS);
    // Tested again under the lock, because another thread may have created the initializer between
    // the first test and this one. Without the second test both threads would create an object.
    if (!s_Initializer)
        s_Initializer = new CUrlInitializer;
}

// The clock starts at construction, so time spent in a queue counts until RestartTimeoutTimer is
// called.
CCURLWrapperRequest::CCURLWrapperRequest(const std::string& tempFolder, const std::string& prefix,
                                         const std::string& extension, const std::string& serverName,
                                         const std::string& address)
    : m_requestBody(2048, tempFolder, prefix, extension), m_responseBody(2048, tempFolder, prefix, extension),
      m_serverName(serverName), m_address(address)
{
    ::gettimeofday(&m_startTime, nullptr);
}

void CCURLWrapperRequest::RestartTimeoutTimer()
{
    ::gettimeofday(&m_startTime, nullptr);
}

// Returns the milliseconds since construction or the last restart. StartPhase restarts the clock
// once a transfer is under way, so for a request in flight this is its time in flight and not its
// time in the queue.
uint32_t CCURLWrapperRequest::TimeSpentInQueue()
{
    timeval now{};
    ::gettimeofday(&now, nullptr);
    // The microsecond difference may be negative, and the sum still comes out right: from
    // 10.900000 to 12.100000 it is 2 * 1000 + (-800000 / 1000) = 1200 ms.
    return static_cast<uint32_t>((now.tv_sec - m_startTime.tv_sec) * 1000 + (now.tv_usec - m_startTime.tv_usec) / 1000);
}

const std::string CCURLWrapper::USER_AGENT = "Mozilla/4.0 (compatible; Win32; Brevant Http Client (curl))";

CCURLWrapper::CCURLWrapper(uint32_t maxEasyHandles, uint32_t maxQueueSize, ISession& session)
    : m_nMaxEasyHandles(maxEasyHandles), m_nMaxQueueSize(maxQueueSize), m_session(session)
{
    // An empty Expect header: no 100-continue exchange before a POST.
    m_pDefaultHeaders = curl_slist_append(nullptr, "Expect:");
    m_pMulti = curl_multi_init();
    DrxTrace("CCURLWrapper::CCURLWrapper - Exit, this = 0x%x", traceId(this));
}

// The worker is joined first, so the lists and handles below have no second user. Each request
// still held is then told of the end with -3, whether it was queued or in flight.
CCURLWrapper::~CCURLWrapper()
{
    DrxTrace("CCURLWrapper::~CCURLWrapper() - Entered, this = 0x%x", traceId(this));
    try {
        // An exception must not leave a destructor, and the cleanup below has to run even when
        // stopping fails.
        Stop();
    } catch (...) {
    }
    // Negative codes are this class's own and can't collide with libcurl's results, which are
    // positive on failure: -3 destroyed, -10 not added to the multi handle, -11 failed start, -12
    // overdue, -14 left over after a pass.
    while (CRefCount<CCURLWrapperRequest> request = m_queue.pop_front())
        request->OnError(-3);
    while (CRefCount<CCURLWrapperRequest> request = m_inFlight.pop_front()) {
        if (void* handle = request->GetEasyHandle()) {
            // An easy handle has to leave the multi handle before it is destroyed.
            curl_multi_remove_handle(multi(m_pMulti), easy(handle));
            curl_easy_cleanup(easy(handle));
            request->SetEasyHandle(nullptr);
        }
        request->OnError(-3);
    }
    curl_slist_free_all(static_cast<curl_slist*>(m_pDefaultHeaders));
    curl_multi_cleanup(multi(m_pMulti));
    for (auto& entry : m_hostHeaders)
        curl_slist_free_all(static_cast<curl_slist*>(entry.second));
    {
        DRXScopedLock lock(m_poolLock);
        for (void* handle : m_idleHandles)
            curl_easy_cleanup(easy(handle));
        m_idleHandles.clear();
    }
    DrxTrace("CCURLWrapper::~CCURLWrapper, this = 0x%x", traceId(this));
}

void CCURLWrapper::Init(const std::string& serverName, const std::string& address, uint32_t port, const char* scheme,
                        const char* uri, bool useProxy, const ProxyConfig& proxy,
                        DRXHttpClient::HttpPxyAuthType authType, int64_t maxConnects, int64_t connectTimeoutMs,
                        int64_t requestTimeoutMs, int64_t timeoutLimit)
{
    {
        // SetServerNameAndAddress may change these two while the worker reads them, hence the
        // lock. The fields below have none, so Init must not run beside a started loop.
        DRXScopedLock lock(m_serverLock);
        m_serverName = serverName;
        m_address = address;
    }
    m_nPort = port;
    m_scheme = scheme ? scheme : "";
    m_uri = uri ? uri : "";
    m_bUseProxy = useProxy;
    m_proxy = proxy;
    m_authType = authType;
    m_nMaxConnects = static_cast<int32_t>(maxConnects);
    m_nConnectTimeoutMs = static_cast<int32_t>(connectTimeoutMs);
    m_nRequestTimeoutMs = static_cast<int32_t>(requestTimeoutMs);
    // This many timeouts are tolerated; the next one makes ReadMessages invalidate the session.
    m_nTimeoutLimit = static_cast<uint32_t>(timeoutLimit);
    m_nRunningTransfers = 0;
    DrxTrace("CCURLWrapper::Init, this = 0x%x", traceId(this));
}

unsigned int CCURLWrapper::ThreadProc(void* self)
{
    // The thread holds a plain pointer to the wrapper. The wrapper must therefore outlive the
    // thread, which the join in Stop, called by the destructor, provides for.
    static_cast<CCURLWrapper*>(self)->EventLoop();
    return 1;
}

void CCURLWrapper::Start()
{
    DRXBeginThread(m_thread, &CCURLWrapper::ThreadProc, this);
}

void CCURLWrapper::Stop()
{
    DrxTrace("CCURLWrapper::stop() - Entered, this = 0x%x", traceId(this));
    if (m_thread) {
        // Cancel comes before Set, so that a loop woken by the event already finds itself
        // cancelled. m_thread stays set afterwards, so the destructor goes through the same calls
        // again after an explicit Stop.
        m_thread->Cancel();
        m_wake.Set();
        m_thread->Join();
    }
    DrxTrace("CCURLWrapper::stop() - Exit, this = 0x%x", traceId(this));
}

bool CCURLWrapper::PushRequest(const CRefCount<CCURLWrapperRequest>& request)
{
    // Requests in flight are not counted, just the waiting ones. A limit of 0 refuses every
    // request, and the container's synchronous wrapper starts out that way. On false the request
    // stays with the caller and gets no callback.
    if (static_cast<uint32_t>(m_queue.GetCount()) >= m_nMaxQueueSize.load())
        return false;
    m_queue.push_back(request.get());
    m_wake.Set();
    return true;
}

void CCURLWrapper::SetServerNameAndAddress(const std::string& address, const std::string& serverName)
{
    // Both values change under one lock, so AssignRequestToEasyHandle can't combine a new address
    // with an old Host name.
    DRXScopedLock lock(m_serverLock);
    m_address = address;
    m_serverName = serverName;
}

// Sets the options that are the same for all requests. They stay on a handle when it goes back to
// the pool, so AssignRequestToEasyHandle adds just what differs per request. A setting changed
// after a handle was created doesn't reach that handle.
void* CCURLWrapper::CreateEasyHandle()
{
    CURL* handle = curl_easy_init();
    if (!handle) {
        DrxTrace("CCURLWrapper::HandleRequest failed to init handler");
        return nullptr;
    }
    // libcurl keeps the pointer and doesn't copy the list, so the list has to live as long as
    // transfers use it; the destructor frees it after the worker has stopped.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(m_pDefaultHeaders));
    curl_easy_setopt(handle, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, USER_AGENT.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(m_nRequestTimeoutMs));
    curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, static_cast<long>(m_nMaxConnects));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_nConnectTimeoutMs));
    // Name resolution must not raise signals in a multi-threaded host.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // The URLs built later contain no port, so this option is what selects it, for direct and
    // proxied requests alike.
    curl_easy_setopt(handle, CURLOPT_PORT, static_cast<long>(m_nPort));
    // The callback is the same for all transfers. Its last argument, the request, is set for each
    // transfer with CURLOPT_WRITEDATA.
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CCURLWrapper::writer);
    return handle;
}

// Hands out an idle handle if there is one, otherwise creates one while fewer than
// m_nMaxEasyHandles are in use. With force the limit is ignored, which PerformEasy relies on. Null
// means that the limit is reached or that creation failed, and then nothing is counted.
void* CCURLWrapper::GetEasyHandle(bool force)
{
    DRXScopedLock lock(m_poolLock);
    if (!m_idleHandles.empty()) {
        void* handle = m_idleHandles.front();
        m_idleHandles.pop_front();
        ++m_nHandlesInUse;
        return handle;
    }
    if (static_cast<uint32_t>(m_nHandlesInUse.load()) < m_nMaxEasyHandles || force) {
        void* handle = CreateEasyHandle();
        if (handle)
            ++m_nHandlesInUse;
        return handle;
    }
    return nullptr;
}

void CCURLWrapper::ReturnEasyHandle(void* handle)
{
    DRXScopedLock lock(m_poolLock);
    // The handle being returned is still part of m_nHandlesInUse here, so the decrement has to
    // come after this test. With a limit of 2, a forced third handle gives 0 idle + 3 in use > 2
    // and is destroyed; the next one gives 0 + 2 and is kept.
    if (m_idleHandles.size() + static_cast<uint32_t>(m_nHandlesInUse.load()) > m_nMaxEasyHandles)
        curl_easy_cleanup(easy(handle));
    else
        m_idleHandles.push_front(handle);
    --m_nHandlesInUse;
}

// Points a handle at one request. Through a proxy the URL holds the server name, which the proxy
// resolves; a direct request connects to the address and names the server in a Host header. The
// request must stay alive and its body unchanged until the transfer ends.
void CCURLWrapper::AssignRequestToEasyHandle(CCURLWrapperRequest& request, void* handle)
{
    CURL* h = easy(handle);
    if (m_bUseProxy) {
        {
            DRXScopedLock lock(m_serverLock);
            // libcurl copies string options, so the temporary may go at the end of the statement.
            curl_easy_setopt(h, CURLOPT_URL, ("http://" + m_serverName + m_uri).c_str());
        }
        curl_easy_setopt(h, CURLOPT_PROXY, m_proxy.address.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(m_proxy.port));
        if (m_authType != DRXHttpClient::ePxyNoAuth) {
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, m_proxy.password.c_str());
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, m_proxy.userName.c_str());
            // Any other type leaves CURLOPT_PROXYAUTH at libcurl's default, which is Basic.
            if (m_authType == DRXHttpClient::ePxyAuthBasic)
                curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
            else if (m_authType == DRXHttpClient::ePxyAuthNTLM)
                curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_NTLM));
            else if (m_authType == DRXHttpClient::ePxyAuthAny)
                curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
        }
    } else {
        DRXScopedLock lock(m_serverLock);
        // A server name in the request replaces the address as the host to connect to. The Host
        // header still carries m_serverName.
        const std::string& host = request.GetServerName().empty() ? m_address : request.GetServerName();
        curl_easy_setopt(h, CURLOPT_URL, ("http://" + host + m_uri).c_str());
        // One header list is kept for each server name and freed in the destructor. After a change
        // of name, running transfers may still point to the list of the old name, so it can't be
        // freed at that moment. The reference makes the assignment below fill the map entry.
        void*& headers = m_hostHeaders[m_serverName];
        if (!headers) {
            curl_slist* list = curl_slist_append(nullptr, ("Host: " + m_serverName).c_str());
            // CURLOPT_HTTPHEADER replaces the default list of the handle as a whole, so the empty
            // Expect header has to be repeated here.
            headers = curl_slist_append(list, "Expect:");
        }
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(headers));
    }
    // Complete finds the request of a finished transfer by this pointer.
    request.SetEasyHandle(handle);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &request);
    const unsigned char* body = nullptr;
    uint32_t length = 0;
    request.GetRequestBody().GetBuffer(body, length);
    // With an explicit size libcurl doesn't measure the body with strlen, so the body may contain
    // zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(length));
    // Unlike the string options, the body isn't copied; libcurl reads it from the request's own
    // buffer during the transfer.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body);
}

void* CCURLWrapper::GetEasyHandleForRequest(CCURLWrapperRequest& request, bool force)
{
    void* handle = GetEasyHandle(force);
    if (handle)
        AssignRequestToEasyHandle(request, handle);
    return handle;
}

size_t CCURLWrapper::writer(char* bytes, size_t size, size_t count, void* request)
{
    // Nothing may unwind into libcurl; 0 ends the transfer with its write error.
    try {
        size_t total = size * count;
        // libcurl delivers a response in pieces, so this may run many times for one request.
        static_cast<CCURLWrapperRequest*>(request)->GetResponseBody().Write(bytes, static_cast<uint32_t>(total));
        return total;
    } catch (...) {
        DrxTrace("CCURLWrapper::writer failed to store message");
        return 0;
    }
}

// Runs one transfer on the calling thread, past the queue and without Execute or OnError. The
// result is libcurl's code, 0 for success, or 4294967295 when no handle could be made. An HTTP
// error such as 404 also returns 0, so the caller has to look at the HTTP status.
uint32_t CCURLWrapper::PerformEasy(CCURLWrapperRequest& request)
{
    void* handle = GetEasyHandleForRequest(request, true);
    if (!handle)
        return static_cast<uint32_t>(-1);
    CURLcode code = curl_easy_perform(easy(handle));
    // Stays 0 when the transfer ended without a response.
    long status = 0;
    curl_easy_getinfo(easy(handle), CURLINFO_RESPONSE_CODE, &status);
    request.SetHttpStatus(status);
    // Cleared before the handle goes back to the pool, from where another request may take it at
    // once.
    request.SetEasyHandle(nullptr);
    ReturnEasyHandle(handle);
    return static_cast<uint32_t>(code);
}

// Lets libcurl do what it can without waiting and stores the number of transfers still running,
// which DrivePhase uses as its loop condition. The result covers the whole multi handle, not a
// single transfer.
bool CCURLWrapper::PerformMulti()
{
    int running = 0;
    CURLMcode code = CURLM_OK;
    int tries = 0;
    for (;;) {
        code = curl_multi_perform(multi(m_pMulti), &running);
        m_nRunningTransfers = running;
        if (code != CURLM_CALL_MULTI_PERFORM)
            break;
        // Bounds the repetition if libcurl keeps asking for another call. The code is then still
        // CURLM_CALL_MULTI_PERFORM, so the method returns false, and as that code is negative
        // nothing is traced.
        if (++tries >= 10000)
            break;
        ProcessCurrentThreadAPC();
    }
    ProcessCurrentThreadAPC();
    if (code > 0)
        DrxTrace("PerformMulti bad Handle %d", static_cast<int>(code));
    return code == CURLM_OK;
}

// Moves requests from the queue into transfers until the handles or the requests run out. The
// handle is taken first, so a request leaves the queue when there is something to run it on; if
// the queue turns out empty, the handle goes back.
void CCURLWrapper::StartPhase()
{
    while (void* handle = GetEasyHandle(false)) {
        CRefCount<CCURLWrapperRequest> request = m_queue.pop_front();
        if (!request) {
            ReturnEasyHandle(handle);
            return;
        }
        AssignRequestToEasyHandle(*request, handle);
        if (curl_multi_add_handle(multi(m_pMulti), easy(handle)) != CURLM_OK) {
            DrxLog(0, "[CCURLWrapper::EventLoop()] Failed to add request to multi handle. Cleaning request.");
            request->SetEasyHandle(nullptr);
            ReturnEasyHandle(handle);
            request->OnError(-10);
        } else if (PerformMulti()) {
            // The overdue check in Complete should measure the transfer and not the wait in the
            // queue.
            request->RestartTimeoutTimer();
            m_inFlight.push_back(request.get());
        } else {
            DrxLog(0, "[CCURLWrapper::EventLoop()] Bad handle in perform multi. Cleaning request.");
            // The handle has to leave the multi handle before it returns to the pool, since its
            // next user adds it again.
            curl_multi_remove_handle(multi(m_pMulti), easy(handle));
            request->SetEasyHandle(nullptr);
            ReturnEasyHandle(handle);
            request->OnError(-11);
        }
        ProcessCurrentThreadAPC();
    }
}

// Finds the request of a finished handle by turning the list once: each request is taken from the
// front, and those still running go to the back, which keeps their order. With A, B, C in flight
// and B finished, the list ends as A, C. The finished handle itself is left to ReadMessages.
void CCURLWrapper::Complete(void* handle, int code)
{
    int32_t n = m_inFlight.GetCount();
    for (int32_t i = 0; i < n && m_bEnabled; ++i) {
        CRefCount<CCURLWrapperRequest> request = m_inFlight.pop_front();
        if (!request)
            break;
        if (request->GetEasyHandle() == handle) {
            ProcessCurrentThreadAPC();
            request->SetEasyHandle(nullptr);
            if (code != 0) {
                request->OnError(code);
                DrxTrace("CCURLWrapper::EventLoop bad handle error %d", code);
            } else {
                request->Execute();
            }
            continue;
        }
        // A request that isn't the finished one is dropped once it has been in flight for twice
        // the request timeout, 40000 ms for a timeout of 20000. libcurl's own timeout normally
        // ends it long before that.
        if (request->TimeSpentInQueue() < 2u * static_cast<uint32_t>(m_nRequestTimeoutMs)) {
            m_inFlight.push_back(request.get());
            continue;
        }
        void* stale = request->GetEasyHandle();
        // ReadMessages handles just the handle of its current message, so an overdue one has to be
        // detached and returned here.
        curl_multi_remove_handle(multi(m_pMulti), easy(stale));
        request->SetEasyHandle(nullptr);
        ReturnEasyHandle(stale);
        request->OnError(-12);
        DrxLog(0, "[CCURLWrapper::EventLoop()] Timeout of %d seconds waiting for response",
               2 * (m_nRequestTimeoutMs / 1000));
    }
}

void CCURLWrapper::ReadMessages(uint32_t& timeouts, bool& invalidated)
{
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi(m_pMulti), &pending)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // Handle and result are copied now, because the message is no longer valid once the handle
        // has been removed from the multi handle.
        CURL* handle = message->easy_handle;
        if (!handle) {
            DrxTrace("CCURLWrapper::EventLoop bad handle");
            continue;
        }
        int code = static_cast<int>(message->data.result);
        if (code == CURLE_OPERATION_TIMEDOUT) {
            ++timeouts;
            // With a limit of 1 the first timeout gives 1 > 1 and nothing happens; the second
            // gives 2 > 1 and invalidates the session. The flag keeps later timeouts from doing so
            // again. Successful transfers don't reset the count.
            if (!invalidated && timeouts > m_nTimeoutLimit) {
                invalidated = true;
                m_session.invalidate(DRXSPrintf("CCURLWrapper::EventLoop invalidating session: %d timeouts occurred",
                                                static_cast<int>(timeouts)));
            }
        }
        // While disabled, the finished request isn't matched and stays in the list, where
        // EventLoop fails it with -14. The handle is recycled either way.
        if (!m_inFlight.IsEmpty() && m_bEnabled)
            Complete(handle, code);
        curl_multi_remove_handle(multi(m_pMulti), handle);
        ReturnEasyHandle(handle);
    }
    ProcessCurrentThreadAPC();
}

// Runs until no transfer is left. No queued request starts in the meantime, even if handles become
// free, so one slow transfer holds back the whole queue of its wrapper.
void CCURLWrapper::DrivePhase(uint32_t& timeouts, bool& invalidated)
{
    while (m_nRunningTransfers != 0) {
        ProcessCurrentThreadAPC();
        // Sleeps until a socket is ready, for 1000 ms at most, so the loop doesn't spin.
        curl_multi_wait(multi(m_pMulti), nullptr, 0, 1000, nullptr);
        PerformMulti();
        ReadMessages(timeouts, invalidated);
    }
    // A transfer may already have ended while it was being started (a refused
    // connection on loopback does): its result is waiting too.
    ReadMessages(timeouts, invalidated);
}

// The worker's body. Each pass starts what it can, drives it to the end and fails what is left
// over, then waits briefly for new work. Cancellation ends the loop, either as an exception or
// through the check after the wait.
void CCURLWrapper::EventLoop()
{
    DrxTrace("CCURLWrapper::EventLoop - Entered, this = 0x%x", traceId(this));
    // Declared outside the loop, so timeouts add up over the life of the thread and not per pass.
    uint32_t timeouts = 0;
    bool invalidated = false;
    DRXThread* self = g_DRXThreadParent;
    for (;;) {
        try {
            ProcessCurrentThreadAPC();
            StartPhase();
            DrivePhase(timeouts, invalidated);
            // Nothing is running any more, so no completion can arrive for these requests. Without
            // this sweep their owners would wait forever. ReadMessages has already returned the
            // handles of finished transfers.
            while (CRefCount<CCURLWrapperRequest> request = m_inFlight.pop_front()) {
                request->SetEasyHandle(nullptr);
                request->OnError(-14);
                DrxLog(0, "[CCURLWrapper::EventLoop()] Unhandled request! Cleaning.");
            }
        } catch (const CCancelThreadExcep&) {
            break;
        } catch (...) {
            // Other exceptions abandon this pass but not the thread; the next pass goes on with
            // the queue.
            if (IsCurrentThreadCancelled())
                break;
        }
        // PushRequest and Stop set this event, so the pause between two passes can end early.
        m_wake.Lock(1);
        if (self && self->IsCancelled())
            break;
    }
    DrxTrace("CCURLWrapper::EventLoop - Exit, this = 0x%x", traceId(this));
}

// A positive asyncCount creates that many wrappers, each with its own thread and queue. Otherwise
// there is one wrapper without a thread, which serves PerformEasy on the caller's thread.
CCURLWrapperContainer::CCURLWrapperContainer(int asyncCount, int maxEasyHandles, const std::string& serverName,
                                             const std::string& address, uint32_t port, const char* uri,
                                             bool useProxy, const ProxyConfig& proxy,
                                             DRXHttpClient::HttpPxyAuthType authType, int64_t maxConnects,
                                             int64_t connectTimeoutMs, int64_t requestTimeoutMs, int64_t queueLimit,
                                             int64_t timeoutLimit, ISession& session)
    : m_nAsyncCount(asyncCount), m_nQueueLimit(static_cast<int32_t>(queueLimit))
{
    DrxTrace("Init CCURLWrapperContainer");
    auto init = [&](CCURLWrapper& wrapper) {
        wrapper.Init(serverName, address, port, "http", uri, useProxy, proxy, authType, maxConnects, connectTimeoutMs,
                     requestTimeoutMs, timeoutLimit);
    };
    if (asyncCount > 0) {
        for (int i = 0; i < asyncCount; ++i) {
            DrxTrace("Init CCURLWrapperContainer async client %d", i);
            CRefCount<CCURLWrapper> wrapper(new CCURLWrapper(static_cast<uint32_t>(maxEasyHandles),
                                                             static_cast<uint32_t>(queueLimit), session));
            // Has to come before Start, since the new thread reads these settings at once.
            init(*wrapper);
            wrapper->Start();
            m_wrappers.push_back(wrapper);
        }
        // Seeds the process-wide generator from which PushRequest draws its wrapper.
        std::srand(static_cast<unsigned>(std::time(nullptr)));
    } else {
        DrxTrace("Init CCURLWrapperContainer sync client mode");
        CRefCount<CCURLWrapper> wrapper(new CCURLWrapper(static_cast<uint32_t>(maxEasyHandles), 0, session));
        init(*wrapper);
        m_wrappers.push_back(wrapper);
    }
}

CCURLWrapperContainer::~CCURLWrapperContainer()
{
    DrxTrace("DTOR CCURLWrapperContainer");
}

// Tries a random wrapper and, if its queue is full and there are others, draws once more. The
// second draw may hit the same wrapper. On false no callback follows, and the caller still has to
// deal with the request.
bool CCURLWrapperContainer::PushRequest(const CRefCount<CCURLWrapperRequest>& request)
{
    if (m_nAsyncCount <= 0)
        return false;
    if (m_wrappers[static_cast<size_t>(std::rand() % m_nAsyncCount)]->PushRequest(request))
        return true;
    if (m_nAsyncCount >= 2) {
        DrxTrace("[%s:%d] [CCURLWrapperContainer::PushRequest()] Queue is full, trying another handler.", __FILE__,
                 __LINE__);
        if (m_wrappers[static_cast<size_t>(std::rand() % m_nAsyncCount)]->PushRequest(request))
            return true;
    }
    DrxTrace("[%s:%d] [CCURLWrapperContainer::PushRequest()] Async queue is full. Max size is [%d]", __FILE__,
             __LINE__, m_nQueueLimit);
    return false;
}

uint32_t CCURLWrapperContainer::PerformEasy(CCURLWrapperRequest& request)
{
    // The constructor creates at least one wrapper in either mode, so front() is valid. In
    // asynchronous mode too, the transfer runs on the caller's thread.
    return m_wrappers.front()->PerformEasy(request);
}

void CCURLWrapperContainer::SetServerNameAndAddress(const std::string& address, const std::string& serverName)
{
    for (auto& wrapper : m_wrappers)
        wrapper->SetServerNameAndAddress(address, serverName);
}

void CCURLWrapperContainer::SetMaxQueueSize(uint32_t limit)
{
    for (auto& wrapper : m_wrappers)
        wrapper->SetMaxQueueSize(limit);
}

void CCURLWrapperContainer::SetEnabled(bool enabled)
{
    for (auto& wrapper : m_wrappers)
        wrapper->SetEnabled(enabled);
}

// Each Stop joins its thread before the next wrapper is asked to stop. Requests still queued stay
// there until their wrapper is destroyed.
void CCURLWrapperContainer::Stop()
{
    for (auto& wrapper : m_wrappers)
        wrapper->Stop();
}

} // namespace drx::http
