// Exported entries of URL classification, category results and lists,
// statistics and asynchronous contexts.

#include "ExportGuard.h"
#include "Exports.h"
#include "KeyFunctions.h"
#include "Main.h"

#include <functional>

using namespace RAVOSDK;

namespace {

// Entry points with plain C-style signatures that forward to CMain, CUrlCat, CUrlCatList and
// CAsyncContext. Calls that may fail run inside Guarded, which is given the value to answer on
// failure, and NoResult turns a null classification into such a failure. Objects go out through
// CPtr::Detach, so the caller receives a reference and gives it back with the matching Close
// entry. Texts go out through HandOut. The getters for URL parts share FromParse and accept a null
// result, while many of the small accessors dereference their handle at once and need a live one.
[[noreturn]] void NoResult(const char* operation)
{
    throw CLogicError(std::string(operation) + " returned NULL...", 1);
}

} // namespace

// The last argument is the context; passing nullptr there makes the call synchronous and its
// return value the answer. Detach moves the reference out of the local CPtr, and the caller drops
// it later with CSDKUrlCat_Close.
RAVO_EXPORT CUrlCat* CSDKMain_ClassifyUrl(CMain* main, const char* url)
{
    return Guarded<CUrlCat*>(nullptr, [&] {
        CPtr<CUrlCat> result = main->ClassifyUrl(url, nullptr, nullptr, nullptr);
        if (!result)
            NoResult("CMain::ClassifyUrl()");
        return result.Detach();
    });
}

// Null is the return value whether or not the call was started, so it says nothing about success.
// The classification is read from the context with CSDKAsyncContext_GetUrlCat.
RAVO_EXPORT CUrlCat* CSDKMain_ClassifyUrlAsync(CMain* main, const char* url, CAsyncContext* context)
{
    return Guarded<CUrlCat*>(nullptr, [&]() -> CUrlCat* {
        main->ClassifyUrl(url, nullptr, nullptr, context);
        return nullptr;
    });
}

// The context decides the mode: with one the call is asynchronous and answers null, without one it
// behaves like CSDKMain_ClassifyUrl with two more inputs.
RAVO_EXPORT CUrlCat* CSDKMain_ClassifyUrlEx(CMain* main, const char* url, const char* second, const char* third,
                                            CAsyncContext* context)
{
    // The return type is spelled out because the lambda returns both nullptr and a CUrlCat*, from
    // which no common type can be deduced.
    return Guarded<CUrlCat*>(nullptr, [&]() -> CUrlCat* {
        if (context) {
            // The result is ignored here and must not reach the NoResult check below, since null
            // is the normal return in this mode.
            main->ClassifyUrl(url, second, third, context);
            return nullptr;
        }
        CPtr<CUrlCat> result = main->ClassifyUrl(url, second, third, nullptr);
        if (!result)
            NoResult("CMain::ClassifyUrl()");
        return result.Detach();
    });
}

// Ownership is the same as for CSDKMain_ClassifyUrl: the caller closes the result.
RAVO_EXPORT CUrlCat* CSDKMain_CustomClassifyUrl(CMain* main, const char* url)
{
    return Guarded<CUrlCat*>(nullptr, [&] {
        CPtr<CUrlCat> result = main->CustomClassifyUrl(url);
        if (!result)
            NoResult("CMain::CustomClassifyUrl()");
        return result.Detach();
    });
}

// Answers 1 for a match, 0 for no match and -1 when the classification failed, so callers must not
// treat the value as a plain boolean.
RAVO_EXPORT int32_t CSDKMain_UrlFoundInCustomCat(CMain* main, const char* url, uint16_t id)
{
    return Guarded<int32_t>(-1, [&] {
        CPtr<CUrlCat> result = main->CustomClassifyUrl(url);
        if (!result)
            NoResult("CMain::CustomClassifyUrl()");
        // The result is not detached: the CPtr releases it when the lambda ends, after the lookup.
        return result->ContainsCategory(id) ? 1 : 0;
    });
}

