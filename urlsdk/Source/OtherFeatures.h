#pragma once

// Objects of the library's message, anti-virus and sender-ID features. This
// build offers their exported entries with the boundary's ownership rules and
// failure values; the features themselves are not part of it.

#include "RAVOObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace RAVOSDK {

class CHostStream : public IObject {
public:
    void* m_pContext = nullptr;
    void* m_pSeek = nullptr;
    void* m_pGetSize = nullptr;
    void* m_pRead = nullptr;
};

class CRecipients : public IObject {
public:
    std::vector<std::string> m_recipients;
};

class CEnvelope : public IObject {
public:
    CEnvelope() : m_recipients(MakeObject<CRecipients>()) {}
    std::string m_sMailfrom;
    std::string m_sSenderIP;
    CPtr<CRecipients> m_recipients;
};

class CMessage : public IObject {
public:
    CMessage() : m_envelope(MakeObject<CEnvelope>()) {}
    CPtr<CEnvelope> m_envelope;
    CPtr<CHostStream> m_stream;
    std::string m_sSenderID;
};

class CSenderID : public IObject {
public:
    std::string m_sSenderID;
    int32_t m_nTotals[7] = {};
    int32_t m_nThreshold = 0;
    int64_t m_nTimer = 0;
};

class CAVScanResult : public IObject {
public:
    int32_t m_nResult = 0;
    int32_t m_nAccuracy = 0;
    int32_t m_nType = 0;
    std::string m_sName;
};

class CAVScanResultList : public IObject {
public:
    std::vector<CPtr<CAVScanResult>> m_results;
};

class CClassResult : public IObject {
public:
    int32_t m_nValues[9] = {};
    std::string m_sRules;
    std::string m_sRefId;
    std::string m_sSignature;
    CPtr<CSenderID> m_senderID;
    CPtr<CAVScanResultList> m_avResults;
};

class CSignature : public IObject {
public:
    std::string m_sSignature;
};

} // namespace RAVOSDK
