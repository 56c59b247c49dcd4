/*
 * Carries POST requests through libcurl, either on wrapper threads or in a blocking call. A caller
 * fills the request body of a CCURLWrapperRequest and passes the request to a container, whose
 * PushRequest and PerformEasy mirror those of CCURLWrapper. Each wrapper keeps a queue, a list of
 * requests in flight and its own idle easy handles, so wrappers share none of these. The request
 * itself holds the response body, HTTP status and easy handle, which makes it the place where the
 * outcome is read. Requests travel as CRefCount references, while curl handles are raw pointers.
 */
#pragma once

// HTTP POST transport over libcurl: the process-wide initialisation, the
// request object callers derive from, one wrapper per event-loop thread (or
// one synchronous wrapper), and the container that spreads work over them.
// Asynchronous failures reach the request's OnError; nothing throws to submitters.

#include "drx/BigBuffer.h"
#include "drx/MTLinkedList.h"
#include "drx/RefCount.h"
#include "drx/Sync.h"
#include "drx/Thread.h"
#include "drx/http/HttpClient.h"
#include "drx/http/HttpUrl.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <sys/time.h>
#include <vector>

namespace drx::http {

class CUrlInitializer : public CRefCountNumber {
public:
    CUrlInitializer();
    ~CUrlInitializer() override;
};

class CUrlWrapperProvider {
public:
    // Initialises libcurl once per process.
    static void InitCurl();

    static CRefCount<CUrlInitializer> s_Initializer;
    static DRXCriticalSection s_CUrlWrapperProviderCS;
};

// The owner told that the centre stopped answering.
class ISession {
public:
    virtual void invalidate(const std::string& reason) = 0;
    virtual ~ISession() = default;
};

// Derives from DRXListLink once, so a request carries one list link and not one for each list it
// may pass through.
class CCURLWrapperRequest : public CRefCountNumber, public DRXListLink {
public:
    // Both bodies keep 2,048 bytes in memory and spill into a temporary file
    // named from tempFolder, prefix and extension beyond that.
    CCURLWrapperRequest(const std::string& tempFolder, const std::string& prefix, const std::string& extension,
                        const std::string& serverName, const std::string& address);

    // On the wrapper's thread, after curl code 0.
    virtual void Execute() {}
    // On the wrapper's thread: a curl code, or -3, -10, -11, -12, -14.
    virtual void OnError(int32_t) {}
    virtual void RestartTimeoutTimer();
    virtual uint32_t TimeSpentInQueue();

    // Gives the request's own buffer and not a copy: bytes are written in place, and the reference
    // is good only while the request lives.
    DRXBigBuffer& GetRequestBody() { return m_requestBody; }
    DRXBigBuffer& GetResponseBody() { return m_responseBody; }
    // The handle is a plain void*, so no curl type is named in this header.
    void* GetEasyHandle() const { return m_pEasyHandle; }
    void SetEasyHandle(void* handle) { m_pEasyHandle = handle; }
    // Separate from the curl code. Unless CURLOPT_FAILONERROR is set, libcurl reports code 0 for a
    // 404 or 500 as well, so an Execute override has to look at this value to tell success from an
    // error page. It is 0 until a status is stored.
    int64_t GetHttpStatus() const { return m_nHttpStatus; }
    void SetHttpStatus(int64_t status) { m_nHttpStatus = status; }
    const std::string& GetServerName() const { return m_serverName; }
    const std::string& GetAddress() const { return m_address; }

private:
    DRXBigBuffer m_requestBody;
    DRXBigBuffer m_responseBody;
    void* m_pEasyHandle = nullptr;
    int64_t m_nHttpStatus = 0;
    timeval m_startTime{};
    std::string m_serverName;
    std::string m_address;
};

class CCURLWrapper : public CRefCountNumber {
public:
    static const std::string USER_AGENT;

    CCURLWrapper(uint32_t maxEasyHandles, uint32_t maxQueueSize, ISession& session);
    ~CCURLWrapper() override;

