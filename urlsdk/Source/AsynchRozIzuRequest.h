#pragma once

// One background centre request of zero-latency mode 1, queued on the
// engine's request pool. It owns copies of everything it sends and one
// reference to the engine, so both outlive the caller that queued it.

#include "RozIzuEngine.h"
#include "drx/ThreadPool.h"

#include <string>

namespace RAVOSDK {

class CAsynchRozIzuRequest : public drx::CRequest {
public:
    CAsynchRozIzuRequest(const CRefCount<CRozIzuEngine>& engine, const std::string& key, const std::string& url,
                         long value, const char* ticket, const char* requester, CAsyncContext* context);
    ~CAsynchRozIzuRequest() override;
    bool Run(drx::CWorkerThread* worker) override;

private:
    std::string m_sKey;
    std::string m_sUrl;
    long m_nValue;
    CRefCount<CRozIzuEngine> m_engine;
    std::string m_sTicket;
    bool m_bHasTicket;
    std::string m_sRequester;
    bool m_bHasRequester;
    CPtr<CAsyncContext> m_context;
};

} // namespace RAVOSDK
