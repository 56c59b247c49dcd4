#include "RozIzuCache.h"

#include "drx/Trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace RAVOSDK {

std::string CRozIzuCache::g_sVersion;

CRozIzuCache::CRozIzuCache(uint32_t maxEntries, uint32_t maxMemory, uint32_t popSize, uint32_t zeroLatencyMode)
    : m_buckets(std::max<uint32_t>(maxEntries, 1), nullptr), m_nMaxEntries(maxEntries),
      m_nZeroLatencyMode(zeroLatencyMode), m_nMaxMemory(maxMemory), m_nPopSize(popSize)
{
}

CRozIzuCache::~CRozIzuCache()
{
    while (m_pFirst)
        Unstore(m_pFirst);
}

uint32_t CRozIzuCache::Hash(const char* key)
{
    uint32_t h = 0;
    for (const char* p = key; *p; ++p)
        h = h * 65599u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return h;
}

CUrlCatParent* CRozIzuCache::FindLocked(const char* key) const
{
    for (CUrlCatParent* r = m_buckets[Hash(key) % m_buckets.size()]; r; r = r->m_pHashNext) {
        if (std::strcmp(r->GetKey().c_str(), key) == 0)
            return r;
    }
    return nullptr;
}

// Chains append at their end, like the bucket lists they stand for.
void CRozIzuCache::LinkHash(CUrlCatParent* record)
{
    CUrlCatParent*& head = m_buckets[Hash(record->GetKey().c_str()) % m_buckets.size()];
    record->m_pHashPrev = nullptr;
    record->m_pHashNext = nullptr;
    if (!head) {
        head = record;
        return;
    }
    CUrlCatParent* last = head;
    while (last->m_pHashNext)
        last = last->m_pHashNext;
    last->m_pHashNext = record;
    record->m_pHashPrev = last;
}

void CRozIzuCache::UnlinkHash(CUrlCatParent* record)
{
    if (record->m_pHashPrev)
        record->m_pHashPrev->m_pHashNext = record->m_pHashNext;
    else
        m_buckets[Hash(record->GetKey().c_str()) % m_buckets.size()] = record->m_pHashNext;
    if (record->m_pHashNext)
        record->m_pHashNext->m_pHashPrev = record->m_pHashPrev;
    record->m_pHashPrev = record->m_pHashNext = nullptr;
}

void CRozIzuCache::LinkFront(CUrlCatParent* record)
{
    record->m_pLruPrev = nullptr;
    record->m_pLruNext = m_pFirst;
    if (m_pFirst)
        m_pFirst->m_pLruPrev = record;
    else
        m_pLast = record;
    m_pFirst = record;
}

void CRozIzuCache::UnlinkRecency(CUrlCatParent* record)
{
    (record->m_pLruPrev ? record->m_pLruPrev->m_pLruNext : m_pFirst) = record->m_pLruNext;
    (record->m_pLruNext ? record->m_pLruNext->m_pLruPrev : m_pLast) = record->m_pLruPrev;
    record->m_pLruPrev = record->m_pLruNext = nullptr;
}

// The counts a stored record contributes are taken from the record itself on
// both sides, so removing gives back exactly what storing added.
void CRozIzuCache::AddStatistics(const CUrlCatParent& record, int sign)
{
    int childs = record.GetChildCount();
    int rules = record.GetRuleCount();
    m_nTotalChilds += static_cast<uint64_t>(sign * childs);
    m_nTotalRules += static_cast<uint64_t>(sign * rules);
    if (childs != 0 || rules != 0)
        m_nFamilies += sign;
    if (record.IsPending())
        m_nPendingEntries += sign;
    if (record.IsDeleted())
        m_nTotalDeleted += sign;
    if (m_nMaxMemory != 0)
        m_nTotalMemory += static_cast<uint64_t>(sign * record.m_nStoredSize);
}

void CRozIzuCache::Store(const CRefCount<CUrlCatParent>& record)
{
    CUrlCatParent* r = record.get();
    r->AddRef();
    r->m_nStoredSize = r->GetObjectSize();
    LinkHash(r);
    LinkFront(r);
    ++m_nCount;
    AddStatistics(*r, +1);
}

void CRozIzuCache::Unstore(CUrlCatParent* record)
{
    AddStatistics(*record, -1);
    UnlinkHash(record);
    UnlinkRecency(record);
    --m_nCount;
    record->Release();
}

