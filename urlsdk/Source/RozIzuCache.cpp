/*
 * Keeps URL category records in a map by key and in a recency list, with running totals that must
 * change together with both. An insert merges with or replaces the record of the same key, evicts
 * from the back of the list until the bounds allow it, then stores. A lookup moves its record to
 * the front. Where both locks are needed, the gate lock comes before the record lock, and since
 * Insert calls FindParent and Remove while holding them, a thread must be able to take each again.
 * Changing a stored record's state means swapping in an altered clone.
 */
#include "RozIzuCache.h"

#include "drx/Trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace RAVOSDK {

std::string CRozIzuCache::g_sVersion;

namespace {

// Whether the records a cache file load stores are traced is asked once per load: asking per
// record costs a socket connect each, more than storing the record. -1 outside a load.
thread_local int t_loadTraceOn = -1;

} // namespace

// Call with true before a load and with false after it. Without the second call this thread would
// go on using the old answer; other threads have their own copy and are not affected.
void CRozIzuCache::DecideTraceForLoad(bool loading)
{
    t_loadTraceOn = loading ? (DrxIsTraceOn() ? 1 : 0) : -1;
}

bool CRozIzuCache::RecordTraceOn()
{
    // A stored 1 or 0 is used as it is; -1 asks DrxIsTraceOn afresh.
    return t_loadTraceOn >= 0 ? t_loadTraceOn != 0 : DrxIsTraceOn();
}

// A maxEntries or maxMemory of 0 switches that bound off in MakeRoom.
CRozIzuCache::CRozIzuCache(uint32_t maxEntries, uint32_t maxMemory, uint32_t popSize, uint32_t zeroLatencyMode)
    : m_records(maxEntries), m_nMaxEntries(maxEntries), m_nZeroLatencyMode(zeroLatencyMode), m_nMaxMemory(maxMemory),
      m_nPopSize(popSize)
{
}

// The map and the list drop their references as they go.
CRozIzuCache::~CRozIzuCache() = default;

uint32_t CRozIzuCache::Hash(const char* key)
{
    return drx::DRXStrHash()(key);
}

// The counts a stored record contributes are taken from the record itself on
// both sides, so removing gives back exactly what storing added.
void CRozIzuCache::AddStatistics(const CUrlCatParent& record, int sign)
{
    int childs = record.GetChildCount();
    int rules = record.GetRuleCount();
    // A negative product wraps in the unsigned cast, and adding it wraps back: a total of 10 with
    // 3 childs and sign -1 ends at 7.
    m_nTotalChilds += static_cast<uint64_t>(sign * childs);
    m_nTotalRules += static_cast<uint64_t>(sign * rules);
    // A record counts as one family even when it has both childs and rules.
    if (childs != 0 || rules != 0)
        m_nFamilies += sign;
    if (record.IsPending())
        m_nPendingEntries += sign;
    if (record.IsDeleted())
        m_nTotalDeleted += sign;
    if (m_nMaxMemory != 0)
        m_nTotalMemory += static_cast<uint64_t>(sign * record.m_nStoredSize);
}

// The caller must have taken out a record of the same key first; otherwise the old one would stay
// in the list and in the totals.
void CRozIzuCache::Store(const CRefCount<CUrlCatParent>& record)
{
    CUrlCatParent* r = record.get();
    // Noted once, so that removal subtracts this figure even if GetObjectSize would answer
    // differently by then.
    r->m_nStoredSize = r->GetObjectSize();
    m_records.insert(r);
    m_recency.push_front(r);
    AddStatistics(*r, +1);
}

void CRozIzuCache::Unstore(CUrlCatParent* record)
{
    CRefCount<CUrlCatParent> keep(record); // the map's and the list's references go below
    AddStatistics(*record, -1);
    m_records.erase(record->GetKey().c_str());
    // DoPop has already taken its record off the list, so this must cope with a record that is not
    // there.
    m_recency.remove(record);
}

