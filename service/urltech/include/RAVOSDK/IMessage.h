#pragma once

#include "RAVOSDK/CPtr.h"
#include "RAVOSDK/IEnvelope.h"
#include "RAVOSDK/IObject.h"

namespace RAVOSDK {

// A message the library classifies, with its envelope.
class IMessage : public IObject {
public:
    virtual CPtr<IEnvelope> GetEnvelope() = 0;
    virtual void SetSenderID(const char* senderID) = 0;
};

} // namespace RAVOSDK
