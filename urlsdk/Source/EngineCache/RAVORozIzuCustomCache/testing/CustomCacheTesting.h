#pragma once

// What the custom cache's tests and benchmark share: the built-in
// effective-TLD list as a service, and a lookup's categories as text.

#include "EffectiveTldService.h"
#include "RozIzuCustomCache.h"
#include "UrlCat.h"

#include <string>

namespace RAVOSDK::customtest {

inline CRefCount<CEffectiveTldService> BuiltinTld()
{
    static CRefCount<CEffectiveTldService> service = [] {
        CRefCount<CMozillaEffectiveTldService> s(new CMozillaEffectiveTldService);
        s->LoadRulesFromBuffer(g_sRozIzuTlds.data(), static_cast<int32_t>(g_sRozIzuTlds.size()), false);
        return CRefCount<CEffectiveTldService>(s.get());
    }();
    return service;
}

// The ids a custom lookup of the URL gives, comma-separated.
inline std::string CustomCategoriesOf(CRozIzuCustomCache& cache, const std::string& url)
{
    CRozIzuCustomCache::Entries entries;
    CRozIzuCustomCache::Rules rules;
    cache.Find(url.c_str(), BuiltinTld().get(), entries, rules);
    CPtr<CUrlCat> result = MakeObject<CUrlCat>();
    result->CreateFromCustom(entries, rules);
    const uint16_t* ids = nullptr;
    uint16_t count = 0;
    result->GetCategories(ids, count);
    std::string joined;
    for (uint16_t i = 0; i < count; ++i)
        joined += (i ? "," : "") + std::to_string(ids[i]);
    return joined;
}

} // namespace RAVOSDK::customtest
