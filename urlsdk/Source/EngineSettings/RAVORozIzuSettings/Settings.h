#pragma once

// All settings of one main object, broker or resolver session: parsed from
// the connection string by Init, with the centre's settings and the
// system-token list inside. After Init the values do not change, so readers
// need no lock.

#include "ExtSettings.h"
#include "RAVOObject.h"
#include "RozIzuSettings.h"
#include "TicketInfo.h"
#include "drx/RefCount.h"
#include "drx/TokenString.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace RAVOSDK {

class VXStream;

class ISettings : public IObject {
public:
    virtual void Init(const char* connectionString) = 0;
};

// Proxy authentication types handed to the HTTP clients.
enum ProxyAuthType : int32_t { eProxyNTLM = 1, eProxyBasic = 2, eProxyNoAuth = 3, eProxyNone = 4 };

// The message features' settings groups as the stream form carries them.
// Nothing on the URL road reads them; they are kept so Write gives back what
// Read took.
struct InterpolationEntry {
    uint8_t type = 1;
    std::vector<std::string> strings;
};
using InterpolationList = std::vector<InterpolationEntry>;

struct SubjectBodyItem {
    std::string text;
    std::array<uint32_t, 3> values{};
    std::vector<uint32_t> positions;
    uint32_t last = 0;
};

struct SubjectBodyBlock {
    std::array<unsigned char, 256> raw{};
    uint8_t flag = 0;
    std::vector<SubjectBodyItem> items;
};

class CSettings : public ISettings {
public:
    CSettings();

    void Init(const char* connectionString) override;

    drx::CSmartPtr<CTicketInfo> GetTicketInfo() const { return m_ticket; }
    void CheckAccess(const std::string& folder, const char* keyName) const;

    void Read(VXStream& stream);
    void Write(VXStream& stream) const;
    // The settings record, then the centre's settings text: the body of a
    // settings answer, as the stored session details keep it.
    void WriteEx(VXStream& stream) const;
    void BuildSystemTokens(const std::vector<std::wstring>& tokens);

    // The connection string with the values of secret keys masked.
    static std::string MaskSecrets(const std::string& connectionString);

    drx::CTokenString m_tokens;
    drx::CSmartPtr<CTicketInfo> m_ticket;
    CRozIzuSettings m_rozIzu;

    bool m_bPersistentSession = false;
    int32_t m_nAsyncThreads = 0;
    uint32_t m_nAsyncConcurrentConnections = 0;
    uint32_t m_nAsyncQueueSizeLimit = 0;
    bool m_bUseLibcurl = false;
    int64_t m_nPort = 0;
    std::string m_sServerAddress;
    std::string m_sServerName;
    std::string m_sURI;
    // Host of the DNS-over-HTTP endpoint asked through the proxy.
    std::string m_sDnsOverHttpServer;
    int64_t m_nConnectTimeout = 0;
    int64_t m_nConnectRetries = 0;
    int64_t m_nRequestRetries = 0;
    int64_t m_nProtocolRetries = 0;
    int64_t m_nSendTimeout = 0;
    int64_t m_nReceiveTimeout = 0;
    int64_t m_nRequestTimeout = 0;
    bool m_bTrace = false;

    std::string m_sProxyAddress;
    uint32_t m_nProxyPort = 0;
    std::string m_sProxyUserName;
    std::string m_sProxyPassword;
    std::string m_sProxyUserDomain;
    int32_t m_nProxyAuthType = 0;
    bool m_bProxyAccess = false;

    uint32_t m_nHttpConnPoolSize = 0;
    uint32_t m_nHttpConnPoolIdleTime = 0;
    // What the session sends at authentication; holds the licence key.
    std::string m_sCredential;

    uint32_t m_nValidateConnectionInterval = 0;
    uint32_t m_nSleepMode = 0;
    bool m_bBackgroundConnection = false;
    uint32_t m_nBestCenterTestRetries = 0;
    bool m_bBestCenterPing = false;
    uint32_t m_nPingHistoryWinSize = 0;
    uint32_t m_nPingSwapThreshold = 0;
    bool m_bUsePollSocket = false;
    bool m_bFdSetValidation = false;
    uint32_t m_nNetworkConcurrency = 0;
    std::string m_sTempDir;

    // The statistics server's keys (library's other features): parsed, no socket.
    bool m_bStatServerDisabled = false;
    uint32_t m_nStatServerPort = 0;
    std::string m_sStatsServerBindingAddress;
    uint32_t m_nCpuConcurrency = 0;

    CExtSettings m_extSettings;

    InterpolationList m_subject;
    InterpolationList m_senderIP;
    InterpolationList m_domain;
    InterpolationList m_from;
    SubjectBodyBlock m_subjectBody;
    InterpolationList m_approxSubject;
    InterpolationList m_url;
    uint16_t m_nUrlBlockValue = 0;

    // Tokens keyed by their first L characters, ASCII case folded.
    std::multimap<std::wstring, std::wstring> m_systemTokens;
    uint32_t m_nSystemTokenKeyLength = 0xFFFFFFFFu;
};

// Whether a URL classification without a session waits for authentication;
// one flag for the process, written by every Init.
extern std::atomic<bool> g_bBlockFirstAuthentication;

} // namespace RAVOSDK
