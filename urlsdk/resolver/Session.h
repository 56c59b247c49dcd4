#pragma once

// A resolver session with one centre: its own settings, its last
// communication status, sending a request, the authentications that get its
// ticket and the centre's settings, the checks of the centre's answers and
// the fail-over that marks it down, and the file that keeps its
// authentication over a restart. Requests go over libcurl or, with
// "UseLibcurl" off, over the socket client's connection pool.

#include "NetworkLimiter.h"
#include "ProtocolFraming.h"
#include "RozIzuCache.h"
#include "RAVOException.h"
#include "RAVOObject.h"
#include "RAVOString.h"
#include "Settings.h"
#include "drx/Sync.h"
#include "drx/http/CurlWrapper.h"
#include "drx/http/HttpClient.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace RAVOSDK {

class CAsyncContext;
class CRozIzuEngine;

enum e_InternalCommStatus : int32_t {
    eCommStatusUnknown = -1,
    eCommStatusUp = 1,
    eCommStatusDown = 2,
};

class CSession : public IObject {
public:
    // Parses the session's own settings; the centre's host name and dotted
    // address (either may be empty).
    void Init(const std::string& host, const std::string& address, const char* connectionString);
    // The curl transfers go through the broker's container.
    void SetCurlContainer(CRefCount<drx::http::CCURLWrapperContainer> container) { m_curl = std::move(container); }
    // The library instance's limit on requests in flight; null for none.
    void SetNetworkLimiter(CNetworkLimiter* limiter) { m_pNetworkLimiter = limiter; }

    // The request's unread bytes as the body of a POST to the centre. True
    // with the answer appended to response; false when the request went out
    // asynchronously (its completion is the request object's). Transport
    // failures are CCommError; some fail over.
    bool SendRequest(CProtocolStream& request, CProtocolStream& response,
                     const CRefCount<drx::http::CCURLWrapperRequest>& asyncRequest = {});
    // The probe: a request with only the null op. Up or down; a centre that
    // answers with a bad status throws as CheckResponse does.
    int32_t GetCommStatus();
    // The probe's answer becomes the last status (its text empty); other
    // status readers wait for it.
    void UpdateCommStatus();
    // Adopts another session's authentication: its ticket, end of life and
    // settings object (then shared); the status is what one probe of this
    // session's centre says.
    void SetAuthenticationDetails(const std::string& ticket, int64_t expiry, CPtr<CSettings> settings);
    int32_t GetLastCommStatus();
    int32_t GetLastCommStatus(ravostring& description);
    void SetLastCommStatus(e_InternalCommStatus status, const std::string& text);
    // Auth and GetSettingsEx with the configured credential: the ticket, its
    // end of life and the centre's settings become the session's.
    void Authenticate();
    // Auth alone with the caller's credential; hands back the answer's parent
    // value, ticket and lifetime and keeps nothing of them.
    void AuthenticateEx(const char* credential, ravostring& parent, ravostring& ticket, int32_t& lifetime);
    // The centre's record for a URL: the answer's parent record and its full
    // flag; an empty answer gives an empty reference. With an asking engine,
    // libcurl and asynchronous threads the request goes out in the
    // background: an empty reference, full untouched, and the record reaches
    // the engine's cache on completion. With the centre's back-off on and its
    // window open, CCommError 202 "Back Off Enabled" before anything is sent.
    // A null ticket sends the session's own.
    CRefCount<CUrlCatParent> ClassifyUrl(const std::string& key, const std::string& url, long version, bool sendUrl,
                                         bool domainOnly, const char* ticket, bool& full, const char* engineText,
                                         CRozIzuEngine* engine = nullptr, CAsyncContext* context = nullptr);
    void GetRozIzuCacheSyncPoint(std::string& syncPoint);
    // Moves syncPoint forward and replaces entries; changes neither on failure.
    void GetCacheDelta(std::deque<CRozIzuCache::CCacheEntry>& entries, std::string& syncPoint);
    // Sends the statistics counters; returns only when the centre took them,
    // every refusal or transport failure is the library's error.
    void ReportStatistics(const std::string& identity, uint32_t intervalMin,
                          const std::vector<std::pair<std::string, uint32_t>>& counters);

    // The machine's own address as seen on the way to the centre (port 80),
    // else the first interface address.
    static std::string DetectLocalAddress(const std::string& centreAddress);

    std::string GetTicket();
    int64_t GetTicketExpiry();
    // The ticket, its end of life and the settings in a file of the
    // temporary folder (one per credential, owner-only), when
    // "PersistentSession" is on; false otherwise and on any failure.
    bool StoreAuthenticationDetails();
    bool LoadAuthenticationDetails();
    std::string StoredDetailsPath() const;

    // The answer's and each op's status as the library's errors; a status
    // that says the centre is gone also marks the session down.
    void CheckResponse(const CProtocolResponse& response);
    void CheckResponseOP(const CProtocolResponseOP& op);
    // Every "ProtocolRetries"-th answer that does not parse fails over.
    void OnParsingError();
    void NotifyOnParsingError() { OnParsingError(); }
    // Marks the session down and asks for another centre.
    void TriggerFailOver(const std::string& text);
    void invalidate(const std::string& reason) { SetLastCommStatus(eCommStatusDown, reason); }
    // Who is woken when the session fails over or times out (the broker's
    // worker, which looks for another centre); nobody until the broker sets it.
    void SetFailOverHandler(std::function<void()> handler) { m_failOver = std::move(handler); }

    // 202 for the HTTP statuses after which another centre is tried, else 0.
    static int ValidateHttpStatusCode(int status);
    // The id of the next request, process-wide: the first is 1.
    static int32_t NextRequestId() { return ++s_lRequestID; }

    const CPtr<CSettings>& GetSettings() const { return m_settings; }

private:
    // Sends the ops with a fresh request id and reads the answer's header;
    // the ops' results are the caller's to read from answer.
    // A background request is made for the id when makeAsync is given.
    using AsyncMaker = std::function<CRefCount<drx::http::CCURLWrapperRequest>(int32_t requestId)>;
    void Exchange(const std::string& ticket, std::initializer_list<CProtocolRequestOP*> ops, CProtocolStream& answer,
                  const std::string& engineText = std::string(), const AsyncMaker& makeAsync = {});
    bool SendCurlRequest(CProtocolStream& request, CProtocolStream& response);
    bool SendHttpRequest(CProtocolStream& request, CProtocolStream& response);
    void WakeThread();
    bool SendAsyncCurlRequest(CProtocolStream& request, const CRefCount<drx::http::CCURLWrapperRequest>& asyncRequest);

    static std::atomic<int32_t> s_lRequestID;

    CPtr<CSettings> m_settings;
    std::string m_strTicket;
    int64_t m_tTicketExpiry = 0;
    std::string m_sHost;
    std::string m_sIP;
    uint16_t m_nPort = 0;
    CRefCount<drx::http::CCURLWrapperContainer> m_curl;
    drx::http::DRXHttpConnPool m_ConnPool;
    drx::DRXCriticalSection m_StatusLock;
    drx::DRXCriticalSection m_StorageLock;
    e_InternalCommStatus m_eLastCommStatus = eCommStatusUnknown;
    std::string m_strLastCommStatus;
    std::atomic<int64_t> m_nParsingErrors{0};
    std::function<void()> m_failOver;
    CNetworkLimiter* m_pNetworkLimiter = nullptr;
};

} // namespace RAVOSDK