// Swaps one record for another of the same key, so the entry count stays the same and nothing is
// evicted.
void CRozIzuCache::ReplaceStored(CUrlCatParent* old, const CRefCount<CUrlCatParent>& copy)
{
    // The insert below drops the map's reference to the old record, which the list replacement
    // still needs.
    CRefCount<CUrlCatParent> keep(old);
    AddStatistics(*old, -1);
    copy->m_nStoredSize = copy->GetObjectSize();
    m_records.insert(copy.get()); // displaces the old record of the same key
    m_recency.replace(old, copy.get());
    AddStatistics(*copy, +1);
}

CRefCount<CUrlCatParent> CRozIzuCache::FindParent(const char* key)
{
    drx::DRXScopedLock gate(m_gateLock);
    // A cache that stores nothing is still searched when the zero latency mode is 2.
    if (!Stores() && m_nZeroLatencyMode != 2)
        return {};
    if (m_bSaving)
        return m_records.lookup(key); // the saver holds the record lock: nothing changes
    drx::DRXScopedLock records(m_recordLock);
    CUrlCatParent* found = m_records.lookup(key);
    if (found)
        m_recency.move_to_front(found);
    // The counted reference is made before the locks are released, so an eviction on another
    // thread cannot free the record under the caller.
    return found;
}

CRefCount<CUrlCatChild> CRozIzuCache::FindChild(const IUrlDisassembly& url,
                                               const CRefCount<CUrlCatParentWithChilds>& record,
                                               const std::vector<dissasembly>& cuts, bool& isLeaf) const
{
    // isLeaf is not touched when there is no record.
    if (!record)
        return {};
    return record->FindChild(url, cuts, isLeaf);
}

