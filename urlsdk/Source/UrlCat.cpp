/*
 * Builds the category list of a result, either from a looked-up record, whose ids may be
 * translated through a category map, or from custom entries and rules, whose ids are merged.
 * CUrlCatList then keeps category descriptions and finds them by position or by id, with a second
 * index that points into the first.
 */
#include "UrlCat.h"

#include <algorithm>

namespace RAVOSDK {

namespace {

// Ids beyond the map count as unmapped: the record's ids come from outside.
const std::vector<uint16_t>* Mapped(const std::vector<std::vector<uint16_t>>* categoryMap, uint16_t id)
{
    if (!categoryMap || id >= categoryMap->size() || (*categoryMap)[id].empty())
        return nullptr;
    return &(*categoryMap)[id];
}

} // namespace

void CUrlCat::Create(const CRefCount<CUrlCatInternal>& record, const std::vector<std::vector<uint16_t>>* categoryMap,
                     bool embedded, bool limitToFive, bool isLeaf)
{
    // Set before the check for a record, so a result without one still carries the flag.
    if (embedded)
        m_nFlags |= eUrlCatFlagEmbedded;
    if (!record)
        return;
    const uint16_t* ids = nullptr;
    uint16_t count = 0;
    record->GetCategories(ids, count);
    size_t limit = limitToFive ? kLimitedCount : SIZE_MAX;

    // The first id decides: if it has no mapping, the record's own ids are taken over
    // untranslated, even if later ones could be mapped.
    if (count == 0 || !Mapped(categoryMap, ids[0])) {
        ReplaceIds(ids, static_cast<uint16_t>(std::min<size_t>(count, limit)));
    } else {
        std::vector<uint16_t> collected;
        bool sawZero = false;
        bool sawSentinel = false;
        for (uint16_t i = 0; i < count; ++i) {
            const std::vector<uint16_t>* values = Mapped(categoryMap, ids[i]);
            if (!values)
                continue;
            if (ids[i] == 0)
                sawZero = true;
            // Values keep the order in which they are first met. If id 3 maps to 10 and 11, and id
            // 7 to 11 and 12, the ids 3 and 7 give 10, 11, 12. The sentinel is noted but not
            // collected.
            for (uint16_t v : *values) {
                if (std::find(collected.begin(), collected.end(), v) != collected.end())
                    continue;
                if (v == kMapSentinel)
                    sawSentinel = true;
                else
                    collected.push_back(v);
            }
        }
        // The sentinel alone gives no category, so the first value mapped for id 0 takes its
        // place.
        if (sawSentinel && collected.empty()) {
            // An empty entry for id 0 leaves the result unknown.
            const std::vector<uint16_t>* zero = Mapped(categoryMap, 0);
            if (zero)
                ReplaceIds(zero->data(), 1);
        } else {
            ReplaceIds(collected.data(), static_cast<uint16_t>(std::min(collected.size(), limit)));
        }
        if (sawZero && !record->IsPending())
            m_nFlags |= eUrlCatFlagUnknown;
    }
    CUrlCatBase::calcObjectSize(0);
    m_sCacheKey = record->GetKey();
    m_bHaveChilds = record->HaveChilds() || !isLeaf;
    m_bHaveRules = record->HaveRules();
    m_bIsParent = record->IsParent();
    m_bIsParentWithChilds = record->IsParentWithChilds();
}

void CUrlCat::CreateFromCustom(const std::deque<CRefCount<CUrlCatParent>>& entries,
                               const std::deque<CRefCount<CPCRERuleAct>>& rules)
{
    std::vector<uint16_t> all;
    const uint16_t* ids = nullptr;
    uint16_t count = 0;
    for (const auto& entry : entries) {
        entry->GetCategories(ids, count);
        all.insert(all.end(), ids, ids + count);
    }
    for (const auto& rule : rules) {
        rule->GetCategories(ids, count);
        all.insert(all.end(), ids, ids + count);
    }
    // Sorting brings equal ids together, as std::unique drops only neighbours: 5, 2 and 2, 9
    // become 2, 5, 9.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    // All 65536 possible ids would wrap to a count of 0 in 16 bits, hence the cap.
    ReplaceIds(all.data(), static_cast<uint16_t>(std::min<size_t>(all.size(), UINT16_MAX)));
    CUrlCatBase::calcObjectSize(0);
}

void CUrlCat::CreateFromCustom(const CRefCount<CUrlCatInternal>& record)
{
    if (!record)
        return;
    const uint16_t* ids = nullptr;
    uint16_t count = 0;
    record->GetCategories(ids, count);
    ReplaceIds(ids, count);
    CUrlCatBase::calcObjectSize(0);
}

void CUrlCatList::Add(int32_t position, UrlCatDesc_tag entry)
{
    auto old = m_byPosition.find(position);
    // An entry about to be replaced must leave the id index first, or its old id would lead to the
    // new entry. It is removed just when the index points to this very entry, since another
    // position may have taken over the id.
    if (old != m_byPosition.end()) {
        auto byId = m_byId.find(old->second.id);
        if (byId != m_byId.end() && byId->second == &old->second)
            m_byId.erase(byId);
    }
    UrlCatDesc_tag& stored = m_byPosition[position] = std::move(entry);
    // The index stores an address inside m_byPosition, so that container must not move its
    // elements. With equal ids, the entry added last is found.
    m_byId[stored.id] = &stored;
}

const UrlCatDesc_tag* CUrlCatList::GetAt(int32_t position) const
{
    auto it = m_byPosition.find(position);
    return it == m_byPosition.end() ? nullptr : &it->second;
}

const UrlCatDesc_tag* CUrlCatList::Get(int32_t id) const
{
    auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

} // namespace RAVOSDK
