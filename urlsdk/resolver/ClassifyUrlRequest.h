#pragma once

// A ClassifyUrl sent in the background: the curl wrapper completes it on its
// own thread, and the centre's record goes into the asking engine's cache
// and on to the engine's follow-up of the answer. Every failure leaves the
// cache as it was and tells nobody: the engine asks again on its next miss.

#include "RAVOObject.h"
#include "drx/RefCount.h"
#include "drx/http/CurlWrapper.h"

#include <cstdint>
#include <string>

namespace RAVOSDK {

class CAsyncContext;
class CRozIzuEngine;
class CSession;

class CCURLWrapperClassifyUrlRequest : public drx::http::CCURLWrapperRequest {
public:
    // ticket and engineText may be null (then empty); context is only
    // carried to the engine. Engine and session are kept alive until the
    // request is released.
    CCURLWrapperClassifyUrlRequest(const std::string& tempFolder, uint32_t requestId, CRozIzuEngine* engine,
                                   CPtr<CSession> session, CAsyncContext* context, const std::string& key,
                                   const char* ticket, const char* engineText, const std::string& url);
    ~CCURLWrapperClassifyUrlRequest() override;

    void Execute() override;

private:
    void Complete();

    CRefCount<CRozIzuEngine> m_Engine;
    CPtr<CSession> m_Session;
    uint32_t m_nRequestId;
    CAsyncContext* m_pAsyncContext;
    std::string m_strKey;
    std::string m_strTicket;
    std::string m_strEngineText;
    std::string m_strUrl;
};

} // namespace RAVOSDK
