/*
 * Carries out the resolver protocol's operations against one centre and keeps the session's
 * ticket, settings and up/down status. An operation builds its request records and hands them to
 * Exchange, which frames them and calls SendRequest; that picks the socket client, a blocking curl
 * transfer or a queued one. Exchange checks the answer's header, then the operation reads its own
 * records from the same stream, in the order it asked for them. Transport failures become
 * CCommError codes and may mark the session Down and wake the fail-over worker. Init has to come
 * first, since nearly everything reads m_settings. m_StatusLock guards the status, its text, the
 * ticket and its expiry.
 */
#include "Session.h"

#include "BackoffTimer.h"
#include "ClassifyUrlRequest.h"
#include "UrlRoadOps.h"
#include "drx/DateTime.h"
#include "drx/Encoding.h"
#include "drx/File.h"
#include "drx/Thread.h"
#include "drx/Socket.h"
#include "drx/Trace.h"
#include "drx/http/HttpMessage.h"
#include "drx/http/HttpUrl.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <sys/socket.h>

namespace RAVOSDK {

std::atomic<int32_t> CSession::s_lRequestID{0};

namespace {

// Code 1026 with the message "Internal I/O error occured" gives "reqio exception: 1026-Internal
// I/O error occured".
std::string ParsingText(const reqio_exception& e)
{
    return "reqio exception: " + std::to_string(e.m_nCode) + "-" + e.m_sMessage;
}

CGeneralError ParsingFailure(const reqio_exception& e)
{
    return CGeneralError(ParsingText(e), 1);
}

} // namespace

// The settings are parsed into a local object and stored in m_settings only afterwards, so a
// connection string that makes parsing throw leaves the session as it was. The pool is set up last
// because it takes the finished URL.
void CSession::Init(const std::string& host, const std::string& address, const char* connectionString)
{
    CPtr<CSettings> settings = MakeObject<CSettings>();
    settings->Init(connectionString);
    m_settings = settings;
    m_sHost = host;
    m_sIP = address;
    m_nPort = static_cast<uint16_t>(settings->m_nPort);

    // The socket client's way to the centre; through a proxy, the proxy
    // resolves the centre's name.
    drx::http::DRXURL url(drx::http::DRXURL::eHttp, static_cast<uint32_t>(settings->m_nPort));
    url.SetScheme("http");
    url.SetPath(settings->m_sURI);
    url.SetHostName(host);
    if (settings->m_bProxyAccess) {
        url.SetIP(host);
        url.setProxyConfig({settings->m_sProxyAddress, settings->m_nProxyPort, settings->m_sProxyUserName,
                            settings->m_sProxyPassword, settings->m_sProxyUserDomain});
    } else {
        url.SetIP(address);
    }
    m_ConnPool.Init(url, settings->m_nHttpConnPoolSize, settings->m_nHttpConnPoolIdleTime,
                    static_cast<drx::http::DRXHttpClient::HttpPxyAuthType>(settings->m_nProxyAuthType),
                    settings->m_nConnectTimeout, settings->m_nConnectRetries, settings->m_nSendTimeout,
                    settings->m_nReceiveTimeout, settings->m_nRequestTimeout, settings->m_bTrace);
}

// The callback is optional; with none set, a fail-over only changes the stored status.
void CSession::WakeThread()
{
    if (m_failOver)
        m_failOver();
}

// Returns true when the answer is in response, false when the request was queued and response
// stays empty. Failures of the socket client reach callers as CCommError: 202 for no connection,
// 203 for a connect, send or receive timeout, 204 for a request timeout, 200 for the rest. The
// missing-address check stands outside the try block, so it marks the session Down without waking
// the worker.
bool CSession::SendRequest(CProtocolStream& request, CProtocolStream& response,
                           const CRefCount<drx::http::CCURLWrapperRequest>& asyncRequest)
{
    const CSettings& settings = *m_settings;
    if (!settings.m_bProxyAccess && m_sIP.empty()) {
        // The worker's next pass resolves the centres; waking it would not help.
        std::string text = "Can't resolve host " + m_sHost;
        SetLastCommStatus(eCommStatusDown, text);
        DrxLog(0, "CSession::SendRequest() - %s", text.c_str());
        throw CCommError(text, 200);
    }
    // The entry lives until this call returns, so it spans a whole blocking transfer but only the
    // queueing of a background one. A concurrency setting of 0 passes no limiter.
    CNetworkLimiter::CEntry limit(settings.m_nNetworkConcurrency ? m_pNetworkLimiter : nullptr);
    try {
        if (GetLastCommStatus() == eCommStatusDown) {
            DrxLog(0, "CSession::SendRequest()[%d]: Session is down", 521);
            throw CCommError("still unable to connect: 2", 202);
        }
        if (!settings.m_bUseLibcurl)
            return SendHttpRequest(request, response);
        // Both conditions are needed: background threads in the settings, and a request object
        // from the caller to receive the answer. Otherwise the call blocks in SendCurlRequest.
        if (settings.m_nAsyncThreads != 0 && asyncRequest)
            return SendAsyncCurlRequest(request, asyncRequest);
        return SendCurlRequest(request, response);
    } catch (const CCommError& e) {
        // The transports may have triggered the fail-over already with a more precise text; for a
        // 202 this second call replaces that text and wakes the worker once more.
        if (e.code == 201 || e.code == 202)
            TriggerFailOver("SendRequest(): CCommError");
        throw;
    } catch (const drx::http::DRXHttpClient::CException& e) {
        std::string text = e.what();
        switch (e.status()) {
        case drx::http::DRXHttpClient::eConnectFailed:
            DrxLog(0, "CSession::SendRequest() - Connection failed: %s", text.c_str());
            throw CCommError(text, 202);
        // These timeouts wake the worker but do not set the status to Down here, so later requests
        // are still tried. The request timeout below does set it.
        case drx::http::DRXHttpClient::eConnectTimeout:
        case drx::http::DRXHttpClient::eSendTimeout:
        case drx::http::DRXHttpClient::eReceiveTimeout:
            DrxLog(0, "CSession::SendRequest() - Connection timeout: %s", text.c_str());
            WakeThread();
            throw CCommError(text, 203);
        case drx::http::DRXHttpClient::eRequestTimeout:
            DrxLog(0, "CSession::SendRequest() - Request timeout: %s", text.c_str());
            TriggerFailOver(text);
            throw CCommError(text, 204);
        default:
            DrxLog(0, "CSession::SendRequest() - General error: %s", text.c_str());
            TriggerFailOver(text);
            throw CCommError(text, 200);
        }
    }
}

// Sends over a pooled client and tries at most twice. The body stays in the http object, so the
// second attempt sends the same bytes with the same request id. Only a 200 answer reaches the
// response stream; other statuses throw 202 when they call for a fail-over and 200 when they
// don't.
bool CSession::SendHttpRequest(CProtocolStream& request, CProtocolStream& response)
{
    using drx::http::DRXHttpClient;
    bool pooled = m_settings->m_nHttpConnPoolSize != 0;
    drx::http::DRXHttpRequest http;
    if (pooled)
        http.SetKeepAlive(true);
    CRefCount<DRXHttpClient> client = m_ConnPool.Get();
    http.SetBody(request.GetBuffer(), request.GetLength());
    auto answer = std::make_unique<drx::http::DRXHttpResponse>();
    try {
        client->Navigate(http);
        client->ReadResponse(*answer);
    } catch (const DRXHttpClient::CException& e) {
        // A kept connection the centre has closed meanwhile: once more on a fresh one.
        bool stale = (client->GetRecoverConnection() && e.status() == DRXHttpClient::eSendFailed) ||
                     (e.status() == DRXHttpClient::eSocketError && e.GetLastSocketError() == ECONNRESET);
        if (!stale) {
            DrxLog(0, "SendHttpRequest::SendRequest() - Got general exception: %s. ", e.what());
            throw;
        }
        DrxLog(0, "SendHttpRequest::SendRequest() - Got exception: %s. Try to reconnect", e.what());
        // Reconnects the same client object. The response object is then replaced, so nothing read
        // in the failed attempt mixes with the new answer. A second failure leaves this handler
        // and is mapped in SendRequest.
        m_ConnPool.Connect(client);
        answer = std::make_unique<drx::http::DRXHttpResponse>();
        client->Navigate(http);
        client->ReadResponse(*answer);
    }
    int32_t status = answer->GetStatusCode();
    if (status == 200) {
        const auto& body = answer->GetBody();
        response.Write(body.GetBuffer(), body.GetLength());
        // The client goes back to the pool only after a 200, with keep-alive agreed by both sides
        // and the session not Down. In the other cases it is simply let go, so a doubtful
        // connection is not reused.
        if (pooled && answer->IsKeepAlive() && GetLastCommStatus() != eCommStatusDown)
            m_ConnPool.Put(client);
        return true;
    }
    std::string text = "HttpError: " + std::to_string(status);
    DrxLog(0, "SendHttpRequest::SendRequest() - Bad http status: %s", text.c_str());
    if (ValidateHttpStatusCode(status) != 0) {
        DrxLog(0, "CSession::SendHttpRequest() - SetLastCommStatus to: Down.");
        TriggerFailOver(answer->GetStatusText());
        throw CCommError("Connection to center failed: " + answer->GetStatusText(), 202);
    }
    throw CCommError(text, 200);
}

// Runs one blocking curl transfer. Each nonzero curl result marks the session Down and wakes the
// worker, whatever code is thrown afterwards; this is stricter than the socket path, where some
// timeouts leave the status alone.
bool CSession::SendCurlRequest(CProtocolStream& request, CProtocolStream& response)
{
    if (!m_curl)
        throw CGeneralError("CSession::SendCurlRequest() - no curl container", 1);
    CRefCount<drx::http::CCURLWrapperRequest> exchange(
        new drx::http::CCURLWrapperRequest(m_settings->m_sTempDir, "vxeng", "dat", m_sHost, m_sIP));
    exchange->GetRequestBody().Write(request.GetBuffer(), request.GetLength());
    m_curl->SetServerNameAndAddress(m_sIP, m_sHost);
    uint32_t result = m_curl->PerformEasy(*exchange);
    if (result != 0) {
        std::string text = "error " + std::to_string(static_cast<int32_t>(result));
        DrxLog(0, "CSession::SendCurlRequest() - Got Exception: %s", text.c_str());
        TriggerFailOver(text);
        // 7 and 28 are libcurl's results for a failed connect and a timed-out operation. They map
        // to 202 and 203, the codes the socket path uses for the same events.
        if (result == 7)
            throw CCommError("Connection to center failed: " + text, 202);
        if (result == 28)
            throw CCommError("Request timeout", 203);
        throw CCommError(text, 200);
    }
    const unsigned char* data = nullptr;
    uint32_t length = 0;
    exchange->GetResponseBody().GetBuffer(data, length);
    response.Write(data, length);
    int64_t status = exchange->GetHttpStatus();
    if (status == 200)
        return true;
    std::string text = "HttpError: " + std::to_string(status);
    DrxLog(0, "CSession::SendCurlRequest() - Bad http status: %s", text.c_str());
    if (ValidateHttpStatusCode(static_cast<int>(status)) != 0) {
        // The transfer keeps no reason phrase, so the status's own text stands for it.
        TriggerFailOver(text);
        throw CCommError("CSession::SendCurlRequest() Connect failed: " + text, 202);
    }
    throw CCommError(text, 200);
}

bool CSession::SendAsyncCurlRequest(CProtocolStream& request,
                                    const CRefCount<drx::http::CCURLWrapperRequest>& asyncRequest)
{
    if (!m_curl)
        throw CGeneralError("CSession::SendAsyncCurlRequest() - no curl container", 1);
    // The body must be complete before PushRequest, because from then on a background thread may
    // be working with the object.
    asyncRequest->GetRequestBody().Write(request.GetBuffer(), request.GetLength());
    if (!m_curl->PushRequest(asyncRequest))
        throw CGeneralError("Handler queue is full.", 1);
    // False tells Exchange that there is no answer to parse yet.
    return false;
}

// An empty result means either that the request was queued, with the answer going to the engine
// later, or that the centre sent an empty 200. In both cases full keeps the caller's value. A null
// ticket selects the session's own, and a null engineText counts as empty.
CRefCount<CUrlCatParent> CSession::ClassifyUrl(const std::string& key, const std::string& url, long version,
                                               bool sendUrl, bool domainOnly, const char* ticket, bool& full,
                                               const char* engineText, CRozIzuEngine* engine, CAsyncContext* context)
{
    // Thrown outside SendRequest, so this 202 neither marks the session Down nor wakes the worker.
    if (m_settings->m_extSettings.m_bBackoffEnabled && g_BackoffTimer.ShouldBackoff())
        throw CCommError("Back Off Enabled", 202);
    try {
        CProtocolRequestOPClassifyUrl op;
        op.m_sUrl = url;
        op.m_sKey = key;
        op.m_bSendUrl = sendUrl;
        op.m_bDomainOnly = domainOnly;
        op.m_lVersion = version;
        CProtocolStream answer;
        // Without an engine nobody could take a background answer.
        AsyncMaker makeAsync;
        if (engine) {
            // Captures by reference, which is sound because Exchange calls it before returning and
            // never stores it. The request id exists only once Exchange has built the header, so
            // the object can't be made earlier.
            makeAsync = [&](int32_t requestId) {
                return CRefCount<drx::http::CCURLWrapperRequest>(new CCURLWrapperClassifyUrlRequest(
                    m_settings->m_sTempDir, static_cast<uint32_t>(requestId), engine,
                    CPtr<CSession>(this), context, key, ticket, engineText, url));
            };
        }
        Exchange(ticket ? std::string(ticket) : GetTicket(), {&op}, answer, engineText ? engineText : "", makeAsync);
        if (answer.GetLength() == 0)
            return {};
        CProtocolResponseOPClassifyUrl result;
        result.Read(answer);
        CheckResponseOP(result);
        full = result.m_bFull;
        return result.m_pParent;
    } catch (const reqio_exception& e) {
        OnParsingError();
        throw ParsingFailure(e);
    }
}

// The caller's syncPoint is overwritten only after the record has been read and its status
// checked; on an exception it keeps its old value.
void CSession::GetRozIzuCacheSyncPoint(std::string& syncPoint)
{
    try {
        CProtocolRequestOPGetRozIzuCacheSyncPoint op;
        CProtocolStream answer;
        Exchange(GetTicket(), {&op}, answer);
        CProtocolResponseOPGetCacheSyncPoint result;
        result.Read(answer);
        CheckResponseOP(result);
        syncPoint = result.m_sSyncPoint;
    } catch (const reqio_exception& e) {
        OnParsingError();
        throw ParsingFailure(e);
    }
}

// The sync point goes both ways: the old one is sent to say where the delta starts, and the new
// one replaces it together with the entries. Both are assigned after the status check, so a failed
// call can be repeated from the same point.
void CSession::GetCacheDelta(std::deque<CRozIzuCache::CCacheEntry>& entries, std::string& syncPoint)
{
    try {
        CProtocolRequestOPGetRozIzuCacheDelta op;
        op.m_sSyncPoint = syncPoint;
        CProtocolStream answer;
        Exchange(GetTicket(), {&op}, answer);
        CProtocolResponseOPGetRozIzuCacheDelta result;
        result.Read(answer);
        CheckResponseOP(result);
        entries = std::move(result.m_entries);
        syncPoint = result.m_sSyncPoint;
    } catch (const reqio_exception& e) {
        OnParsingError();
        throw CGeneralError("GetRozIzuCacheDelta::" + ParsingText(e), 1);
    }
}

void CSession::ReportStatistics(const std::string& identity, uint32_t intervalMin,
                                const std::vector<std::pair<std::string, uint32_t>>& counters)
{
    try {
        CProtocolRequestOPReportStatistics op;
        op.m_sIdentity = identity;
        op.m_nIntervalMin = intervalMin;
        op.m_counters = counters;
        CProtocolStream answer;
        Exchange(GetTicket(), {&op}, answer);
        // An empty answer would otherwise read as no result at all, and a
        // report nobody took must not count as sent.
        CProtocolResponseOPReportStatistics result;
        result.Read(answer);
        CheckResponseOP(result);
    } catch (const reqio_exception& e) {
        OnParsingError();
        throw CGeneralError("ReportStatistics::" + ParsingText(e), 1);
    }
}

// Keeps m_StatusLock during the whole probe. The probe takes the same lock again on this thread
// through GetLastCommStatus and SetLastCommStatus, so the lock has to be recursive.
void CSession::UpdateCommStatus()
{
    drx::DRXScopedLock lock(m_StatusLock);
    int32_t status = GetCommStatus();
    SetLastCommStatus(static_cast<e_InternalCommStatus>(status), "");
}

// Takes over a ticket obtained elsewhere, with its settings. The probe still runs on the old
// settings, since the new ones are stored after it. The settings pointer must not be null. If the
// probe throws, nothing is changed.
void CSession::SetAuthenticationDetails(const std::string& ticket, int64_t expiry, CPtr<CSettings> settings)
{
    DrxTrace("[%s:%d] [CSession::SetAuthenticationDetails()] start", __FILE__, __LINE__);
    // Probed before any lock: the probe sends a request.
    int32_t status = GetCommStatus();
    {
        drx::DRXScopedLock lock(m_StatusLock);
        m_strTicket = ticket;
        m_tTicketExpiry = expiry;
        m_settings = std::move(settings);
        // Has to follow the move above, so that the ticket information lands in the new settings
        // and not in the old ones.
        m_settings->GetTicketInfo()->Init(ticket);
        m_eLastCommStatus = static_cast<e_InternalCommStatus>(status);
        m_strLastCommStatus.clear();
    }
    DrxTrace("[%s:%d] [CSession::SetAuthenticationDetails()] end", __FILE__, __LINE__);
}

// The name is "vxeng_ps", ten hex digits and ".dat". The directory is prepended without a
// separator, so m_sTempDir must end in one. Another credential leads to another file, which keeps
// sessions from loading each other's ticket.
std::string CSession::StoredDetailsPath() const
{
    // One file per credential, named by a digest so the name tells nothing of it.
    unsigned char digest[16];
    const std::string& credential = m_settings->m_sCredential;
    drx::MD5Hash(credential.data(), static_cast<unsigned>(credential.size()), digest);
    // Five digest bytes at two digits each, plus the terminating zero, make 11.
    char tag[11];
    std::snprintf(tag, sizeof tag, "%02x%02x%02x%02x%02x", digest[0], digest[1], digest[2], digest[3], digest[4]);
    return m_settings->m_sTempDir + "vxeng_ps" + tag + ".dat";
}

namespace {

// Raise this whenever the stored layout changes; LoadAuthenticationDetails rejects a file with a
// different number instead of misreading it.
constexpr int32_t kStoredDetailsVersion = 3;

// Copies the value's memory as it is, unlike the big-endian protocol, so T must be a plain type,
// and its width is part of the file layout.
template <class T>
void AppendHostOrder(std::string& bytes, T value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Leaves value and pos untouched when too few bytes remain. pos must not lie beyond the end, or
// the unsigned subtraction would wrap: with 10 bytes and pos 8, 2 remain and an int32_t is
// refused.
template <class T>
bool TakeHostOrder(const std::string& bytes, size_t& pos, T& value)
{
    if (bytes.size() - pos < sizeof value)
        return false;
    std::memcpy(&value, bytes.data() + pos, sizeof value);
    pos += sizeof value;
    return true;
}

} // namespace

// The file holds the version, the ticket ended by "\r\n", the expiry and then the settings up to
// the end. The final name is taken over only after a complete write and Sync, so a failed write
// leaves the previous file in place. Here and in loading, m_StorageLock is taken before
// m_StatusLock; keep that order, or two threads could block each other.
bool CSession::StoreAuthenticationDetails()
{
    if (!m_settings->m_bPersistentSession)
        return false;
    drx::DRXScopedLock storage(m_StorageLock);
    std::string path = StoredDetailsPath();
    // Drops the four characters of ".dat"; a longer or shorter ending in StoredDetailsPath needs a
    // change here too.
    std::string temporary = path.substr(0, path.size() - 4) + ".tmp";
    try {
        std::string bytes;
        AppendHostOrder(bytes, kStoredDetailsVersion);
        bytes += GetTicket() + "\r\n";
        AppendHostOrder(bytes, GetTicketExpiry());
        CProtocolStream settings;
        m_settings->WriteEx(settings);
        bytes.append(reinterpret_cast<const char*>(settings.GetBuffer()), settings.GetLength());

        // Whatever stands at the temporary name (a stale file, a planted
        // link) goes; the new file is created afresh and never followed.
        std::remove(temporary.c_str());
        drx::CFile file;
        file.CreatePrivate(temporary);
        bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.GetStream()) == bytes.size() && file.Sync();
        file.Close();
        if (!written)
            throw drx::CFile::CException(errno, "write failed");
        drx::CFile().Rename(temporary, path);
        DrxTrace("CSession::StoreAuthenticationDetails - stored ok");
        return true;
    } catch (const drx::CCancelThreadExcep&) {
        // Cancellation has to travel on, or the catch-all below would swallow it and the thread
        // would keep running. A temporary file left behind this way is removed by the next store.
        throw;
    } catch (...) {
        std::remove(temporary.c_str());
        DrxTrace("CSession::StoreAuthenticationDetails - failed to store to persistent storage %s", path.c_str());
        return false;
    }
}

// Returns false for a missing file, another version or a truncated record, and the caller then has
// no stored session. True does not mean the ticket is still valid: the expiry is loaded but not
// compared with the clock.
bool CSession::LoadAuthenticationDetails()
{
    if (!m_settings->m_bPersistentSession)
        return false;
    drx::DRXScopedLock storage(m_StorageLock);
    std::string path = StoredDetailsPath();
    try {
        drx::CFile file;
        if (!file.OpenNoFollow(path))
            return false;
        std::string bytes = file.ReadAll();
        file.Close();
        size_t pos = 0;
        int32_t version = 0;
        if (!TakeHostOrder(bytes, pos, version) || version != kStoredDetailsVersion)
            return false;
        // The first "\r\n" after the version ends the ticket, so a ticket must not contain that
        // pair itself.
        size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos)
            return false;
        std::string ticket = bytes.substr(pos, end - pos);
        pos = end + 2;
        int64_t expiry = 0;
        if (!TakeHostOrder(bytes, pos, expiry))
            return false;
        // The rest of the file is the settings: the base part is read first, then the extended
        // part from the same stream. Ticket and expiry are set only after both reads have
        // succeeded.
        CProtocolStream settings;
        settings.Write(bytes.data() + pos, static_cast<unsigned long>(bytes.size() - pos));
        m_settings->Read(settings);
        m_settings->m_extSettings.Read(settings);
        drx::DRXScopedLock lock(m_StatusLock);
        m_strTicket = ticket;
        m_tTicketExpiry = expiry;
        return true;
    } catch (const drx::CCancelThreadExcep&) {
        throw;
    } catch (...) {
        DrxTrace("CSession::LoadAuthenticationDetails - failed to load from persistent storage %s", path.c_str());
        return false;
    }
}

