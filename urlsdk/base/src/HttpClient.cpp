/*
 * Sends HTTP/1.0 requests over a socket, directly or through a proxy, and keeps connected clients
 * in a pool for reuse. Connect must come first, since it stores the URL and proxy mode that
 * Navigate uses to build the request in m_sendBuffer before sending it. ReadResponse then reads
 * the answer until its announced length or the end of the connection. Failures leave the client as
 * a CException whose status names the phase that failed. The pool takes its settings from Init,
 * and its lock guards the list of idle clients.
 */
#include "drx/Format.h"
#include "drx/Trace.h"
#include "drx/http/HttpClient.h"

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace drx {

// The two differences are added with their signs: from 1.9 s to 2.1 s gives 1000 - 800 = 200 ms.
// If the clock is set back, the negative result turns into a very large number, so GetFromPool
// treats the entry as expired.
uint32_t CTimer::ElapsedMs() const
{
    timeval now{};
    ::gettimeofday(&now, nullptr);
    return static_cast<uint32_t>(static_cast<int32_t>(now.tv_sec - m_stamp.tv_sec) * 1000 +
                                 static_cast<int32_t>(now.tv_usec - m_stamp.tv_usec) / 1000);
}

} // namespace drx

namespace drx::http {

namespace {

const char* const kMethodNames[] = {"POST", "GET"};

} // namespace

// Keeps the socket's error number both in the text and as a value, so that callers need not parse
// the message.
DRXHttpClient::CException::CException(const DRXSocketExcep& cause, HttpClientStatus status, const std::string& text)
    : m_message(text + DRXSPrintf(" - SocketError: %ld", cause.GetCode())), m_status(status),
      m_nLastSocketError(cause.GetCode())
{
}

DRXHttpClient::DRXHttpClient(bool traceConnect, NaviGateMethodType method)
    : m_method(method), m_bTraceConnect(traceConnect)
{
    // Defaults for a client used on its own; the pool overwrites them in GetNewHttpClient.
    m_socket.SetConnectTimeout(30000);
    m_socket.SetSendTimeout(10000);
}

// Counted objects are destroyed from Release, which must not throw: the socket
// is closed here, where a failing close can be dropped.
DRXHttpClient::~DRXHttpClient() noexcept
{
    try {
        m_socket.Close();
    } catch (...) {
    }
}

const char* DRXHttpClient::GetMethod() const
{
    // Any method other than eGet is sent as POST.
    return kMethodNames[m_method == eGet ? 1 : 0];
}

void DRXHttpClient::CreateSocket()
{
    m_socket.Create(0, nullptr, SOCK_STREAM);
}

// Chooses the end point of the TCP connection, which is the proxy or the server itself. m_url
// keeps the target in both cases, because the request line and the host name are built from it
// later. An unknown type throws before any member has changed.
uint32_t DRXHttpClient::SetURL(const DRXURL& url, HttpPxyAuthType authType)
{
    switch (authType) {
    case ePxyAuthBasic:
    case ePxyNoAuth:
        m_connectHost = url.proxyConfig().address;
        m_nConnectPort = url.proxyConfig().port;
        if (m_bTraceConnect)
            DrxTrace(authType == ePxyAuthBasic ? "HttpClient::Connect() - Proxy basic-auth"
                                               : "HttpClient::Connect() - Proxy no-auth");
        break;
    case eNoProxy:
        m_connectHost = url.GetIP();
        m_nConnectPort = url.GetPortNumber();
        if (m_bTraceConnect)
            DrxTrace("HttpClient::Connect() - No proxy");
        break;
    default:
        throw CException(eInvalidProxyAuth, "DRXHttpClient::Connect() - Invalid Proxy auth. method");
    }
    m_url = url;
    m_authType = authType;
    return m_nConnectPort;
}

void DRXHttpClient::Connect(const DRXURL& url, HttpPxyAuthType authType)
{
    SetURL(url, authType);
    ConnectHost(m_connectHost, m_nConnectPort);
}

// m_nConnectRetries is the total number of attempts: 3 means three tries, and 0 goes straight to
// the timeout exception. Only a Connect that returns false is tried again; a socket exception ends
// the loop at once.
void DRXHttpClient::ConnectHost(const std::string& host, uint32_t port)
{
    for (int32_t attempt = 1; attempt <= m_nConnectRetries; ++attempt) {
        // Host, port and attempt only: the URL's user information never goes into traces.
        if (m_bTraceConnect)
            DrxTrace("DRXHttpClient::ConnectHost() - Connecting to %s:%u, attempt %d", host.c_str(), port, attempt);
        try {
            // Each attempt starts with a fresh socket, not the one whose connect has just timed
            // out.
            CreateSocket();
            if (m_socket.Connect(host.c_str(), port)) {
                int one = 1;
                // Turns off the delay that holds back small packets while earlier data is
                // unacknowledged.
                m_socket.SetSockOpt(TCP_NODELAY, &one, sizeof one, IPPROTO_TCP);
                return;
            }
        } catch (const DRXSocketExcep& e) {
            throw CException(e, eConnectFailed, DRXSPrintf("DRXHttpClient::ConnectHost() - Connect to %s failed",
                                                           host.c_str()));
        }
    }
    throw CException(eConnectTimeout, DRXSPrintf("DRXHttpClient::ConnectHost() - Connect to %s timedout", host.c_str()));
}

// Returns the number of bytes sent; the answer has to be fetched separately with ReadResponse.
uint32_t DRXHttpClient::Navigate(DRXHttpRequest& request)
{
    NavigateInternal(request);
    return SendData();
}

void DRXHttpClient::NavigateInternal(DRXHttpRequest& request)
{
    // A client can serve many requests, and without this the proxy line would be appended again
    // each time.
    m_proxyHeaders.Clear();
    switch (m_authType) {
    case ePxyAuthBasic: {
        const ProxyConfig& proxy = m_url.proxyConfig();
        // The line carries its own CR LF because it is copied unchanged in front of the blank line
        // that ends the headers.
        std::string line = "Proxy-Authorization: Basic " + EncodeBasicCredentials(proxy.userName, proxy.password) + "\r\n";
        m_proxyHeaders.Append(line.data(), static_cast<uint32_t>(line.size()));
        BuildPxyRequest(request, m_proxyHeaders);
        break;
    }
    case ePxyNoAuth:
        BuildPxyRequest(request, m_proxyHeaders);
        break;
    case eNoProxy:
        BuildRequest(request);
        break;
    default:
        throw CException(eInvalidProxyAuth, "DRXHttpClient::Connect() - Invalid Proxy auth. method");
    }
}

void DRXHttpClient::StartRequestLine(const std::string& target)
{
    // Clears the previous request, so the request line has to be written before headers and body
    // are appended.
    m_sendBuffer.Clear();
    std::string line = std::string(GetMethod()) + " " + target + " HTTP/1.0\r\n";
    m_sendBuffer.Append(line.data(), static_cast<uint32_t>(line.size()));
}

void DRXHttpClient::AppendHeadersAndBody(DRXHttpRequest& request, const DRXBufferEx<2000u>* extra)
{
    // Set before the header text is taken, so that the text includes it. That text must end its
    // last line with CR LF itself, since only the blank line is added below.
    request.SetHostName(m_url.GetHostName());
    const std::string& headers = request.headers().GetText();
    m_sendBuffer.Append(headers.data(), static_cast<uint32_t>(headers.size()));
    if (extra)
        m_sendBuffer.Append(extra->GetBuffer(), extra->GetLength());
    m_sendBuffer.Append("\r\n", 2);
    m_sendBuffer.Append(request.GetBody().GetBuffer(), request.GetBody().GetLength());
}

void DRXHttpClient::BuildRequest(DRXHttpRequest& request)
{
    StartRequestLine(m_url.GetPathName());
    AppendHeadersAndBody(request, nullptr);
}

void DRXHttpClient::BuildPxyRequest(DRXHttpRequest& request, const DRXBufferEx<2000u>& extra)
{
    // A proxy needs the full URL in the request line to know where to forward the request; the
    // direct form names just the path.
    StartRequestLine(m_url.GetFullRURLPath());
    AppendHeadersAndBody(request, &extra);
}

uint32_t DRXHttpClient::SendData()
{
    uint32_t length = m_sendBuffer.GetLength();
    uint32_t sent = 0;
    try {
        sent = m_socket.Send(reinterpret_cast<const char*>(m_sendBuffer.GetBuffer()), length);
    } catch (const DRXSocketExcep& e) {
        throw CException(e, eSendFailed, "DRXHttpClient::SendData() - Send data failed");
    }
    // A short count without an exception means that the send timeout ran out.
    if (sent < length)
        throw CException(eSendTimeout, "DRXHttpClient::SendData() - Send data timedout");
    return sent;
}

// The state counts how much of the end mark has matched: 1 after CR, 2 after CR LF, 3 after CR LF
// CR. State and position live in the caller, so a mark split between two reads is still found: a
// block ending in CR LF CR leaves state 3, and LF as the next byte completes it. On true, position
// is just past the mark.
bool DRXHttpClient::IsEndOfHeaders(const unsigned char* buffer, uint32_t length, int& state, uint32_t& position)
{
    // Only CR LF CR LF ends the block.
    while (position < length) {
        unsigned char c = buffer[position++];
        if (c == '\r') {
            state = state == 2 ? 3 : 1;
        } else if (c == '\n') {
            if (state == 3)
                return true;
            state = state == 1 ? 2 : 0;
        } else {
            state = 0;
        }
    }
    return false;
}

void DRXHttpClient::ReadResponse(DRXHttpResponse& response)
{
    // Until the first bytes arrive the request timeout applies, which covers the server's working
    // time; after that the receive timeout takes over.
    m_socket.SetReceiveTimeout(m_nRequestTimeoutMs);
    DRXBufferEx<2000u> headerBytes;
    DRXBufferEx<2000u> body;
    int state = 0;
    uint32_t position = 0;
    bool first = true;
    bool headersDone = false;
    bool haveLength = false;
    bool untilClose = false;
    uint32_t contentLength = 0;
    std::string chunk;
    for (;;) {
        // With a known length only the missing bytes are requested: of 1200 bytes with 300 already
        // here, 900. This keeps the read from going past the body on a connection that may be
        // reused.
        uint32_t want = (headersDone && haveLength) ? contentLength - body.GetLength() : 500;
        if (want > 0) {
            chunk.resize(want);
            uint32_t received = 0;
            try {
                received = m_socket._Receive(chunk.data(), want, 0, 1);
            } catch (const DRXSocketExcep& e) {
                // A plain HTTP/1.0 server ends a body without length by closing.
                if (untilClose && e.GetCode() == ECONNRESET) {
                    response.SetBody(body.GetBuffer(), body.GetLength());
                    return;
                }
                throw CException(e, eSocketError, "DRXHttpClient::ReadResponse() - Socket error");
            }
            // Zero bytes means a timeout here; the end of the connection arrives as an ECONNRESET
            // exception, handled above.
            if (received == 0) {
                if (first)
                    throw CException(eRequestTimeout, "DRXHttpClient::ReadResponse() - Request timeout");
                throw CException(eReceiveTimeout, "DRXHttpClient::ReadResponse() - Receive data timeout");
            }
            if (first) {
                m_socket.SetReceiveTimeout(m_nReceiveTimeoutMs);
                first = false;
            }
            if (headersDone) {
                body.Append(chunk.data(), received);
            } else {
                headerBytes.Append(chunk.data(), received);
                if (!IsEndOfHeaders(headerBytes.GetBuffer(), headerBytes.GetLength(), state, position)) {
                    if (headerBytes.GetLength() > kMaxHeaderBlock)
                        throw CException(eBadResponse, "DRXHttpClient::ReadResponse() - Header block too large");
                    continue;
                }
                headersDone = true;
                // The read that completed the headers may already hold the start of the body. Of
                // 500 bytes with headers ending at 420, the last 80 move over.
                body.Append(headerBytes.GetBuffer() + position, headerBytes.GetLength() - position);
                response.SetHeaders(reinterpret_cast<const char*>(headerBytes.GetBuffer()), position);
                bool keepAlive = response.IsProxyKeepAlive() || response.IsKeepAlive();
                if (response.GetContentLength(contentLength)) {
                    haveLength = true;
                    if (contentLength > kMaxContentLength)
                        throw CException(eBadResponse, "DRXHttpClient::ReadResponse() - Content length too large");
                } else if (keepAlive) {
                    // On a connection that stays open, neither a length nor a close would mark the
                    // end of the body, so waiting for more would end in a timeout.
                    throw CException(eBadResponse,
                                     "DRXHttpClient::ReadResponse() - Keep-Alive response without Content-Length header");
                } else {
                    untilClose = true;
                }
            }
        }
        if (haveLength) {
            // Only the read that finished the headers can bring too much, since later ones ask for
            // no more than is missing.
            if (body.GetLength() > contentLength)
                throw CException(eBadResponse, "DRXHttpClient::ReadResponse() - Content length is smaller then data");
            // A length of zero ends here at once, without another read.
            if (body.GetLength() == contentLength) {
                response.SetBody(body.GetBuffer(), body.GetLength());
                return;
            }
        } else if (body.GetLength() > kMaxContentLength) {
            throw CException(eBadResponse, "DRXHttpClient::ReadResponse() - Content length too large");
        }
    }
}

void DRXHttpConnPool::Init(const DRXURL& url, uint32_t poolSize, uint32_t idleTimeMs,
                           DRXHttpClient::HttpPxyAuthType authType, int64_t connectTimeoutMs, int64_t connectRetries,
                           int64_t sendTimeoutMs, int64_t receiveTimeoutMs, int64_t requestTimeoutMs, bool traceConnect)
{
    DRXScopedLock lock(m_lock);
    m_url = url;
    m_nPoolSize = poolSize;
    m_nIdleTimeMs = idleTimeMs;
    m_authType = authType;
    m_nConnectTimeoutMs = connectTimeoutMs;
    m_nConnectRetries = connectRetries;
    m_nSendTimeoutMs = sendTimeoutMs;
    m_nReceiveTimeoutMs = receiveTimeoutMs;
    m_nRequestTimeoutMs = requestTimeoutMs;
    m_bTraceConnect = traceConnect;
    // Idle clients are connected to the old URL with the old settings, so none may be handed out
    // after this.
    m_idle.clear();
}

CRefCount<DRXHttpClient> DRXHttpConnPool::Get()
{
    CRefCount<DRXHttpClient> client = GetFromPool();
    if (client)
        return client;
    client = GetNewHttpClient();
    // Connecting happens outside the lock, so a slow server does not block other threads that use
    // the pool.
    Connect(client);
    return client;
}

CRefCount<DRXHttpClient> DRXHttpConnPool::GetFromPool()
{
    DRXScopedLock lock(m_lock);
    while (!m_idle.empty()) {
        auto entry = m_idle.front();
        m_idle.pop_front();
        // Put appends at the back, so the front has waited longest. Entries past the idle time
        // have already been taken off the list and are dropped while the search goes on.
        if (entry.second.ElapsedMs() < m_nIdleTimeMs)
            return entry.first;
    }
    return CRefCount<DRXHttpClient>();
}

CRefCount<DRXHttpClient> DRXHttpConnPool::GetNewHttpClient()
{
    CRefCount<DRXHttpClient> client(new DRXHttpClient(m_bTraceConnect, DRXHttpClient::ePost));
    client->SetConnectTimeout(static_cast<uint32_t>(m_nConnectTimeoutMs));
    client->SetConnectRetries(static_cast<int32_t>(m_nConnectRetries));
    client->SetSendTimeout(static_cast<uint32_t>(m_nSendTimeoutMs));
    client->SetReceiveTimeout(static_cast<uint32_t>(m_nReceiveTimeoutMs));
    client->SetRequestTimeout(static_cast<uint32_t>(m_nRequestTimeoutMs));
    return client;
}

void DRXHttpConnPool::Connect(CRefCount<DRXHttpClient>& client)
{
    client->Connect(m_url, m_authType);
}

// The idle time counts from here. A full pool does not keep the client, which then lives only as
// long as the caller's references. Its state is not checked: a client whose response was not read
// to the end would pass the leftover bytes to its next user.
void DRXHttpConnPool::Put(const CRefCount<DRXHttpClient>& client)
{
    DRXScopedLock lock(m_lock);
    if (m_idle.size() < m_nPoolSize)
        m_idle.emplace_back(client, CTimer());
}

// Includes clients whose idle time has run out, until GetFromPool comes across them.
uint32_t DRXHttpConnPool::GetIdleCount()
{
    DRXScopedLock lock(m_lock);
    return static_cast<uint32_t>(m_idle.size());
}

} // namespace drx::http
