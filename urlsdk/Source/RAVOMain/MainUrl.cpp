// The main object's URL entry points: each takes a session from the broker,
// sets the engine up with it on first use and hands the work to it. A
// classification also leaves the marks the background threads and the
// downloaders read.

#include "Main.h"

#include "StaticRecurrentDownloader.h"
#include "drx/Thread.h"
#include "drx/Trace.h"

#include <atomic>

namespace RAVOSDK {

// Both marks start out true, so a reader that looks before the first classification already finds
// them set.
std::atomic<bool> g_bWasClassifiedSinceLastSync{true};
std::atomic<bool> g_bWasClassifiedSinceLastReport{true};

// ClassifyUrlInternal calls this before it asks for a session, so a classification that then fails
// still leaves its marks.
void setWasClassifiedSince()
{
    g_bWasClassifiedSinceLastSync = true;
    g_bWasClassifiedSinceLastReport = true;
    CStaticRecurrentDownloader::MarkClassifiedSince();
}

// With a context the outcome reaches the caller through its callbacks, on
// this thread, before the call returns.
CPtr<CUrlCat> CMain::ClassifyUrl(const char* url, const char* second, const char* third, CAsyncContext* context)
{
    // Without a context nothing is caught here: the result is returned and an exception goes
    // straight to the caller.
    if (!context)
        return ClassifyUrlInternal(url, second, third, nullptr);
    try {
        // urlCat is set before onFinish runs, so the callback can read it. If the call throws, the
        // assignment does not happen and an earlier result stays.
        context->urlCat = ClassifyUrlInternal(url, second, third, context);
        if (context->onFinish)
            context->onFinish(context->data);
    } catch (const CException& e) {
        DrxTrace("ClassifyUrl Async %s", e.description.c_str());
        if (context->onError)
            context->onError(context->data, e.code, e.description.c_str());
    } catch (const drx::CCancelThreadExcep&) {
        // Swallowing the cancel exception would let a cancelled thread carry on, so it has to
        // leave this method even in callback mode.
        throw;
    } catch (...) {
        // A cancelled thread may unwind with some other exception type, so the cancel state is
        // asked before the exception is dropped.
        if (drx::IsCurrentThreadCancelled())
            throw;
        DrxTrace("ClassifyUrl Async unknown exception");
    }
    // Empty after success too: with a context the result is only in context->urlCat.
    return CPtr<CUrlCat>();
}

CPtr<CUrlCat> CMain::ClassifyUrlInternal(const char* url, const char* second, const char* third,
                                          CAsyncContext* context)
{
    setWasClassifiedSince();
    CPtr<CSession> session;
    // GetSession is the fallback only when g_bBlockFirstAuthentication is set; otherwise the
    // caller gets error 201.
    if (!m_broker.GetSafeSession(session)) {
        if (!g_bBlockFirstAuthentication)
            throw CCommError("still unable to connect", 201);
        m_broker.GetSession(session);
    }
    m_rozIzuEngine->EnsureInit(session);
    return m_rozIzuEngine->ClassifyUrl(url, second, third, context);
}

// Sets only the sync mark, not the report mark or the downloader's, and falls back to GetSession
// whatever g_bBlockFirstAuthentication says.
CPtr<CUrlCat> CMain::CustomClassifyUrl(const char* url)
{
    g_bWasClassifiedSinceLastSync = true;
    CPtr<CSession> session;
    if (!m_broker.GetSafeSession(session))
        m_broker.GetSession(session);
    const CRozIzuSettings& rozIzu = session->GetSettings()->m_rozIzu;
    // One source of categories is enough: centre off with local on goes through, and only both off
    // is refused.
    if (!CentreCustomCategoriesEnabled(rozIzu) && !rozIzu.m_bLocalCustomCategoriesEnabled)
        throw CLogicError("Custom categories feature is disabled.", 2);
    m_customCategoriesEngine->EnsureInit(session);
    return m_customCategoriesEngine->CustomClassifyUrl(url);
}

// An unset flag counts as enabled: not set gives true whatever the value, set with value false
// gives false.
bool CMain::CentreCustomCategoriesEnabled(const CRozIzuSettings& rozIzu)
{
    return !rozIzu.m_bCustomCategoriesEnabledSet || rozIzu.m_bCustomCategoriesEnabled;
}

void CMain::SaveRozIzuCache(const char* path, bool preloaded, int32_t number)
{
    DrxTrace("CMain::SaveRozIzuCache() - Save cache");
    CPtr<CSession> session;
    m_broker.GetSafeSession(session);
    m_rozIzuEngine->EnsureInit(session);
    const CSettings& settings = *session->GetSettings();
    // The cast wraps a negative number: -1 is handed on as 4294967295.
    m_rozIzuEngine->SaveRozIzuCache(path, false, settings.m_sTempDir, m_sRozIzuSyncPoint, preloaded,
                                    static_cast<uint32_t>(number));
    DrxTrace("CMain::SaveRozIzuCache() - Save cache finished");
}

void CMain::LoadRozIzuCache(const char* path)
{
    DrxTrace("CMain::LoadRozIzuCache() - Load cache");
    CPtr<CSession> session;
    m_broker.GetSafeSession(session);
    m_rozIzuEngine->EnsureInit(session);
    m_rozIzuEngine->LoadRozIzuCache(path, m_sRozIzuSyncPoint);
    DrxTrace("CMain::LoadRozIzuCache() - Load cache finished");
}

CPtr<CUrlCatList> CMain::GetRozIzuCatList()
{
    CPtr<CSession> session;
    m_broker.GetSession(session);
    m_rozIzuEngine->EnsureInit(session);
    return m_rozIzuEngine->GetRozIzuCatList(session);
}

CPtr<CUrlCatList> CMain::GetRozIzuCustomCatList()
{
    CPtr<CSession> session;
    m_broker.GetSession(session);
    // The local switch does not help here; an unset centre flag does, since it counts as enabled.
    if (!CentreCustomCategoriesEnabled(session->GetSettings()->m_rozIzu))
        throw CLogicError("System wide custom categories feature is disabled.", 1);
    m_customCategoriesEngine->EnsureInit(session);
    return m_customCategoriesEngine->GetRozIzuCustomCatList();
}

CPtr<CUrlCatList> CMain::GetRozIzuLocalCustomCatList()
{
    CPtr<CSession> session;
    m_broker.GetSession(session);
    // Only the local flag decides, whatever the centre's setting is.
    if (!session->GetSettings()->m_rozIzu.m_bLocalCustomCategoriesEnabled)
        throw CLogicError("Local custom categories feature is disabled.", 1);
    m_customCategoriesEngine->EnsureInit(session);
    return m_customCategoriesEngine->GetRozIzuLocalCustomCatList();
}

ravostring CMain::ValidateLocalCustomCategories(const char* uri, const char* definitionUri)
{
    CPtr<CSession> session;
    m_broker.GetSession(session);
    const CSettings& settings = *session->GetSettings();
    if (!CentreCustomCategoriesEnabled(settings.m_rozIzu) && !settings.m_rozIzu.m_bLocalCustomCategoriesEnabled)
        throw CLogicError("Custom categories feature is disabled.", 1);
    m_customCategoriesEngine->EnsureInit(session);
    // Null arguments go on as empty strings, and what the load returns becomes the result.
    return ravostring(m_customCategoriesEngine->LoadLocalCustomCategories(settings, uri ? uri : "",
                                                                          definitionUri ? definitionUri : "", false));
}

} // namespace RAVOSDK