    // serverName first here; SetServerNameAndAddress takes them the other way round.
    void Init(const std::string& serverName, const std::string& address, uint32_t port, const char* scheme,
              const char* uri, bool useProxy, const ProxyConfig& proxy, DRXHttpClient::HttpPxyAuthType authType,
              int64_t maxConnects, int64_t connectTimeoutMs, int64_t requestTimeoutMs, int64_t timeoutLimit);
    void Start();
    void Stop();
    bool PushRequest(const CRefCount<CCURLWrapperRequest>& request);
    // Takes from m_queue only; requests already in m_inFlight are not reached this way.
    CRefCount<CCURLWrapperRequest> PopRequest() { return m_queue.pop_front(); }
    // Returns how many requests are in flight, not a request.
    int32_t GetCurrentRequest() const { return m_inFlight.GetCount(); }
    int32_t GetQueuedCount() const { return m_queue.GetCount(); }
    // Both parameters are strings, so arguments in the wrong order still compile; check each call
    // against this order.
    void SetServerNameAndAddress(const std::string& address, const std::string& serverName);
    void SetMaxQueueSize(uint32_t limit) { m_nMaxQueueSize = limit; }
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }
    // The synchronous transfer; -1 (all bits) when no easy handle exists.
    uint32_t PerformEasy(CCURLWrapperRequest& request);
    int32_t GetHandlesInUse() const { return m_nHandlesInUse.load(); }

private:
    void* CreateEasyHandle();
    void* GetEasyHandle(bool force);
    void ReturnEasyHandle(void* handle);
    void AssignRequestToEasyHandle(CCURLWrapperRequest& request, void* handle);
    void* GetEasyHandleForRequest(CCURLWrapperRequest& request, bool force);
    bool PerformMulti();
    void EventLoop();
    void StartPhase();
    // Both arguments are references, as in ReadMessages, so the timeout count and the flag live in
    // the caller and can carry over from one call to the next.
    void DrivePhase(uint32_t& timeouts, bool& invalidated);
    void ReadMessages(uint32_t& timeouts, bool& invalidated);
    void Complete(void* handle, int code);
    // Static because a thread entry point has no object of its own; the wrapper arrives as the
    // void* argument.
    static unsigned int ThreadProc(void* self);
    // Has the shape of libcurl's write callback: size * count bytes arrive, and returning any
    // other number makes libcurl fail the transfer. For size 1 and count 512 the answer must be
    // 512.
    static size_t writer(char* bytes, size_t size, size_t count, void* request);

    void* m_pMulti = nullptr;
    CRefCount<DRXThread> m_thread;
    std::string m_address;
    std::string m_serverName;
    uint32_t m_nPort = 80;
    std::string m_scheme;
    std::string m_uri;
    bool m_bUseProxy = false;
    ProxyConfig m_proxy;
    DRXHttpClient::HttpPxyAuthType m_authType = DRXHttpClient::eNoProxy;
    int32_t m_nMaxConnects = 0;
    // Init takes its limits as int64_t but this member has 32 bits: the largest value is
    // 2,147,483,647 ms, about 24.8 days.
    int32_t m_nConnectTimeoutMs = 0;
    int32_t m_nRequestTimeoutMs = 0;
    uint32_t m_nTimeoutLimit = 0;
    int32_t m_nRunningTransfers = 0;
    DRXCriticalSection m_serverLock;
    CMTLinkedList<CCURLWrapperRequest> m_queue;
    CMTLinkedList<CCURLWrapperRequest> m_inFlight;
    // A raw pointer, like the values of m_hostHeaders and the entries of m_idleHandles. Destroying
    // these members frees none of what they point to, so releasing it takes explicit code.
    void* m_pDefaultHeaders = nullptr;
    std::map<std::string, void*> m_hostHeaders;
    uint32_t m_nMaxEasyHandles;
    // Atomic, as SetMaxQueueSize stores a new limit without taking a lock while other threads may
    // be reading it.
    std::atomic<uint32_t> m_nMaxQueueSize;
    DRXCriticalSection m_poolLock;
    std::deque<void*> m_idleHandles;
    std::atomic<int32_t> m_nHandlesInUse{0};
    // A reference, so the session must outlive the wrapper and its thread.
    ISession& m_session;
    std::atomic<bool> m_bEnabled{true};
    DRXEvent m_wake{false, false};
};

class CCURLWrapperContainer : public CRefCountNumber {
public:
    // asyncCount 0 selects the synchronous mode: one wrapper, no thread.
    CCURLWrapperContainer(int asyncCount, int maxEasyHandles, const std::string& serverName,
                          const std::string& address, uint32_t port, const char* uri, bool useProxy,
                          const ProxyConfig& proxy, DRXHttpClient::HttpPxyAuthType authType, int64_t maxConnects,
                          int64_t connectTimeoutMs, int64_t requestTimeoutMs, int64_t queueLimit,
                          int64_t timeoutLimit, ISession& session);
    ~CCURLWrapperContainer() override;

    bool PushRequest(const CRefCount<CCURLWrapperRequest>& request);
    uint32_t PerformEasy(CCURLWrapperRequest& request);
    void SetServerNameAndAddress(const std::string& address, const std::string& serverName);
    void SetMaxQueueSize(uint32_t limit);
    void SetEnabled(bool enabled);
    void Stop();
    // at() throws std::out_of_range for an index of GetWrapperCount() or more.
    CCURLWrapper& GetWrapper(size_t index) { return *m_wrappers.at(index); }
    size_t GetWrapperCount() const { return m_wrappers.size(); }

private:
    std::vector<CRefCount<CCURLWrapper>> m_wrappers;
    // Needed besides the vector's size: the synchronous mode has 0 here but one wrapper, so a
    // wrapper count of 1 does not tell the mode.
    int32_t m_nAsyncCount;
    int32_t m_nQueueLimit;
};

} // namespace drx::http
