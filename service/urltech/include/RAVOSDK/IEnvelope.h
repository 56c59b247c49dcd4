#pragma once

#include "RAVOSDK/CPtr.h"
#include "RAVOSDK/IObject.h"
#include "RAVOSDK/IRecipients.h"
#include "RAVOSDK/ravostring.h"

#include <cstdint>

namespace RAVOSDK {

// A message's sender and recipients.
class IEnvelope : public IObject {
public:
    virtual CPtr<IRecipients> GetRecipients() = 0;
    // A null text is refused with CGeneralError code 3 before the library is called.
    virtual int32_t SetMailfrom(const char* mailFrom) = 0;
    virtual int32_t SetSenderIP(const char* senderIP) = 0;
    virtual ravostring GetMailfrom() = 0;
    virtual ravostring GetSenderIP() = 0;
};

} // namespace RAVOSDK
