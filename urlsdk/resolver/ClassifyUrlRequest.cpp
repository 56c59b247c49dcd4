/*
 * Turns the answer of a finished background ClassifyUrl into a cache entry. Execute() wraps
 * Complete(), which copies the body into one stream and reads first the response and then the op
 * result from it, each checked by the session before the next step. Only then does a record reach
 * the cache and the engine's follow-up.
 */
#include "ClassifyUrlRequest.h"

#include "ProtocolFraming.h"
#include "RozIzuEngine.h"
#include "Session.h"
#include "UrlRoadOps.h"
#include "drx/Thread.h"
#include "drx/Trace.h"

namespace RAVOSDK {

CCURLWrapperClassifyUrlRequest::CCURLWrapperClassifyUrlRequest(const std::string& tempFolder, uint32_t requestId,
                                                               CRozIzuEngine* engine, CPtr<CSession> session,
                                                               CAsyncContext* context, const std::string& key,
                                                               const char* ticket, const char* engineText,
                                                               const std::string& url)
    : drx::http::CCURLWrapperRequest(tempFolder, "vxeng", "dat", "", ""), m_Engine(engine),
      m_Session(std::move(session)), m_nRequestId(requestId), m_pAsyncContext(context), m_strKey(key),
      m_strTicket(ticket ? ticket : ""), m_strEngineText(engineText ? engineText : ""), m_strUrl(url)
{
}

CCURLWrapperClassifyUrlRequest::~CCURLWrapperClassifyUrlRequest() = default;

void CCURLWrapperClassifyUrlRequest::Execute()
{
    // Parsing errors go to the session and other failures are only traced, but cancellation has to
    // leave this method: it is rethrown both as its own exception type and when the catch-all
    // finds the thread cancelled.
    try {
        Complete();
    } catch (const reqio_exception&) {
        m_Session->OnParsingError();
    } catch (const drx::CCancelThreadExcep&) {
        throw;
    } catch (...) {
        if (drx::IsCurrentThreadCancelled())
            throw;
        DrxTrace("CCURLWrapperClassifyUrlRequest::Execute unhandled exception");
    }
}

void CCURLWrapperClassifyUrlRequest::Complete()
{
    const unsigned char* data = nullptr;
    uint32_t length = 0;
    GetResponseBody().GetBuffer(data, length);
    CProtocolStream answer;
    answer.Write(data, length);

    CProtocolResponse response;
    response.m_nRequestId = static_cast<int32_t>(m_nRequestId);
    response.Read(answer);
    m_Session->CheckResponse(response);
    CProtocolResponseOPClassifyUrl result;
    result.Read(answer);
    m_Session->CheckResponseOP(result);
    if (!m_Engine || !result.m_pParent)
        return;
    // Without a cache only the insertion is skipped; the follow-up still runs.
    if (CRefCount<CRozIzuCache> cache = m_Engine->GetCache())
        cache->Insert(result.m_pParent, result.m_bFull);
    // An empty ticket or engine text goes on as null, so null and "" given to the constructor look
    // the same to the engine.
    m_Engine->AfterClassifyInCenter(m_strUrl, result.m_pParent, m_strKey,
                                    m_strTicket.empty() ? nullptr : m_strTicket.c_str(),
                                    m_strEngineText.empty() ? nullptr : m_strEngineText.c_str(), m_pAsyncContext);
}

} // namespace RAVOSDK