// Probes the centre with an empty ticket and no operations, so only the response header comes into
// play. A CCommError is turned into Down; a malformed answer counts as a parsing error and is
// thrown. While the stored status is Down, SendRequest refuses before sending, so the probe
// reports Down as well.
int32_t CSession::GetCommStatus()
{
    try {
        CProtocolStream answer;
        Exchange("", {}, answer);
        return eCommStatusUp;
    } catch (const CCommError&) {
        return eCommStatusDown;
    } catch (const reqio_exception& e) {
        OnParsingError();
        throw ParsingFailure(e);
    }
}

int32_t CSession::GetLastCommStatus()
{
    drx::DRXScopedLock lock(m_StatusLock);
    return m_eLastCommStatus;
}

// Copies text and status under one lock, so the two belong together.
int32_t CSession::GetLastCommStatus(ravostring& description)
{
    drx::DRXScopedLock lock(m_StatusLock);
    description.assign(m_strLastCommStatus.c_str());
    return m_eLastCommStatus;
}

void CSession::SetLastCommStatus(e_InternalCommStatus status, const std::string& text)
{
    drx::DRXScopedLock lock(m_StatusLock);
    m_eLastCommStatus = status;
    m_strLastCommStatus = text;
}

std::string CSession::GetTicket()
{
    drx::DRXScopedLock lock(m_StatusLock);
    return m_strTicket;
}

