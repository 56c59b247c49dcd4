#pragma once

// The in-memory cache of the parent category records the resolver centre
// returned, bounded by entries and by the records' estimated size, evicting
// the least recently used. Records are linked intrusively (their own hash and
// recency links), so storing one allocates nothing.
//
// A stored record is never changed: marks and merges store a changed copy in
// its place. Readers that copied a reference out therefore never see a record
// change under them, and the memory total subtracts exactly what it added.
//
// Lock order: gate lock, then record lock. A save holds the record lock for
// its whole run with `saving` set; lookups then read the map without touching
// recency, and insertions store nothing.

#include "Allocator.h"
#include "UrlCatRecord.h"
#include "drx/MTLinkedList.h"
#include "drx/StaticHashMap.h"
#include "drx/Sync.h"

#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

namespace RAVOSDK {

class CRozIzuCacheException {
public:
    CRozIzuCacheException(std::string text, int32_t errorCode) : message(std::move(text)), code(errorCode) {}
    std::string message;
    int32_t code;
};

class CRozIzuCache : public CRefCountNumber, public CAllocator {
public:
    // One entry of a cache delta: the parent named and whether it is to be
    // classified again once marked deleted.
    struct CCacheEntry {
        std::string key;
        bool reclassify = false;
    };

    CRozIzuCache(uint32_t maxEntries, uint32_t maxMemory, uint32_t popSize, uint32_t zeroLatencyMode);
    ~CRozIzuCache() override;
    CRozIzuCache(const CRozIzuCache&) = delete;
    CRozIzuCache& operator=(const CRozIzuCache&) = delete;

    CRefCount<CUrlCatParent> FindParent(const char* key);
    // The child of a record taken out of the cache that matches the URL's
    // cuts (empty when none or no record). Takes no lock: a stored record is
    // never changed, so the caller's reference is all it needs.
    CRefCount<CUrlCatChild> FindChild(const IUrlDisassembly& url, const CRefCount<CUrlCatParentWithChilds>& record,
                                      const std::vector<dissasembly>& cuts, bool& isLeaf) const;
    // With replace the record takes the place of the one with its key;
    // without, it is merged into that one and `record` then holds the merge.
    // Throws code 5 when evicting cannot make room.
    void Insert(CRefCount<CUrlCatParent>& record, bool replace);
    bool Remove(const char* key);
    CRefCount<CUrlCatParent> Merge(const CRefCount<CUrlCatParent>& existing, const CRefCount<CUrlCatParent>& newer);
    void DoPop(uint32_t n);
    void SetDeleted(const std::string& key);
    void SetPending(const std::string& key, uint32_t ttl);
    // Memory counted against the memory bound (evicting to make room; code 5
    // when it cannot), and its release.
    void* Allocate(size_t size) override;
    void Free(void*& p, size_t size) override;

    // The cache file. Load stores the file's records with Insert; Save writes
    // every record that is not pending, least recently used first.
    void Load(const char* path, std::string& syncPoint);
    void Save(const char* path, const std::string& syncPoint, bool preloadedFormat, uint32_t ttl);

    uint32_t GetRozIzuCacheSize() const { return m_records.GetCount(); }
    uint32_t GetRozIzuCacheFamilies() const { return static_cast<uint32_t>(m_nFamilies.load()); }
    uint32_t GetRozIzuCacheChilds() const { return static_cast<uint32_t>(m_nTotalChilds.load()); }
    uint32_t GetRozIzuCachePending() const { return static_cast<uint32_t>(m_nPendingEntries.load()); }
    uint32_t GetRozIzuCacheTotalMemory() const { return static_cast<uint32_t>(m_nTotalMemory.load()); }
    uint64_t GetTotalMemory() const { return m_nTotalMemory.load(); }
    uint32_t GetRozIzuCacheTotalPopped() const { return static_cast<uint32_t>(m_nTotalPopped.load()); }
    uint32_t GetRozIzuCacheTotalRules() const { return static_cast<uint32_t>(m_nTotalRules.load()); }
    uint32_t GetRozIzuCacheTotalDeleted() const { return static_cast<uint32_t>(m_nTotalDeleted.load()); }

    // The sdbm string hash over signed bytes, modulo 2^32.
    static uint32_t Hash(const char* key);

    // The version field of the last cache file header read.
    static std::string g_sVersion;

private:
    // Where a record keeps its key and its bucket-chain link.
    struct RecordAccess {
        static const char* KeyOf(const CUrlCatParent& record) { return record.GetKey().c_str(); }
        static drx::DRXListLink& Of(CUrlCatParent& record) { return record.m_hashLink; }
    };
    using RecordMap = drx::CStaticHashMap<const char*, CUrlCatParent, drx::DRXStrHash, drx::DRXCharEqual, RecordAccess>;
    using RecencyList = drx::CMTLinkedList<CUrlCatParent, drx::DRXMemberLink<CUrlCatParent, &CUrlCatParent::m_lruLink>>;

    bool Stores() const { return m_nMaxEntries != 0 || m_nMaxMemory != 0; }
    void Store(const CRefCount<CUrlCatParent>& record);
    void Unstore(CUrlCatParent* record);
    // Puts a changed copy where the stored record was, recency kept.
    void ReplaceStored(CUrlCatParent* old, const CRefCount<CUrlCatParent>& copy);
    void AddStatistics(const CUrlCatParent& record, int sign);
    void MakeRoom(int64_t size, const char* what);

    static void DecideTraceForLoad(bool loading);
    static bool RecordTraceOn();

    // The cache file (RozIzuCacheFile.cpp).
    bool Inflate(FILE* file, unsigned format, std::string& error);
    bool LoadChunk(const char* bytes, size_t length, unsigned format, std::string& error);
    void LoadUrl(const std::string& line, unsigned format);
    std::string GetNextValue(const std::string& line);
    bool Deflate(FILE* file, bool preloadedFormat, uint32_t ttl, std::string& error);
    bool DeflateRecord(const std::string& text, FILE* file, std::string& error);
    bool DeflateEnd(FILE* file, long dataStart, std::string& error);

    RecordMap m_records;
    RecencyList m_recency; // most recently used first
    drx::DRXCriticalSection m_recordLock;
    drx::DRXCriticalSection m_gateLock;
    uint32_t m_nMaxEntries;
    uint32_t m_nZeroLatencyMode;
    std::atomic<int32_t> m_nFamilies{0};
    std::atomic<uint64_t> m_nTotalChilds{0};
    std::atomic<int32_t> m_nPendingEntries{0};
    std::atomic<int32_t> m_nTotalDeleted{0};
    std::atomic<uint64_t> m_nTotalRules{0};
    std::atomic<int32_t> m_nTotalPopped{0};
    bool m_bSaving = false;
    uint32_t m_nMaxMemory;
    std::atomic<uint64_t> m_nTotalMemory{0};
    uint32_t m_nPopSize;

    // Loader and writer state; one load or save at a time.
    z_stream m_zstream{};
    std::string m_sCarry;
    CRefCount<CUrlCatParent> m_loadingRecord;
    int32_t m_nChildLinesDue = 0;
    int32_t m_nRuleLinesDue = 0;
    size_t m_nReadPos = 0;
};

} // namespace RAVOSDK
