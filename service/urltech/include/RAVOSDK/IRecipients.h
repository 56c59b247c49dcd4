#pragma once

#include "RAVOSDK/IObject.h"

#include <cstdint>

namespace RAVOSDK {

// The recipients of a message's envelope.
class IRecipients : public IObject {
public:
    virtual int32_t Add(const char* recipient) = 0;
    virtual int32_t GetCount() = 0;
};

} // namespace RAVOSDK