RAVO_EXPORT int32_t CSDKMain_LoadRozIzuCache(CMain* main, const char* path)
{
    return Guarded<int32_t>(-1, [&] {
        main->LoadRozIzuCache(path);
        return 0;
    });
}

// Shares CMain::SaveRozIzuCache with the preloaded variant below; the flag is false here and the
// number is passed as 0.
RAVO_EXPORT int32_t CSDKMain_SaveRozIzuCache(CMain* main, const char* path)
{
    return Guarded<int32_t>(-1, [&] {
        main->SaveRozIzuCache(path, false, 0);
        return 0;
    });
}

// The flag true selects the other format, and the caller's number is passed on without a range
// check here.
RAVO_EXPORT int32_t CSDKMain_SaveRozIzuCachePreloadedFormat(CMain* main, const char* path, int32_t number)
{
    return Guarded<int32_t>(-1, [&] {
        main->SaveRozIzuCache(path, true, number);
        return 0;
    });
}

// Detach on the temporary is what keeps the list alive: otherwise the temporary would drop its
// reference at the end of the statement. The caller closes the list with CSDKUrlCatList_Close.
RAVO_EXPORT CUrlCatList* CSDKMain_GetRozIzuCatList(CMain* main)
{
    return Guarded<CUrlCatList*>(nullptr, [&] { return main->GetRozIzuCatList().Detach(); });
}

RAVO_EXPORT CUrlCatList* CSDKMain_GetRozIzuCustomCatList(CMain* main)
{
    return Guarded<CUrlCatList*>(nullptr, [&] { return main->GetRozIzuCustomCatList().Detach(); });
}

RAVO_EXPORT CUrlCatList* CSDKMain_GetRozIzuLocalCustomCatList(CMain* main)
{
    return Guarded<CUrlCatList*>(nullptr, [&] { return main->GetRozIzuLocalCustomCatList().Detach(); });
}

// Null signals that the validation itself failed; whatever text the validation produces goes
// through HandOut.
RAVO_EXPORT char* CSDKMain_ValidateLocalCustomCategories(CMain* main, const char* uri, const char* definitionUri)
{
    return Guarded<char*>(nullptr, [&] { return HandOut(main->ValidateLocalCustomCategories(uri, definitionUri)); });
}

// The statistics handle is the main handle itself and holds no reference.
RAVO_EXPORT CMain* CSDKMain_GetRozIzuStats(CMain* main)
{
    // The returned pointer is usable only as long as the main handle is.
    return main;
}

namespace {

// Looks a counter up by name. An unknown name and a failure both give 0, so a caller can't tell
// them from a counter that really stands at zero.
int32_t Counter(CMain* stats, const char* name)
{
    return Guarded<int32_t>(0, [&] {
        int32_t value = 0;
        // The value counts only when GetCounter reports success; otherwise 0 is answered whatever
        // it left in the variable.
        return stats->GetCounter(name, value) ? value : 0;
    });
}

} // namespace

RAVO_EXPORT int32_t CSDKRozIzuStats_GetCacheSize(CMain* stats)
{
    // The literal must match the name GetCounter knows exactly: a misspelling shows up as a
    // constant 0 and not as an error.
    return Counter(stats, "RozIzuCacheSize");
}

RAVO_EXPORT int32_t CSDKRozIzuStats_GetTotalClassifyUrlRequests(CMain* stats)
{
    return Counter(stats, "RozIzuTotalClassifyUrlRequests");
}

RAVO_EXPORT int32_t CSDKRozIzuStats_GetTotalClassifyUrlCenterRequests(CMain* stats)
{
    return Counter(stats, "RozIzuTotalClassifyUrlCenterRequests");
}

RAVO_EXPORT int32_t CSDKRozIzuStats_GetCenterRequestsQueueSize(CMain* stats)
{
    return Counter(stats, "RozIzuCenterRequestsQueueSize");
}

RAVO_EXPORT int32_t CSDKRozIzuStats_GetCacheTotalHits(CMain* stats)
{
    return Counter(stats, "RozIzuCacheTotalHits");
}

