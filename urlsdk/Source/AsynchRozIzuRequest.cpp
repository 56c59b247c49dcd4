/*
 * Carries one centre request from the queue to a worker thread. The constructor copies the
 * caller's data and raises the engine's queue count, Run() hands the data to ClassifyInCenter(),
 * and the destructor lowers the count again. A request thus counts until it is destroyed, whether
 * or not it ever ran.
 */
#include "AsynchRozIzuRequest.h"

#include "drx/Thread.h"
#include "drx/Trace.h"

namespace RAVOSDK {

CAsynchRozIzuRequest::CAsynchRozIzuRequest(const CRefCount<CRozIzuEngine>& engine, const std::string& key,
                                           const std::string& url, long value, const char* ticket,
                                           const char* requester, CAsyncContext* context)
    : m_sKey(key),
      m_sUrl(url),
      m_nValue(value),
      m_engine(engine),
      m_sTicket(ticket ? ticket : ""),
      m_bHasTicket(ticket != nullptr),
      m_sRequester(requester ? requester : ""),
      m_bHasRequester(requester != nullptr),
      m_context(context)
{
    m_nPriority = 3;
    m_engine->Count(CRozIzuEngine::eCenterRequestsQueueSize, 1);
}

CAsynchRozIzuRequest::~CAsynchRozIzuRequest()
{
    m_engine->Count(CRozIzuEngine::eCenterRequestsQueueSize, -1);
}

bool CAsynchRozIzuRequest::Run(drx::CWorkerThread*)
{
    try {
        // A null ticket or requester is passed on as null and not as an empty text, which is why
        // each has a flag.
        m_engine->ClassifyInCenter(m_sKey, m_sUrl, m_nValue, m_bHasTicket ? m_sTicket.c_str() : nullptr,
                                   m_bHasRequester ? m_sRequester.c_str() : nullptr, m_context.get());
    } catch (const drx::CCancelThreadExcep&) {
        throw;
    } catch (...) {
        // Cancellation must reach the worker thread even when it surfaces as another exception
        // type; other errors are only traced, and the request counts as done.
        if (drx::IsCurrentThreadCancelled())
            throw;
        DrxTrace("CAsynchRozIzuRequest::Run() - Got exception from ClassifyInCenter()");
    }
    return true;
}

} // namespace RAVOSDK
