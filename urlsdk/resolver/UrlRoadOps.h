#pragma once

// The resolver operations the library sends on the URL road: Auth and
// GetSettingsEx open a session, ClassifyUrl asks for a URL's record, and the
// sync point and delta keep the category cache in step with the centre.
// ReportStatistics is this library's own op (code 64): the body is the
// library's version text (16-bit string), the report interval in minutes
// (uint32), a counter count (uint32), then each counter as its name (16-bit
// string) and value (uint32); the result has the common head and no body.
// Request ops write their body; result ops read theirs after the common head.

#include "ProtocolFraming.h"
#include "RAVOObject.h"
#include "RozIzuCache.h"
#include "Settings.h"
#include "UrlCatRecord.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace RAVOSDK {

class CProtocolRequestOPAuth : public CProtocolRequestOP {
public:
    void Write(CProtocolStream& stream) override;
    uint8_t GetOpCode() const override { return eOpAuth; }

    std::string m_sCredential;
    std::string m_sLocalAddress;
};

class CProtocolRequestOPGetSettingsEx : public CProtocolRequestOP {
public:
    void Write(CProtocolStream&) override {}
    uint8_t GetOpCode() const override { return eOpGetSettingsEx; }
};

class CProtocolRequestOPClassifyUrl : public CProtocolRequestOP {
public:
    // The key's MD5 digest in Base64, the key, the URL (empty unless sent),
    // the cached record's version and the domain-only flag.
    void Write(CProtocolStream& stream) override;
    uint8_t GetOpCode() const override { return eOpClassifyUrl; }

    std::string m_sUrl;
    std::string m_sKey;
    bool m_bSendUrl = true;
    bool m_bDomainOnly = false;
    long m_lVersion = 0;
};

class CProtocolRequestOPGetCacheSyncPoint : public CProtocolRequestOP {
public:
    void Write(CProtocolStream&) override {}
};

class CProtocolRequestOPGetRozIzuCacheSyncPoint : public CProtocolRequestOPGetCacheSyncPoint {
public:
    uint8_t GetOpCode() const override { return eOpGetRozIzuCacheSyncPoint; }
};

class CProtocolRequestOPGetCacheDelta : public CProtocolRequestOP {
public:
    void Write(CProtocolStream& stream) override;

    std::string m_sSyncPoint;
};

class CProtocolRequestOPGetRozIzuCacheDelta : public CProtocolRequestOPGetCacheDelta {
public:
    uint8_t GetOpCode() const override { return eOpGetRozIzuCacheDelta; }
};

class CProtocolRequestOPReportStatistics : public CProtocolRequestOP {
public:
    void Write(CProtocolStream& stream) override;
    uint8_t GetOpCode() const override { return eOpReportStatistics; }

    std::string m_sIdentity;
    uint32_t m_nIntervalMin = 0;
    std::vector<std::pair<std::string, uint32_t>> m_counters;
};

class CProtocolResponseOPAuth : public CProtocolResponseOP {
public:
    // The ticket, its lifetime in seconds, and the header text whose
    // "parent" entry is kept (empty when absent).
    void ReadResponse(CProtocolStream& stream) override;

    std::string m_sTicket;
    std::string m_sParent;
    uint32_t m_nLifetime = 0;
};

class CProtocolResponseOPGetSettings : public CProtocolResponseOP {
public:
    explicit CProtocolResponseOPGetSettings(CPtr<CSettings> settings) : m_settings(std::move(settings)) {}
    // The settings record alone.
    void ReadResponse(CProtocolStream& stream) override;

    CPtr<CSettings> m_settings;
};

class CProtocolResponseOPGetSettingsEx : public CProtocolResponseOPGetSettings {
public:
    using CProtocolResponseOPGetSettings::CProtocolResponseOPGetSettings;
    // The settings record, then the centre's settings text.
    void ReadResponse(CProtocolStream& stream) override;
};

class CProtocolResponseOPClassifyUrl : public CProtocolResponseOP {
public:
    void ReadResponse(CProtocolStream& stream) override;

    CRefCount<CUrlCatParent> m_pParent;
    bool m_bFull = true; // false: updates for the parent the cache holds
};

class CProtocolResponseOPGetCacheSyncPoint : public CProtocolResponseOP {
public:
    void ReadResponse(CProtocolStream& stream) override;

    std::string m_sSyncPoint;
};

// Only the common head: the centre says whether it took the report.
class CProtocolResponseOPReportStatistics : public CProtocolResponseOP {
public:
    void ReadResponse(CProtocolStream&) override {}
};

class CProtocolResponseOPGetRozIzuCacheDelta : public CProtocolResponseOP {
public:
    // The new sync point, then a counted list of parent keys with their
    // reclassify flags; fewer entries than counted is a short read.
    void ReadResponse(CProtocolStream& stream) override;

    std::deque<CRozIzuCache::CCacheEntry> m_entries;
    std::string m_sSyncPoint;
};

} // namespace RAVOSDK