int64_t CSession::GetTicketExpiry()
{
    drx::DRXScopedLock lock(m_StatusLock);
    return m_tTicketExpiry;
}

// Connecting makes the system choose the outgoing interface, and the socket's own name then tells
// its address. On a machine with several addresses this finds the one that faces the centre. If
// the connection fails, the first address in the machine's list is used; an empty list throws.
std::string CSession::DetectLocalAddress(const std::string& centreAddress)
{
    try {
        drx::DRXSocket socket;
        socket.Create(0, nullptr, SOCK_STREAM);
        if (socket.Connect(centreAddress.c_str(), 80)) {
            std::string local;
            unsigned int port = 0;
            socket.GetSockName(local, port);
            return local;
        }
    } catch (const drx::DRXSocketExcep&) {
    }
    std::list<std::string> addresses;
    try {
        drx::DRXSocket::DRXGetMyIPs(addresses);
    } catch (const drx::DRXSocketExcep& e) {
        throw CGeneralError("Failed to get machine IP. Error " + std::to_string(e.GetCode()) + " - " +
                                drx::DRXApiExcep::BuildErrorString(e.GetCode()),
                            1);
    }
    if (addresses.empty())
        throw CGeneralError("Failed to detect machine IP", 1);
    return addresses.front();
}

// Writes the header, the operations in the given order and a closing null operation. When it
// returns with an answer, the header has been read and checked, and the stream stands at the first
// operation's record. Callers must read the records in the order of ops and check each with
// CheckResponseOP. The pointers in ops are used only during the call.
void CSession::Exchange(const std::string& ticket, std::initializer_list<CProtocolRequestOP*> ops,
                        CProtocolStream& answer, const std::string& engineText, const AsyncMaker& makeAsync)
{
    CProtocolStream request;
    CProtocolRequest header;
    header.m_nRequestId = NextRequestId();
    header.m_sTicket = ticket;
    header.m_sEngine = engineText;
    header.Write(request);
    for (CProtocolRequestOP* op : ops)
        header.AppendOP(request, *op);
    header.AppendNullOP(request);
    // The background request gets the id that was written into the header. A false result leaves
    // answer empty.
    if (!SendRequest(request, answer, makeAsync ? makeAsync(header.m_nRequestId) : nullptr))
        return;
    // An empty 200 answer stands for no record; the caller decides.
    if (answer.GetLength() == 0 && ops.size() != 0)
        return;
    CProtocolResponse response;
    response.m_nRequestId = header.m_nRequestId;
    response.Read(answer);
    CheckResponse(response);
}

