#pragma once

// Stand-in for the URL category result and the category list until the URL
// records are built: the shapes the exported interface hands out.

#include "RAVOObject.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace RAVOSDK {

class CUrlCat : public IObject {
public:
    bool ContainsCategory(uint16_t id) const
    {
        for (uint16_t category : m_categories) {
            if (category == id)
                return true;
        }
        return false;
    }
    uint32_t GetFlags() const { return m_nFlags; }
    bool IsParent() const { return false; }
    bool IsParentWithChilds() const { return false; }
    bool HaveChilds() const { return false; }
    bool HaveRules() const { return false; }
    const std::string& GetCacheKey() const { return m_sCacheKey; }

    std::vector<uint16_t> m_categories;
    uint32_t m_nFlags = 0;
    std::string m_sCacheKey;
};

struct UrlCatDesc_tag {
    uint16_t id = 0;
    std::string name;
    std::string description;
};

class CUrlCatList : public IObject {
public:
    void Add(const UrlCatDesc_tag& entry)
    {
        m_byPosition[static_cast<uint32_t>(m_byPosition.size())] = entry;
        m_byId[entry.id] = entry;
    }
    uint32_t GetCount() const { return static_cast<uint32_t>(m_byPosition.size()); }

    std::map<uint32_t, UrlCatDesc_tag> m_byPosition;
    std::map<uint16_t, UrlCatDesc_tag> m_byId;
};

} // namespace RAVOSDK
