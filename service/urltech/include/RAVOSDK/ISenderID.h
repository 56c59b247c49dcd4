#pragma once

#include "RAVOSDK/IObject.h"

#include <cstdint>

namespace RAVOSDK {

// What the library knows of a message's sender.
class ISenderID : public IObject {
public:
    virtual int32_t GetTotalSpam() = 0;
    virtual int32_t GetTotalMessages() = 0;
    virtual int32_t GetTotalSuspected() = 0;
    virtual int32_t GetTotalBulk() = 0;
    virtual int32_t GetTotalConfirmed() = 0;
    virtual int32_t GetTotalVirus() = 0;
    virtual int32_t GetTotalRecipients() = 0;
    // The library's own text, valid as long as this object.
    virtual const char* GetSenderID() = 0;
    virtual int64_t GetTimer() = 0;
    virtual int32_t GetThreshold() = 0;
};

} // namespace RAVOSDK
