#pragma once

// One exchange with a resolver centre: a request header, its ops each behind
// their code byte, and the null op; the answer's header, then one result per
// op in the same order, each with a common head (status, text and, on
// success, a back-off value) before its body.

#include "ProtocolStream.h"

#include <cstdint>
#include <string>

namespace RAVOSDK {

enum EProtocolOpCode : uint8_t {
    eOpNull = 0,
    eOpClassifyMessage = 1,
    eOpAuth = 4,
    eOpGetSettingsEx = 8,
    eOpGetRuleSetList = 9,
    eOpReportFalseMessage = 10,
    eOpGetAntiSpamCacheSyncPoint = 11,
    eOpGetAntiSpamCacheDelta = 12,
    eOpClassifyIP = 13,
    eOpReportIP = 14,
    eOpGetRuleInstance = 16,
    eOpCollectMessage = 17,
    eOpGetFixRuleSetList = 18,
    eOpGetFixRuleInstance = 19,
    eOpReport2Center = 20,
    eOpClassifyUrl = 22,
    eOpGetRozIzuCacheSyncPoint = 24,
    eOpGetRozIzuCacheDelta = 25,
    eOpGetIpRepCacheDelta = 27,
    eOpGetCompoundRuleSetList = 28,
    eOpGetCompoundRuleInstance = 29,
    eOpGetEvalRuleSetList = 30,
    eOpGetEvalRuleInstance = 31,
    eOpReportAVThreat = 32,
    // The library's own: the statistics counters, sent by the reporting
    // thread. Far above the centre's codes so that none of theirs is taken.
    eOpReportStatistics = 64,
};

class IWriteableObject {
public:
    virtual ~IWriteableObject() = default;
    virtual void Write(CProtocolStream& stream) = 0;
};

class IReadableObject {
public:
    virtual ~IReadableObject() = default;
    virtual void Read(CProtocolStream& stream) = 0;
};

class CProtocolRequestOP : public IWriteableObject {
public:
    virtual uint8_t GetOpCode() const = 0;
};

class CProtocolRequest : public IWriteableObject {
public:
    void Write(CProtocolStream& stream) override;
    // The op's code byte, then its body.
    void AppendOP(CProtocolStream& stream, CProtocolRequestOP& op);
    // Ends the op list.
    void AppendNullOP(CProtocolStream& stream);

    uint8_t m_nKind = 0;
    int32_t m_nRequestId = 0;
    std::string m_sTicket;
    std::string m_sEngine;

    static constexpr uint16_t kVersion = 0x0118;
    static constexpr uint32_t kMagic = 0x87654321;
};

class CProtocolResponse : public IReadableObject {
public:
    // Throws reqio_exception -1 for another magic or another request id than
    // m_nRequestId, 1026 when short. A non-zero status is no exception here.
    void Read(CProtocolStream& stream) override;

    int32_t m_nStatus = 0;
    std::string m_sStatusText;
    int32_t m_nRequestId = 0; // the id sent, set before Read
    uint8_t m_nKind = 0;

    static constexpr uint32_t kMagic = 0xFEDCBA98;
};

class CProtocolResponseOP : public IReadableObject {
public:
    // The common head; on status 0 also the back-off value (reported to the
    // process-wide back-off timer when not 0) and the body.
    void Read(CProtocolStream& stream) override;
    virtual void ReadResponse(CProtocolStream& stream) = 0;

    int32_t m_nStatus = 0;
    std::string m_sStatusText;
    uint32_t m_nBackoff = 0;
};

} // namespace RAVOSDK
