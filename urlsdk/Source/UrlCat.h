#pragma once

// The answer handed to the library's caller for one classified URL, and the
// list of category descriptions. Both are filled once by their builder and
// only read afterwards, so any thread may read them without a lock.

#include "PCRERuleAct.h"
#include "RAVOObject.h"
#include "RozIzuUrlParser.h"
#include "UrlCatRecord.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace RAVOSDK {

enum eUrlCatFlags : uint32_t { eUrlCatFlagUnknown = 1, eUrlCatFlagEmbedded = 2 };

class CUrlCat : public IObject, public CUrlCatBase {
public:
    // The centre's category map marks with this value a category that stands
    // for "no known category" (the map's entry for id 0 answers then).
    static constexpr uint16_t kMapSentinel = 32767;
    static constexpr size_t kLimitedCount = 5;

    CUrlCat() : CUrlCatBase(nullptr, 0) {}

    // Fills the result from the record that decided it, passing its ids
    // through the centre's category map. Without a record the result stays
    // empty (unknown).
    void Create(const CRefCount<CUrlCatInternal>& record, const std::vector<std::vector<uint16_t>>* categoryMap,
                bool embedded, bool limitToFive, bool isLeaf);
    // The sorted, distinct union of the entries' ids and the rules' categories.
    void CreateFromCustom(const std::deque<CRefCount<CUrlCatParent>>& entries,
                          const std::deque<CRefCount<CPCRERuleAct>>& rules);
    void CreateFromCustom(const CRefCount<CUrlCatInternal>& record);

    virtual uint32_t GetFlags() const { return m_nFlags; }
    virtual const std::string& GetCacheKey() const { return m_sCacheKey; }
    bool IsParent() const override { return m_bIsParent; }
    bool IsParentWithChilds() const override { return m_bIsParentWithChilds; }
    virtual bool HaveChilds() const { return m_bHaveChilds; }
    virtual bool HaveRules() const { return m_bHaveRules; }

    // The URL parse a web-security result carries (none for custom results).
    void SetParser(const CRefCount<CRozIzuUrlParser>& parser) { m_parser = parser; }
    const CRozIzuUrlParser* GetParser() const { return m_parser.get(); }

private:
    CRefCount<CRozIzuUrlParser> m_parser;
    uint32_t m_nFlags = 0;
    std::string m_sCacheKey;
    bool m_bHaveChilds = false;
    bool m_bHaveRules = false;
    bool m_bIsParent = false;
    bool m_bIsParentWithChilds = false;
};

struct UrlCatDesc_tag {
    int32_t id = 0;
    std::string name;
    std::string description;
};

class CUrlCatList : public IObject {
public:
    // Positions are the builder's; they need not be contiguous.
    void Add(int32_t position, UrlCatDesc_tag entry);
    uint32_t GetCount() const { return static_cast<uint32_t>(m_byPosition.size()); }
    const UrlCatDesc_tag* GetAt(int32_t position) const;
    const UrlCatDesc_tag* Get(int32_t id) const;

private:
    std::map<int32_t, UrlCatDesc_tag> m_byPosition;
    std::map<int32_t, const UrlCatDesc_tag*> m_byId;
};

} // namespace RAVOSDK
