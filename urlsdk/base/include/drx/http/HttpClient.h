/*
 * Speaks HTTP over a plain socket and keeps connected clients for reuse. A client collects the
 * outgoing bytes in m_sendBuffer, with separate builders for direct and proxy requests, and reads
 * the answer into a DRXHttpResponse. IsEndOfHeaders keeps its progress in the caller's state and
 * position, so a header block that arrives in pieces can be scanned piece by piece. The pool holds
 * one set of connection settings, given by Init, and pairs each idle client with a CTimer so that
 * its age can be told. Callers obtain a client with Get and hand it back with Put.
 */
#pragma once

// The library's own small HTTP/1.0 client over its socket class, and the
// keep-alive pool of connected clients. Every failure is a thrown
// DRXHttpClient::CException carrying a status.

#include "drx/Buffer.h"
#include "drx/RefCount.h"
#include "drx/Socket.h"
#include "drx/Sync.h"
#include "drx/http/HttpMessage.h"
#include "drx/http/HttpUrl.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <string>
#include <sys/time.h>
#include <utility>

namespace drx {

// A wall-clock stamp with microseconds.
class CTimer {
public:
    CTimer() { Reset(); }
    void Reset() { ::gettimeofday(&m_stamp, nullptr); }
    const timeval& GetStamp() const { return m_stamp; }
    // Milliseconds since the stamp, in 32-bit arithmetic.
    uint32_t ElapsedMs() const;

private:
    // The constructor calls Reset, so a CTimer has a valid stamp from the start. The 32 bits of
    // ElapsedMs reach 4,294,967,295 ms, about 49.7 days.
    timeval m_stamp{};
};

} // namespace drx

namespace drx::http {

class DRXHttpClient : public CRefCountNumber {
public:
    // Zero is ePxyAuthAny, so a value that is merely zeroed does not mean "no proxy"; members of
    // this type therefore start explicitly at eNoProxy.
    enum HttpPxyAuthType : int32_t {
        ePxyAuthAny = 0,
        ePxyAuthNTLM = 1,
        ePxyAuthBasic = 2,
        ePxyNoAuth = 3,
        eNoProxy = 4,
    };
    enum NaviGateMethodType : int32_t { ePost = 0, eGet = 1 };
    // No entry stands for success, and 0 is unused. The numbers have gaps (8, 9 and 12), so they
    // do not suit indexing a table.
    enum HttpClientStatus : int32_t {
        eConnectFailed = 1,
        eConnectTimeout = 2,
        eSendFailed = 3,
        eSendTimeout = 4,
        eBadResponse = 5,
        eReceiveTimeout = 6,
        eRequestTimeout = 7,
        eSocketError = 10,
        eInvalidProxyAuth = 11,
        eNotFound = 13,
    };

    class CException : public std::exception {
    public:
        // Leaves m_nLastSocketError at 0, which is how a failure without a socket error number is
        // told apart.
        CException(HttpClientStatus status, const std::string& text) : m_message(text), m_status(status) {}
        // Appends " - SocketError: <errno>" and keeps the error number.
        CException(const DRXSocketExcep& cause, HttpClientStatus status, const std::string& text);
        // The pointer belongs to this exception object; copy the text if it must last longer.
        const char* what() const noexcept override { return m_message.c_str(); }
        // Throws a copy of type CException. A derived class has to override this, or its own part
        // is sliced off.
        [[noreturn]] virtual void _Doraise() const { throw *this; }
        virtual HttpClientStatus status() const { return m_status; }
        int64_t GetLastSocketError() const { return m_nLastSocketError; }

    private:
        std::string m_message;
        HttpClientStatus m_status;
        int64_t m_nLastSocketError = 0;
    };

    // Limits of what one response may hold.
    static constexpr uint32_t kMaxHeaderBlock = 64u * 1024u;
    // 67,108,864 bytes, against 65,536 for the header block; both fit easily in the uint32_t
    // lengths the buffers use.
    static constexpr uint32_t kMaxContentLength = 64u * 1024u * 1024u;

    DRXHttpClient(bool traceConnect, NaviGateMethodType method);
    ~DRXHttpClient() noexcept override;

    // Connect and send timeouts are stored in the socket itself, while receive and request
    // timeouts stay in the client; the getters below read from the same two places.
    void SetConnectTimeout(uint32_t ms) { m_socket.SetConnectTimeout(ms); }
    void SetSendTimeout(uint32_t ms) { m_socket.SetSendTimeout(ms); }
    void SetReceiveTimeout(uint32_t ms) { m_nReceiveTimeoutMs = ms; }
    void SetRequestTimeout(uint32_t ms) { m_nRequestTimeoutMs = ms; }
    void SetConnectRetries(int32_t count) { m_nConnectRetries = count; }
    uint32_t GetConnectTimeout() const { return m_socket.GetConnectTimeout(); }
    uint32_t GetSendTimeout() const { return m_socket.GetSendTimeout(); }
    uint32_t GetReceiveTimeout() const { return m_nReceiveTimeoutMs; }
    uint32_t GetRequestTimeout() const { return m_nRequestTimeoutMs; }
    int32_t GetConnectionRetries() const { return m_nConnectRetries; }
    // Returns the host set for the connection, not the text of m_url; it is empty until a host is
    // stored.
    std::string GetURL() const { return m_connectHost; }
    uint32_t GetPort() const { return m_nConnectPort; }
    const char* GetMethod() const;
    int GetSocket() const { return m_socket.GetSocket(); }
    uint32_t GetSendBuffSize() const { return m_sendBuffer.GetLength(); }
    // Can only switch the flag on; there is no argument to clear it.
    void SetRecoverConnection() { m_bRecoverConnection = true; }
    bool GetRecoverConnection() const { return m_bRecoverConnection; }