RAVO_EXPORT int32_t CSDKRozIzuStats_GetCacheTotalMisses(CMain* stats)
{
    return Counter(stats, "RozIzuCacheTotalMisses");
}

// Releases nothing, because CSDKMain_GetRozIzuStats took no reference. A Release here would drop
// one that belongs to the main handle.
RAVO_EXPORT int32_t CSDKRozIzuStats_Close(CMain*)
{
    return 0;
}

// The caller holds the one reference detached here and returns it with CSDKAsyncContext_Close.
RAVO_EXPORT CAsyncContext* CSDKAsyncContext_CreateAsyncContext()
{
    return Guarded<CAsyncContext*>(nullptr, [] { return MakeObject<CAsyncContext>().Detach(); });
}

// Set the callbacks and the data before handing the context to a classify call, so that they are
// in place when it finishes.
RAVO_EXPORT void CSDKAsyncContext_SetOnFinishCallback(CAsyncContext* context, AsyncFinishCallback callback)
{
    context->onFinish = callback;
}

RAVO_EXPORT void CSDKAsyncContext_SetOnErrorCallback(CAsyncContext* context, AsyncErrorCallback callback)
{
    context->onError = callback;
}

// Just the pointer is stored, so what it points to must live as long as anyone reads it through
// the context.
RAVO_EXPORT void CSDKAsyncContext_SetData(CAsyncContext* context, void* data)
{
    context->data = data;
}

// The local CPtr takes a reference of its own, which Detach passes to the caller. The context
// keeps its own, so the result can outlive the context, and each call needs its own
// CSDKUrlCat_Close.
RAVO_EXPORT CUrlCat* CSDKAsyncContext_GetUrlCat(CAsyncContext* context)
{
    CPtr<CUrlCat> result = context->urlCat;
    return result.Detach();
}

RAVO_EXPORT CClassResult* CSDKAsyncContext_GetClass(CAsyncContext* context)
{
    CPtr<CClassResult> result = context->classResult;
    return result.Detach();
}

// Null is accepted and the return value is 0 in either case. This drops just the caller's
// reference.
RAVO_EXPORT int32_t CSDKAsyncContext_Close(CAsyncContext* context)
{
    if (context)
        context->Release();
    return 0;
}

// Both output pointers are dereferenced unconditionally, so neither may be null.
RAVO_EXPORT int32_t CSDKUrlCat_GetCategories(CUrlCat* result, const uint16_t** ids, uint16_t* count)
{
    result->GetCategories(*ids, *count);
    return 0;
}

// A failure answers 0 here, the same as "not contained", unlike CSDKMain_UrlFoundInCustomCat with
// its -1.
RAVO_EXPORT int32_t CSDKUrlCat_ContainsCategory(CUrlCat* result, uint16_t id)
{
    return Guarded<int32_t>(0, [&] { return result->ContainsCategory(id) ? 1 : 0; });
}

RAVO_EXPORT uint32_t CSDKUrlCat_GetFlags(CUrlCat* result)
{
    return result->GetFlags();
}

// Gives the same value as CSDKUrlCat_GetFlags; change both together.
RAVO_EXPORT uint32_t CSDKUrlCat_GetUrlCatFlags(CUrlCat* result)
{
    return result->GetFlags();
}

RAVO_EXPORT int32_t CSDKUrlCat_IsParent(CUrlCat* result)
{
    return result->IsParent() ? 1 : 0;
}

RAVO_EXPORT int32_t CSDKUrlCat_IsParentWithChilds(CUrlCat* result)
{
    return result->IsParentWithChilds() ? 1 : 0;
}

RAVO_EXPORT int32_t CSDKUrlCat_HaveChilds(CUrlCat* result)
{
    return result->HaveChilds() ? 1 : 0;
}

RAVO_EXPORT int32_t CSDKUrlCat_HaveRules(CUrlCat* result)
{
    return result->HaveRules() ? 1 : 0;
}

// Read from the result itself and not from its URL parse, so it doesn't go through TextFromParse
// and needs a non-null result.
RAVO_EXPORT char* CSDKUrlCat_GetCacheKey(CUrlCat* result)
{
    return HandOut(result->GetCacheKey());
}

