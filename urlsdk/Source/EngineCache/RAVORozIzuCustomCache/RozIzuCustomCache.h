#pragma once

// The custom categories of the library: URLs, URL parts matched by regular
// expressions and domains with expressions, each assigned custom category
// ids by the lines of list files. A map is filled by one thread while it is
// out of service and then installed whole; lookups take a counted reference
// to the map in service and read it without locks.
//
// Which ids a line may use is not this class's decision: the subclass that
// reads the list files answers ValidateCategory.

#include "EffectiveTldService.h"
#include "PCRERuleAct.h"
#include "RozIzuUrlParser.h"
#include "SafePtr.h"
#include "UrlCatRecord.h"
#include "drx/StaticHashMap.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace RAVOSDK {

class CSettings;

class CRozIzuCustomCache : public virtual CRefCountNumber {
public:
    struct EntryAccess {
        static const char* KeyOf(const CUrlCatParent& e) { return e.GetKey().c_str(); }
        static drx::DRXListLink& Of(CUrlCatParent& e) { return e.m_hashLink; }
    };
    using CustomMap = drx::CStaticHashMap<const char*, CUrlCatParent, drx::DRXStrHash, drx::DRXCharEqual, EntryAccess>;
    using Entries = std::deque<CRefCount<CUrlCatParent>>;
    using Rules = std::deque<CRefCount<CPCRERuleAct>>;
    // The effective-TLD service that list lines are parsed with; may give none.
    using TldSource = std::function<CRefCount<CEffectiveTldService>()>;

    static const char* const DOMAIN_RULES;
    static const char* const QUERY_RULES;
    static const char* const HOST_RULES;
    static const char* const PATH_RULES;
    static const char* const FULL_URL_RULES;
    static constexpr uint32_t NUM_RESERVED_ENTRIES = 5;
    static constexpr uint16_t DEFAULT_CATEGORY = 65535;

    CRozIzuCustomCache(uint32_t capacity, TldSource tldSource);
    ~CRozIzuCustomCache() override = default;

    virtual void Init(const CSettings& settings);
    virtual void Start() {}
    virtual void Stop() {}

    // Lets the parser's drx::CUrlException through.
    virtual void Find(const char* url, const CEffectiveTldService* tld, Entries& entries, Rules& rules);
    virtual void PrintCache(const std::string& fileName);
    virtual void PrintCache() { PrintCache(m_sDebugDumpFileName); }

    CRefCount<CustomMap> CreateNewCache(uint32_t buckets) const;
    // True for a comment, a blank line or an applied line; else error says why.
    virtual bool ProcessUrlLine(CustomMap& map, const std::string& line, bool local, std::string& error);
    virtual bool ParseCmdToken(const std::string& field, char& command, char& type, char& arg, std::string& error);
    virtual bool ParseCatToken(const std::string& field, std::vector<uint16_t>& ids, bool local, std::string& error);
    virtual bool ValidateCategory(uint16_t id, bool local) = 0;

    static std::vector<uint16_t> MergeCategories(const uint16_t* a, uint16_t na, const uint16_t* b, uint16_t nb);
    static std::vector<uint16_t> SubtractCategories(const uint16_t* a, uint16_t na, const uint16_t* b, uint16_t nb);

    void GetCurrent(CRefCount<CustomMap>& out) { m_current.Get(out); }
    void Install(const CRefCount<CustomMap>& map);
    uint32_t GetCapacity() const { return m_nCapacity; }
    const std::string& GetDataFolder() const { return m_sDataFolder; }
    const std::string& GetDebugDumpFileName() const { return m_sDebugDumpFileName; }
    uint32_t GetExactHits() const { return m_nExactHits.load(); }
    uint32_t GetInheritedHits() const { return m_nInheritedHits.load(); }
    uint32_t GetCacheSize() const { return m_nCacheSize.load(); }

protected:
    virtual void FindInCache(CustomMap& map, const CRozIzuUrlParser& url, Entries& entries);
    virtual void FindInRules(CustomMap& map, const CRozIzuUrlParser& url, Rules& rules);
    virtual uint32_t FindUrlCatAndMatchInIt(CustomMap& map, const std::string& name, const std::string& text,
                                            Rules& rules);
    virtual bool Insert(CustomMap& map, const std::string& arg, char type, char argChar,
                        const std::vector<uint16_t>& ids, std::string& error);
    virtual bool InsertUrl(CustomMap& map, const std::string& url, const std::vector<uint16_t>& ids);
    virtual bool InsertExpression(CUrlCatRules& rules, const std::string& expression,
                                  const std::vector<uint16_t>& ids, std::string& error);
    virtual bool InsertDomainWithExpression(CustomMap& map, const std::string& text, const std::vector<uint16_t>& ids,
                                            std::string& error);
    virtual bool Delete(CustomMap& map, const std::string& arg, char type, char argChar,
                        const std::vector<uint16_t>& ids, bool local, std::string& error);
    virtual bool DeleteUrl(CustomMap& map, const std::string& url, const std::vector<uint16_t>& ids, bool local);
    virtual bool DeleteExpression(CUrlCatRules& rules, const std::string& expression, const std::vector<uint16_t>& ids,
                                  bool local, std::string& error);
    virtual bool DeleteDomainWithExpression(CustomMap& map, const std::string& text, const std::vector<uint16_t>& ids,
                                            bool local, std::string& error);
    static CUrlCatRules* GetRulesByCommandArg(CustomMap& map, char arg);
    // With the current effective-TLD service and no IDN conversion; lets the
    // parser's drx::CUrlException through.
    CRefCount<CRozIzuUrlParser> Parse(const std::string& text) const;

    std::string m_sDataFolder;
    std::atomic<uint32_t> m_nCacheSize{0};

private:
    // The ids a delete removes: those named, else those of the current ones
    // that the line's source may own.
    std::vector<uint16_t> IdsToRemove(const uint16_t* current, uint16_t count, const std::vector<uint16_t>& named,
                                      bool local);

    uint32_t m_nCapacity;
    TldSource m_tldSource;
    int32_t m_nMaxSubDomainSegments = 5;
    int32_t m_nMaxSubPathSegments = 5;
    int32_t m_nInheritanceMode = 1;
    std::string m_sDebugDumpFileName;
    CSafePtr<CustomMap> m_current;
    std::atomic<uint32_t> m_nExactHits{0};
    std::atomic<uint32_t> m_nInheritedHits{0};
};

} // namespace RAVOSDK
