#include "RozIzuEngine.h"

namespace RAVOSDK {

namespace {

[[noreturn]] void Disabled()
{
    throw CLogicError("Web security is disabled", 1);
}

} // namespace

CPtr<CUrlCat> CRozIzuEngine::ClassifyUrl(const char*)
{
    Disabled();
}

void CRozIzuEngine::LoadCache(const char*)
{
    Disabled();
}

void CRozIzuEngine::SaveCache(const char*, bool, int32_t)
{
    Disabled();
}

CPtr<CUrlCatList> CRozIzuEngine::GetCatList()
{
    Disabled();
}

} // namespace RAVOSDK

namespace RAVOSDK {

CRefCount<CUrlCatParent> CRozIzuEngine::AfterClassifyInCenter(const std::string&, CRefCount<CUrlCatParent>& record,
                                                              const std::string&, const char*, const char*,
                                                              CAsyncContext*)
{
    return record;
}

} // namespace RAVOSDK