// A result without a URL parse (a custom classification's, or one a global
// family answered before the URL was parsed) answers empty texts and zeros.
namespace {

// A null result and a result without a parse take the same path and give `none`. The reader is
// called only with an existing parse, so the lambdas below need no checks.
template <class T, class F>
T FromParse(CUrlCat* result, T none, F read)
{
    const CRozIzuUrlParser* parse = result ? result->GetParser() : nullptr;
    return parse ? read(*parse) : none;
}

// Without a parse, HandOut still receives an empty string, so the caller gets empty text by the
// same route as real text.
char* TextFromParse(CUrlCat* result, const std::function<std::string(const CRozIzuUrlParser&)>& read)
{
    return HandOut(FromParse<std::string>(result, std::string(), read));
}

} // namespace

RAVO_EXPORT char* CSDKUrlCat_GetUrl(CUrlCat* result, uint8_t normalised)
{
    // Any non-zero value selects the normalised form.
    return TextFromParse(result, [&](const CRozIzuUrlParser& p) { return normalised ? p.GetNormalizedUrl() : p.GetRawUrl(); });
}

RAVO_EXPORT char* CSDKUrlCat_GetScheme(CUrlCat* result)
{
    return TextFromParse(result, [](const CRozIzuUrlParser& p) {
        int protocol = p.GetProtocol();
        // The bounds check keeps the table index within 0 to 6; a protocol of -1 or 7 gives an
        // empty scheme.
        return std::string(protocol >= 0 && protocol < 7 ? drx::CNewUrlParser::protocolStr[protocol] : "");
    });
}

RAVO_EXPORT char* CSDKUrlCat_GetUserName(CUrlCat* result)
{
    return TextFromParse(result, [](const CRozIzuUrlParser& p) { return p.GetUserName(); });
}

RAVO_EXPORT char* CSDKUrlCat_GetUserPwd(CUrlCat* result)
{
    return TextFromParse(result, [](const CRozIzuUrlParser& p) { return p.GetUserPassword(); });
}

RAVO_EXPORT char* CSDKUrlCat_GetHost(CUrlCat* result, uint8_t normalised)
{
    return TextFromParse(result, [&](const CRozIzuUrlParser& p) { return normalised ? p.GetHost() : p.GetRawHost(); });
}

RAVO_EXPORT char* CSDKUrlCat_GetPath(CUrlCat* result, uint8_t normalised)
{
    return TextFromParse(result, [&](const CRozIzuUrlParser& p) { return normalised ? p.GetPath() : p.GetRawPath(); });
}

RAVO_EXPORT char* CSDKUrlCat_GetQueryString(CUrlCat* result)
{
    // There is no normalised switch for the query or the anchor: both are returned raw.
    return TextFromParse(result, [](const CRozIzuUrlParser& p) { return p.GetRawQuery(); });
}

RAVO_EXPORT char* CSDKUrlCat_GetAnchor(CUrlCat* result)
{
    return TextFromParse(result, [](const CRozIzuUrlParser& p) { return p.GetRawFragment(); });
}

RAVO_EXPORT int32_t CSDKUrlCat_GetPort(CUrlCat* result)
{
    // 0 means that there is no parse to read a port from.
    return FromParse<int32_t>(result, 0, [](const CRozIzuUrlParser& p) { return p.GetPort(); });
}

RAVO_EXPORT int32_t CSDKUrlCat_IsIP(CUrlCat* result)
{
    return FromParse<int32_t>(result, 0, [](const CRozIzuUrlParser& p) { return p.IsIP() ? 1 : 0; });
}

RAVO_EXPORT int32_t CSDKUrlCat_GetHostTokens(CUrlCat* result)
{
    return FromParse<int32_t>(result, 0, [](const CRozIzuUrlParser& p) { return p.GetHostTokens(); });
}

RAVO_EXPORT char* CSDKUrlCat_GetSubDomain(CUrlCat* result)
{
    return TextFromParse(result, [](const CRozIzuUrlParser& p) { return p.m_sSubDomain; });
}