void CRozIzuCache::ReplaceStored(CUrlCatParent* old, const CRefCount<CUrlCatParent>& copy)
{
    CUrlCatParent* before = old->m_pLruPrev;
    Unstore(old);
    Store(copy);
    if (before) {
        // Back to where the old record stood in recency.
        CUrlCatParent* r = copy.get();
        UnlinkRecency(r);
        r->m_pLruPrev = before;
        r->m_pLruNext = before->m_pLruNext;
        (before->m_pLruNext ? before->m_pLruNext->m_pLruPrev : m_pLast) = r;
        before->m_pLruNext = r;
    }
}

CRefCount<CUrlCatParent> CRozIzuCache::FindParent(const char* key)
{
    drx::DRXScopedLock gate(m_gateLock);
    if (!Stores() && m_nZeroLatencyMode != 2)
        return {};
    if (m_bSaving)
        return FindLocked(key); // the saver holds the record lock: nothing changes
    drx::DRXScopedLock records(m_recordLock);
    CUrlCatParent* found = FindLocked(key);
    if (found) {
        UnlinkRecency(found);
        LinkFront(found);
    }
    return found;
}

void CRozIzuCache::MakeRoom(int64_t size, const char* what)
{
    // A pop size of 0 would never make room; one record at a time then.
    uint32_t pop = std::max<uint32_t>(m_nPopSize, 1);
    if (m_nMaxEntries != 0 && m_nCount >= m_nMaxEntries)
        DoPop(pop);
    if (m_nMaxMemory == 0)
        return;
    // Out of memory only when nothing is left to evict and it still does not
    // fit: evicting the last record may well have made the room.
    const uint64_t bound = static_cast<uint64_t>(m_nMaxMemory) + static_cast<uint64_t>(size);
    while (m_nTotalMemory.load() >= bound) {
        if (m_nCount == 0) {
            DrxTrace("%s", what);
            throw CRozIzuCacheException(what, 5);
        }
        DoPop(pop);
    }
}

void* CRozIzuCache::Allocate(size_t size)
{
    if (m_nMaxMemory != 0) {
        MakeRoom(static_cast<int64_t>(size), "CRozIzuCache::Allocate() out of memory");
        m_nTotalMemory += size;
    }
    void* block = std::malloc(size);
    if (!block) {
        if (m_nMaxMemory != 0)
            m_nTotalMemory -= size;
        throw CRozIzuCacheException("CRozIzuCache::Allocate() out of memory", 5);
    }
    return block;
}

void CRozIzuCache::Free(void*& p, size_t size)
{
    if (!p)
        return;
    std::free(p);
    p = nullptr;
    if (m_nMaxMemory != 0)
        m_nTotalMemory -= size;
}

void CRozIzuCache::Insert(CRefCount<CUrlCatParent>& record, bool replace)
{
    drx::DRXScopedLock gate(m_gateLock);
    if (m_bSaving || !Stores() || !record)
        return;
    drx::DRXScopedLock records(m_recordLock);
    std::string key = record->GetKey();
    if (replace) {
        Remove(key.c_str());
    } else if (CRefCount<CUrlCatParent> existing = FindParent(key.c_str())) {
        CRefCount<CUrlCatParent> merged = Merge(existing, record);
        Remove(key.c_str());
        record = merged;
    }
    MakeRoom(record->GetObjectSize(), "CRozIzuCache::Insert() out of memory");
    Store(record);
    if (DrxIsTraceOn())
        DrxTrace("Inserted key: %s", record->ToString().c_str());
}

bool CRozIzuCache::Remove(const char* key)
{
    drx::DRXScopedLock records(m_recordLock);
    CUrlCatParent* found = FindLocked(key);
    if (!found)
        return false;
    if (DrxIsTraceOn())
        DrxTrace("Removing entry from cache: %s", found->ToString().c_str());
    Unstore(found);
    return true;
}

void CRozIzuCache::DoPop(uint32_t n)
{
    DrxTrace("CRozIzuCache::DoPop %d", static_cast<int>(n));
    for (uint32_t i = 0; i < n; ++i) {
        drx::DRXScopedLock records(m_recordLock);
        ++m_nTotalPopped;
        if (!m_pLast)
            return;
        Unstore(m_pLast);
    }
}

void CRozIzuCache::SetDeleted(const std::string& key)
{
    drx::DRXScopedLock records(m_recordLock);
    CUrlCatParent* found = FindLocked(key.c_str());
    if (!found || found->IsDeleted())
        return;
    CRefCount<CUrlCatParent> copy = found->Clone();
    copy->SetDeleted();
    ReplaceStored(found, copy);
}

