#pragma once

#include "RAVOSDK/IObject.h"
#include "RAVOSDK/ravostring.h"

#include <cstdint>

namespace RAVOSDK {

// One anti-virus verdict on a classified object.
class IAVScanResult : public IObject {
public:
    virtual int32_t GetResult() = 0;
    virtual int32_t GetDetectionAccuracy() = 0;
    virtual int32_t GetDetectionType() = 0;
    virtual ravostring GetDetectionName() = 0;
};

} // namespace RAVOSDK