RAVO_EXPORT char* CSDKUrlCat_GetFLD(CUrlCat* result)
{
    return TextFromParse(result, [](const CRozIzuUrlParser& p) { return p.m_sFLD; });
}

RAVO_EXPORT char* CSDKUrlCat_GetKey(CUrlCat* result)
{
    return TextFromParse(result, [](const CRozIzuUrlParser& p) { return p.m_sKey; });
}

RAVO_EXPORT int32_t CSDKUrlCat_GetTLDTokens(CUrlCat* result)
{
    return FromParse<int32_t>(result, 0, [](const CRozIzuUrlParser& p) { return p.m_nTldTokens; });
}

RAVO_EXPORT int32_t CSDKUrlCat_HasWWWPrefix(CUrlCat* result)
{
    // Reads the flag the parser left behind and doesn't search the host text for the prefix.
    return FromParse<int32_t>(result, 0, [](const CRozIzuUrlParser& p) { return p.m_bWwwRemoved ? 1 : 0; });
}

RAVO_EXPORT int32_t CSDKUrlCat_IsDefaultTld(CUrlCat* result)
{
    // The || binds tighter than the ?:, so 1 is answered just for a host that is no IP address and
    // whose TLD was not found. A missing parse gives 0, the same as a found TLD.
    return FromParse<int32_t>(result, 0, [](const CRozIzuUrlParser& p) { return p.IsIP() || p.m_bTldFound ? 0 : 1; });
}

// The three key entries work on key text alone and need no result handle. A null key is read as
// empty, which gives an empty path, an empty subdomain and port 80.
RAVO_EXPORT char* CSDKUrlCat_GetKeyPath(const char* key)
{
    return HandOut(GetKeyPath(key ? key : ""));
}

RAVO_EXPORT char* CSDKUrlCat_GetKeySubDomain(uint32_t level, const char* key)
{
    return HandOut(GetKeySubDomain(level, key ? key : ""));
}

RAVO_EXPORT int32_t CSDKUrlCat_GetKeyPort(const char* key)
{
    return GetKeyPort(key ? key : "");
}

RAVO_EXPORT int32_t CSDKUrlCat_Close(CUrlCat* result)
{
    if (result)
        result->Release();
    return 0;
}

RAVO_EXPORT uint32_t CSDKUrlCatList_GetCount(CUrlCatList* list)
{
    return list->GetCount();
}

namespace {

// Copies one list entry into the outputs. Without an entry it returns -1 and leaves them all
// untouched, so callers must check the status before reading them.
int32_t HandOutEntry(const UrlCatDesc_tag* entry, int32_t* id, char** name, char** description)
{
    if (!entry)
        return -1;
    if (id)
        *id = entry->id;
    // Each output is optional, and a skipped one makes no HandOut call, so no text is produced
    // that the caller has no pointer to.
    if (name)
        *name = HandOut(entry->name);
    if (description)
        *description = HandOut(entry->description);
    return 0;
}

} // namespace

RAVO_EXPORT int32_t CSDKUrlCatList_GetAt(CUrlCatList* list, uint32_t position, int32_t* id, char** name,
                                         char** description)
{
    // The list takes a signed position. Without the guard 4294967295 would arrive as -1; with it,
    // anything above INT32_MAX counts as not found and gives -1.
    const UrlCatDesc_tag* entry = position > INT32_MAX ? nullptr : list->GetAt(static_cast<int32_t>(position));
    return HandOutEntry(entry, id, name, description);
}

RAVO_EXPORT int32_t CSDKUrlCatList_Get(CUrlCatList* list, uint32_t id, char** name, char** description)
{
    // The same guard as in CSDKUrlCatList_GetAt, here for an id instead of a position.
    const UrlCatDesc_tag* entry = id > INT32_MAX ? nullptr : list->Get(static_cast<int32_t>(id));
    // The id output is left out because the caller supplied the id.
    return HandOutEntry(entry, nullptr, name, description);
}

RAVO_EXPORT int32_t CSDKUrlCatList_Close(CUrlCatList* list)
{
    if (list)
        list->Release();
    return 0;
}
