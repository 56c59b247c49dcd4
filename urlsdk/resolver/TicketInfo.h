#pragma once

// The resolver session's ticket. The settings take it from the process-wide
// ticket pool; the session (resolver client) fills and reads it.

#include "drx/ObjectPool.h"

#include <string>

namespace RAVOSDK {

class CTicketInfo : public drx::CPooledObject<CTicketInfo> {
public:
    // Back to the empty ticket a recycled object must look like.
    void Construct() { m_sTicket.clear(); }

    std::string m_sTicket;
};

} // namespace RAVOSDK