    void CreateSocket();
    uint32_t SetURL(const DRXURL& url, HttpPxyAuthType authType);
    void Connect(const DRXURL& url, HttpPxyAuthType authType);
    void ConnectHost(const std::string& host, uint32_t port);
    uint32_t Navigate(DRXHttpRequest& request);
    void NavigateInternal(DRXHttpRequest& request);
    void BuildRequest(DRXHttpRequest& request);
    void BuildPxyRequest(DRXHttpRequest& request, const DRXBufferEx<2000u>& extra);
    uint32_t SendData();
    void ReadResponse(DRXHttpResponse& response);
    // Runs the header-end detector over buffer[position..length); true at the
    // LF that ends the block, position then pointing past it.
    static bool IsEndOfHeaders(const unsigned char* buffer, uint32_t length, int& state, uint32_t& position);
    void NegotiateNTLMPxy(DRXHttpRequest&, const std::string&) {}

    // The bytes prepared for sending.
    std::string GetSendData() const
    {
        // The explicit length keeps NUL bytes of a binary body, which a conversion from a C string
        // would cut off.
        return std::string(reinterpret_cast<const char*>(m_sendBuffer.GetBuffer()), m_sendBuffer.GetLength());
    }

private:
    void StartRequestLine(const std::string& target);
    void AppendHeadersAndBody(DRXHttpRequest& request, const DRXBufferEx<2000u>* extra);

    // The same defaults, 10,000 ms here and 40,000 ms for the whole request, are repeated in
    // DRXHttpConnPool and DRXStaticDownloader; a change here does not reach their copies.
    uint32_t m_nReceiveTimeoutMs = 10000;
    uint32_t m_nRequestTimeoutMs = 40000;
    DRXSocket m_socket;
    NaviGateMethodType m_method;
    // The 2,000 bytes are inline storage, so this buffer and m_proxyHeaders add about 4,000 bytes
    // to every client, even an idle one.
    DRXBufferEx<2000u> m_sendBuffer;
    DRXBufferEx<2000u> m_proxyHeaders;
    bool m_bTraceConnect;
    int32_t m_nConnectRetries = 3;
    DRXURL m_url{DRXURL::eHttp, 80};
    HttpPxyAuthType m_authType = eNoProxy;
    bool m_bRecoverConnection = false;
    std::string m_connectHost;
    uint32_t m_nConnectPort = 0;
};

class DRXHttpConnPool {
public:
    // The pool has no constructor taking settings: before this call its host is empty and its size
    // and idle time are 0.
    void Init(const DRXURL& url, uint32_t poolSize, uint32_t idleTimeMs, DRXHttpClient::HttpPxyAuthType authType,
              int64_t connectTimeoutMs, int64_t connectRetries, int64_t sendTimeoutMs, int64_t receiveTimeoutMs,
              int64_t requestTimeoutMs, bool traceConnect);
    // Hands out the pool's own URL, so a change through this reference changes the pool's target.
    DRXURL& GetUrl() { return m_url; }
    // An idle client, or a new one connected to the pool's URL.
    CRefCount<DRXHttpClient> Get();
    CRefCount<DRXHttpClient> GetFromPool();
    CRefCount<DRXHttpClient> GetNewHttpClient();
    // The reference is not const, so the call may put a different client into the caller's
    // variable; do not keep a raw pointer from before it.
    void Connect(CRefCount<DRXHttpClient>& client);
    void Put(const CRefCount<DRXHttpClient>& client);
    uint32_t GetIdleCount();

private:
    DRXURL m_url{DRXURL::eHttp, 80};
    DRXHttpClient::HttpPxyAuthType m_authType = DRXHttpClient::eNoProxy;
    uint32_t m_nPoolSize = 0;
    int64_t m_nConnectTimeoutMs = 30000;
    int64_t m_nConnectRetries = 3;
    int64_t m_nSendTimeoutMs = 10000;
    int64_t m_nReceiveTimeoutMs = 10000;
    int64_t m_nRequestTimeoutMs = 40000;
    uint32_t m_nIdleTimeMs = 0;
    bool m_bTraceConnect = false;
    DRXCriticalSection m_lock;
    // A CTimer stamps itself when constructed, so an entry built with a new one counts its idle
    // time from that moment.
    std::deque<std::pair<CRefCount<DRXHttpClient>, CTimer>> m_idle;
};

} // namespace drx::http
