// The main object's URL entry points, forwarding to the engines. The URL
// engine replaces this file with the full road (sessions, marks, results).

#include "Main.h"

#include "drx/Thread.h"
#include "drx/Trace.h"

namespace RAVOSDK {

// With a context the outcome reaches the caller through its callbacks, on
// this thread, before the call returns.
CPtr<CUrlCat> CMain::ClassifyUrl(const char* url, const char* second, const char* third, CAsyncContext* context)
{
    if (!context)
        return ClassifyUrlInternal(url, second, third, nullptr);
    try {
        context->urlCat = ClassifyUrlInternal(url, second, third, context);
        if (context->onFinish)
            context->onFinish(context->data);
    } catch (const CException& e) {
        DrxTrace("ClassifyUrl Async %s", e.description.c_str());
        if (context->onError)
            context->onError(context->data, e.code, e.description.c_str());
    } catch (const drx::CCancelThreadExcep&) {
        throw;
    } catch (...) {
        if (drx::IsCurrentThreadCancelled())
            throw;
        DrxTrace("ClassifyUrl Async unknown exception");
    }
    return CPtr<CUrlCat>();
}

CPtr<CUrlCat> CMain::ClassifyUrlInternal(const char* url, const char*, const char*, CAsyncContext*)
{
    return m_rozIzuEngine->ClassifyUrl(url);
}

CPtr<CUrlCat> CMain::CustomClassifyUrl(const char* url)
{
    return m_customCategoriesEngine->ClassifyUrl(url);
}

void CMain::SaveRozIzuCache(const char* path, bool preloaded, int32_t number)
{
    m_rozIzuEngine->SaveCache(path, preloaded, number);
}

void CMain::LoadRozIzuCache(const char* path)
{
    m_rozIzuEngine->LoadCache(path);
}

CPtr<CUrlCatList> CMain::GetRozIzuCatList()
{
    return m_rozIzuEngine->GetCatList();
}

CPtr<CUrlCatList> CMain::GetRozIzuCustomCatList()
{
    return m_customCategoriesEngine->GetCatList(false);
}

CPtr<CUrlCatList> CMain::GetRozIzuLocalCustomCatList()
{
    return m_customCategoriesEngine->GetCatList(true);
}

ravostring CMain::ValidateLocalCustomCategories(const char* uri, const char* definitionUri)
{
    return ravostring(m_customCategoriesEngine->ValidateLocalCustomCategories(uri, definitionUri));
}

} // namespace RAVOSDK