// Fetches ticket and settings in one exchange, with an empty ticket because none exists yet. The
// auth record must be read before the settings record. The new ticket is stored only once both
// have passed their checks.
void CSession::Authenticate()
{
    std::string local = DetectLocalAddress(m_sIP);
    try {
        CProtocolRequestOPAuth auth;
        auth.m_sCredential = m_settings->m_sCredential;
        auth.m_sLocalAddress = local;
        CProtocolRequestOPGetSettingsEx settingsOp;
        CProtocolStream answer;
        Exchange("", {&auth, &settingsOp}, answer);
        CProtocolResponseOPAuth authResult;
        authResult.Read(answer);
        CheckResponseOP(authResult);
        CProtocolResponseOPGetSettingsEx settingsResult(m_settings);
        settingsResult.Read(answer);
        CheckResponseOP(settingsResult);

        drx::DRXScopedLock lock(m_StatusLock);
        m_settings->GetTicketInfo()->Init(authResult.m_sTicket);
        m_strTicket = authResult.m_sTicket;
        // The centre sends a lifetime, but the session keeps a point in time: a lifetime of 3600
        // is stored as the current GMT time plus 3600.
        m_tTicketExpiry = drx::CDateTime().GetCurrentGMTTime().GetTime() + authResult.m_nLifetime;
    } catch (const reqio_exception& e) {
        OnParsingError();
        throw ParsingFailure(e);
    }
}