void CRozIzuCache::SetPending(const std::string& key, uint32_t ttl)
{
    drx::DRXScopedLock records(m_recordLock);
    CUrlCatParent* found = FindLocked(key.c_str());
    if (!found)
        return;
    CRefCount<CUrlCatParent> copy = found->Clone();
    copy->SetPending(ttl);
    ReplaceStored(found, copy);
}

namespace {

struct Sorted {
    std::vector<CRefCount<CUrlCatChild>> childAdds, childDeletes, childReplaces;
    std::vector<CRefCount<CPCRERuleAct>> ruleAdds, ruleDeletes, ruleReplaces;
};

template <class T>
void SortByCode(int code, const T& item, std::vector<T>& adds, std::vector<T>& replaces, std::vector<T>& deletes)
{
    if (code == 1)
        adds.push_back(item);
    else if (code == 2)
        replaces.push_back(item);
    else if (code == 4)
        deletes.push_back(item);
}

} // namespace

// Only an update record carries operation codes to apply; a full record of
// the same key simply takes the cached record's place.
CRefCount<CUrlCatParent> CRozIzuCache::Merge(const CRefCount<CUrlCatParent>& existing,
                                             const CRefCount<CUrlCatParent>& newer)
{
    int childCount = newer->GetChildCount();
    int ruleCount = newer->GetRuleCount();
    auto* updates = dynamic_cast<const CUrlParentUpdates*>(newer.get());
    if ((childCount != 0 || ruleCount != 0) && !updates)
        return newer;

    Sorted sorted;
    if (updates) {
        for (int i = 0; i < childCount; ++i)
            SortByCode(updates->GetChildOpCode(i), updates->GetChild(i), sorted.childAdds, sorted.childReplaces,
                       sorted.childDeletes);
        for (int i = 0; i < ruleCount; ++i)
            SortByCode(updates->GetRuleOpCode(i), updates->GetRule(i), sorted.ruleAdds, sorted.ruleReplaces,
                       sorted.ruleDeletes);
    }
    const auto* oldChilds = dynamic_cast<const CUrlCatParentWithChilds*>(existing.get());
    const auto* oldRules = dynamic_cast<const CUrlCatRules*>(existing.get());
    bool withChilds = childCount != 0 || existing->HaveChilds();
    bool withRules = ruleCount != 0 || existing->HaveRules();

    const uint16_t* ids = nullptr;
    uint16_t count = 0;
    newer->GetCategories(ids, count);
    const std::string& key = newer->GetKey();
    int64_t expiry = newer->GetExpiry(), soft = newer->GetSoftExpiry(), revision = newer->GetRevision();

    CRefCount<CUrlCatParent> merged;
    CUrlCatParentWithChilds* mergedChilds = nullptr;
    CUrlCatRules* mergedRules = nullptr;
    if (withChilds && withRules) {
        auto* m = new CUrlCatParentWithChildsAndRules(key, ids, count, expiry, soft, revision, false, false);
        merged = m;
        mergedChilds = m;
        mergedRules = m;
    } else if (withChilds) {
        auto* m = new CUrlCatParentWithChilds(key, ids, count, expiry, soft, revision, false, false);
        merged = m;
        mergedChilds = m;
    } else if (withRules) {
        auto* m = new CUrlCatParentWithRules(key, ids, count, expiry, soft, revision, false, false);
        merged = m;
        mergedRules = m;
    } else {
        return new CUrlCatParent(key, ids, count, expiry, soft, revision, false, false);
    }

    if (mergedChilds) {
        if (oldChilds) {
            for (int i = 0; i < oldChilds->GetChildCount(); ++i)
                mergedChilds->AddChild(oldChilds->GetChild(i));
            for (const auto& child : sorted.childDeletes)
                mergedChilds->DeleteChild(child);
            for (const auto& child : sorted.childReplaces) {
                mergedChilds->DeleteChild(child);
                mergedChilds->AddChild(child);
            }
        }
        for (const auto& child : sorted.childAdds)
            mergedChilds->AddChild(child);
    }
    if (mergedRules) {
        CPCRERuleInstance& rules = *mergedRules->GetRuleInstance();
        if (oldRules) {
            for (int i = 0; i < oldRules->GetRuleInstance()->GetRuleCount(); ++i)
                rules.AddRule(oldRules->GetRule(i));
            for (const auto& rule : sorted.ruleDeletes)
                rules.DeleteRule(rule);
            for (const auto& rule : sorted.ruleReplaces) {
                rules.DeleteRule(rule);
                rules.AddRule(rule);
            }
        }
        for (const auto& rule : sorted.ruleAdds)
            rules.AddRule(rule);
    }
    return merged;
}

} // namespace RAVOSDK
