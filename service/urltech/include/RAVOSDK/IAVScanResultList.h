#pragma once

#include "RAVOSDK/CPtr.h"
#include "RAVOSDK/IAVScanResult.h"
#include "RAVOSDK/IObject.h"

#include <cstdint>

namespace RAVOSDK {

// The anti-virus verdicts on a classified object.
class IAVScanResultList : public IObject {
public:
    virtual int32_t GetCount() = 0;
    virtual CPtr<IAVScanResult> GetAt(uint32_t index) = 0;
};

} // namespace RAVOSDK
