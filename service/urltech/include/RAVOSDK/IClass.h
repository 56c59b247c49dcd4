#pragma once

#include "RAVOSDK/CPtr.h"
#include "RAVOSDK/IObject.h"
#include "RAVOSDK/ISenderID.h"
#include "RAVOSDK/ravostring.h"

#include <cstdint>

namespace RAVOSDK {

// The library's classification of a message.
class IClass : public IObject {
public:
    virtual int32_t GetClass() = 0;
    virtual int32_t GetMaliciousCategory() = 0;
    virtual int32_t GetClassCustom() = 0;
    virtual int32_t GetScore() = 0;
    virtual int32_t GetScoreCustom() = 0;
    virtual ravostring GetRules() = 0;
    virtual int32_t GetLevel() = 0;
    virtual int32_t GetTtd() = 0;
    virtual ravostring GetRefId() = 0;
    virtual int32_t GetVirusThreatLevel() = 0;
    virtual int32_t GetFlags() = 0;
    virtual CPtr<ISenderID> GetSenderID() = 0;
};

} // namespace RAVOSDK