// Authenticates any credential without touching this session's ticket or settings; the results go
// to the caller only. Unlike Authenticate it asks for no settings, and lifetime stays a duration,
// narrowed to 32 bits. A null credential is sent as an empty one.
void CSession::AuthenticateEx(const char* credential, ravostring& parent, ravostring& ticket, int32_t& lifetime)
{
    std::string local = DetectLocalAddress(m_sIP);
    try {
        CProtocolRequestOPAuth auth;
        auth.m_sCredential = credential ? credential : "";
        auth.m_sLocalAddress = local;
        CProtocolStream answer;
        Exchange("", {&auth}, answer);
        CProtocolResponseOPAuth result;
        result.Read(answer);
        CheckResponseOP(result);
        parent.assign(result.m_sParent.c_str());
        ticket.assign(result.m_sTicket.c_str());
        lifetime = static_cast<int32_t>(result.m_nLifetime);
    } catch (const reqio_exception& e) {
        OnParsingError();
        throw ParsingFailure(e);
    }
}

// The status is set before the worker is woken, so the worker already finds the session Down.
void CSession::TriggerFailOver(const std::string& text)
{
    SetLastCommStatus(eCommStatusDown, text);
    WakeThread();
}

// Returns 202 for statuses that call for another centre and 0 for the rest. 302 and 503 fail over;
// 404 does not, as another centre is not expected to answer differently.
int CSession::ValidateHttpStatusCode(int status)
{
    bool failOver = (status >= 301 && status <= 307) || (status >= 500 && status <= 511) || status == 520 ||
                    status == 522 || status == 598 || status == 599;
    return failOver ? 202 : 0;
}