void CRozIzuCache::MakeRoom(int64_t size, const char* what)
{
    // A pop size of 0 would never make room; one record at a time then.
    uint32_t pop = std::max<uint32_t>(m_nPopSize, 1);
    // One pop is enough, as it removes at least one record: with a limit of 100 and a pop size of
    // 10, a full cache drops to 90 before the new record goes in.
    if (m_nMaxEntries != 0 && static_cast<uint32_t>(m_recency.GetCount()) >= m_nMaxEntries)
        DoPop(pop);
    if (m_nMaxMemory == 0)
        return;
    // Out of memory only when nothing is left to evict and it still does not
    // fit: evicting the last record may well have made the room.
    const uint64_t bound = static_cast<uint64_t>(m_nMaxMemory) + static_cast<uint64_t>(size);
    while (m_nTotalMemory.load() >= bound) {
        // The total also counts blocks from Allocate, so the list can run empty while the total is
        // still too high.
        if (m_recency.IsEmpty()) {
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
        // Counted before malloc is tried and taken back if it fails, so the total holds only
        // blocks that were handed out.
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

// Pass the size given to Allocate, or the total drifts. The caller's pointer is cleared, which
// makes a second call do nothing.
void CRozIzuCache::Free(void*& p, size_t size)
{
    if (!p)
        return;
    std::free(p);
    p = nullptr;
    if (m_nMaxMemory != 0)
        m_nTotalMemory -= size;
}

// record is taken by reference because a merge changes it: the caller then holds the merged record
// that was stored. During a save the insert is dropped without an error.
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
    // Done after the old record is out, so its entry and its memory are already given back when
    // the bounds are checked.
    MakeRoom(record->GetObjectSize(), "CRozIzuCache::Insert() out of memory");
    Store(record);
    if (RecordTraceOn())
        DrxTrace("Inserted key: %s", record->ToString().c_str());
}

bool CRozIzuCache::Remove(const char* key)
{
    drx::DRXScopedLock records(m_recordLock);
    CUrlCatParent* found = m_records.lookup(key);
    if (!found)
        return false;
    // Traced before Unstore, because found is a plain pointer and the record may be gone
    // afterwards.
    if (RecordTraceOn())
        DrxTrace("Removing entry from cache: %s", found->ToString().c_str());
    Unstore(found);
    return true;
}

void CRozIzuCache::DoPop(uint32_t n)
{
    DrxTrace("CRozIzuCache::DoPop %d", static_cast<int>(n));
    for (uint32_t i = 0; i < n; ++i) {
        // The lock is taken anew for each record, so other threads can get in between two
        // evictions unless the caller already holds it.
        drx::DRXScopedLock records(m_recordLock);
        ++m_nTotalPopped;
        CRefCount<CUrlCatParent> last = m_recency.pop_back();
        // With 3 records and n of 10, the fourth round finds the list empty and stops.
        if (!last)
            return;
        Unstore(last.get());
    }
}

void CRozIzuCache::SetDeleted(const std::string& key)
{
    drx::DRXScopedLock records(m_recordLock);
    CRefCount<CUrlCatParent> found = m_records.find(key.c_str());
    if (!found || found->IsDeleted())
        return;
    // Readers may still hold the stored record from FindParent without a lock, so the change is
    // made on a clone and they keep a steady view.
    CRefCount<CUrlCatParent> copy = found->Clone();
    copy->SetDeleted();
    ReplaceStored(found.get(), copy);
}

// Unlike SetDeleted, this also replaces a record that is already pending, so the new ttl takes
// hold. The pending total then goes down by one and up again.
void CRozIzuCache::SetPending(const std::string& key, uint32_t ttl)
{
    drx::DRXScopedLock records(m_recordLock);
    CRefCount<CUrlCatParent> found = m_records.find(key.c_str());
    if (!found)
        return;
    CRefCount<CUrlCatParent> copy = found->Clone();
    copy->SetPending(ttl);
    ReplaceStored(found.get(), copy);
}

namespace {

struct Sorted {
    std::vector<CRefCount<CUrlCatChild>> childAdds, childDeletes, childReplaces;
    std::vector<CRefCount<CPCRERuleAct>> ruleAdds, ruleDeletes, ruleReplaces;
};

// Codes are compared as whole values, not as bits: 1 adds, 2 replaces, 4 deletes, and a 3 lands in
// no list.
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
    // A newer record without childs or rules goes on to the merge below, so the cached childs and
    // rules survive under its categories and expiry.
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
    // The result has a part when either side has it: cached childs plus an update with one rule
    // give a record with both.
    bool withChilds = childCount != 0 || existing->HaveChilds();
    bool withRules = ruleCount != 0 || existing->HaveRules();

    const uint16_t* ids = nullptr;
    uint16_t count = 0;
    // Categories, expiry times and revision come from the newer record alone; only childs and
    // rules are combined.
    newer->GetCategories(ids, count);
    const std::string& key = newer->GetKey();
    int64_t expiry = newer->GetExpiry(), soft = newer->GetSoftExpiry(), revision = newer->GetRevision();

    CRefCount<CUrlCatParent> merged;
    // Plain views of the object that merged owns; null when the result lacks that part.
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
        // Cached childs go in first, then deletes, replaces and adds. From A, B, C with B deleted,
        // C replaced and D added, the result is A, the new C and D. Without cached childs only the
        // adds apply.
        if (oldChilds) {
            for (int i = 0; i < oldChilds->GetChildCount(); ++i)
                mergedChilds->AddChild(oldChilds->GetChild(i));
            for (const auto& child : sorted.childDeletes)
                mergedChilds->DeleteChild(child);
            for (const auto& child : sorted.childReplaces) {
                // The cached child was copied in above, so it has to go before its replacement is
                // added.
                mergedChilds->DeleteChild(child);
                mergedChilds->AddChild(child);
            }
        }
        for (const auto& child : sorted.childAdds)
            mergedChilds->AddChild(child);
    }
    if (mergedRules) {
        CPCRERuleInstance& rules = *mergedRules->GetRuleInstance();
        // Rules follow the same order as childs, on the rule instance of the new record, so the
        // cached record is left as it was.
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