namespace {

std::string GeneralText(int32_t status, const std::string& text)
{
    return "GeneralError: " + std::to_string(status) + " - " + text;
}

} // namespace

// Judges the header of an answer. Status 0 also stores Up, so each successful exchange refreshes
// the session's status.
void CSession::CheckResponse(const CProtocolResponse& response)
{
    const std::string& text = response.m_sStatusText;
    switch (response.m_nStatus) {
    case 0:
        SetLastCommStatus(eCommStatusUp, "Center is Up");
        return;
    case 513:
        throw CAuthError(text, 301);
    case 515:
        // The centre refuses the session: down, but no other centre is
        // asked for, since the next one would refuse it too.
        SetLastCommStatus(eCommStatusDown, text);
        throw CAuthError(text, 302);
    case 516:
        throw CAuthError(text, 300);
    case 1025:
        SetLastCommStatus(eCommStatusDown, text);
        throw CCommError(text, 201);
    default:
        throw CGeneralError(GeneralText(response.m_nStatus, text), 400);
    }
}

// Judges a single operation's record. Its codes map to the same exceptions as in CheckResponse,
// but the session's status is left alone: one refused operation does not take the session down.
void CSession::CheckResponseOP(const CProtocolResponseOP& op)
{
    const std::string& text = op.m_sStatusText;
    switch (op.m_nStatus) {
    case 0:
        return;
    case 513:
        throw CAuthError(text, 301);
    case 515:
        throw CAuthError(text, 302);
    case 516:
        throw CAuthError(text, 300);
    default:
        throw CGeneralError(GeneralText(op.m_nStatus, text), 400);
    }
}

// Tolerates a limited number of malformed answers before failing over. With 5 retries, the first
// four errors only count; the fifth takes the counter back to 0 and triggers the fail-over. A
// successful Exchange does not clear the count, so the errors need not follow one another. A limit
// of 0 or 1 fails over at the first error.
void CSession::OnParsingError()
{
    DrxTrace("CSession::OnParsingError() - Initiate failover.");
    int64_t count = ++m_nParsingErrors;
    int64_t retries = m_settings ? m_settings->m_nProtocolRetries : 5;
    if (count < retries)
        return;
    // Subtracts what was seen instead of storing 0, so errors counted by other threads in the
    // meantime are kept.
    m_nParsingErrors -= count;
    TriggerFailOver("Request parsing error");
}

} // namespace RAVOSDK
