#pragma once

// The category records the engine keeps for what the resolver centre said
// about a web address: a parent per domain key with its ids and lifetime, and
// optionally more specific children and regular-expression rules. The
// constructors taking a stream read the centre's ClassifyUrl answer.
//
// objectSize estimates the bytes a record occupies; the category cache adds
// it to its memory total. Each class adds its share through calcObjectSize,
// so SetCategories and DeleteChild (which call it again) grow the estimate:
// the cache therefore never changes a stored record and remembers what it
// added.

#include "PCRERuleInstance.h"
#include "ResolverString.h"
#include "RozIzuExSettings.h"
#include "UrlDisassembly.h"
#include "drx/LinkedList.h"
#include "drx/RefCount.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace RAVOSDK {

class CUrlCatBase {
public:
    CUrlCatBase(const uint16_t* ids, uint16_t count);
    CUrlCatBase(const CUrlCatBase& other) : CUrlCatBase(other.m_pIds.get(), other.m_nCount) {}
    CUrlCatBase& operator=(const CUrlCatBase&) = delete;
    virtual ~CUrlCatBase() = default;

    virtual bool ContainsCategory(uint16_t id) const;
    virtual int64_t GetObjectSize() const { return m_nObjectSize; }
    virtual bool IsParent() const { return false; }
    virtual bool IsParentWithChilds() const { return false; }
    virtual void calcObjectSize(size_t extra);

    void GetCategories(const uint16_t*& ids, uint16_t& count) const
    {
        ids = m_pIds.get();
        count = m_nCount;
    }
    uint16_t GetCount() const { return m_nCount; }
    void SetCategories(const uint16_t* ids, uint16_t count);
    bool IsUnknown() const { return m_nCount == 0 || !m_pIds || m_pIds[0] == 0; }

protected:
    void ReplaceIds(const uint16_t* ids, uint16_t count);

    std::unique_ptr<uint16_t[]> m_pIds;
    uint16_t m_nCount = 0;
    int64_t m_nObjectSize = 0;
};

class CUrlCatInternal : public CRefCountNumber, public CUrlCatBase {
public:
    CUrlCatInternal(std::string key, const uint16_t* ids, uint16_t count, bool pending, bool deleted);
    CUrlCatInternal(const CUrlCatInternal& other);

    virtual bool IsPending() const { return m_bPending; }
    virtual void SetPending() { m_bPending = true; }
    virtual void SetDeleted() { m_bDeleted = true; }
    virtual bool IsDeleted() const { return m_bDeleted; }
    virtual bool HaveRules() const { return false; }
    virtual bool HaveChilds() const { return false; }
    void calcObjectSize(size_t extra) override;

    const std::string& GetKey() const { return m_sKey; }
    // "key count id,id, pending deleted"
    std::string ToString() const;

protected:
    std::string m_sKey;
    bool m_bPending = false;
    bool m_bDeleted = false;
};

class CUrlCatChild : public CUrlCatInternal {
public:
    CUrlCatChild(std::string key, const uint16_t* ids, uint16_t count)
        : CUrlCatInternal(std::move(key), ids, count, false, false)
    {
    }
    CUrlCatChild(const CUrlCatChild&) = default;
};

class CRozIzuCache;
class CRozIzuCustomCache;
class RozIzuCachePeer;

class CUrlCatParent : public CUrlCatInternal {
public:
    // The cache file reader's form: the three values as they come.
    CUrlCatParent(std::string key, const uint16_t* ids, uint16_t count, int64_t expiry, int64_t softExpiry,
                  int64_t revision, bool pending, bool deleted);
    // A lifetime from now; revision 0.
    CUrlCatParent(std::string key, const uint16_t* ids, uint16_t count, uint32_t ttl, bool pending, bool deleted);
    CUrlCatParent(const CUrlCatParent& other);
    // The parent core of the centre's answer; throws reqio_exception 1026 when short.
    explicit CUrlCatParent(VXStream& stream);

    bool IsParent() const override { return true; }
    void calcObjectSize(size_t extra) override;
    virtual int GetChildCount() const { return 0; }
    virtual int GetRuleCount() const { return 0; }
    // The record's lines of the cache file: the lifetime values, or the given
    // ttl in place of them.
    virtual std::string ToStringExt(bool ttlForm, uint32_t ttl) const;
    virtual void Update(int64_t expiry, int64_t softExpiry, int64_t revision, const uint16_t* ids, uint16_t count);
    using CUrlCatInternal::SetPending;
    virtual void SetPending(uint32_t ttl);
    virtual CRefCount<CUrlCatParent> Clone() const { return new CUrlCatParent(*this); }

    int64_t GetExpiry() const { return m_nExpiry; }
    int64_t GetSoftExpiry() const { return m_nSoftExpiry; }
    int64_t GetRevision() const { return m_nRevision; }

protected:
    std::string ParentLine(bool ttlForm, uint32_t ttl) const;

private:
    struct Core;
    explicit CUrlCatParent(Core&& core);
    static Core ReadCore(VXStream& stream);

    friend class CRozIzuCache;
    friend class CRozIzuCustomCache;
    friend class RozIzuCachePeer;
    // The cache's links: its bucket chain and its recency list. A copy
    // starts unlinked.
    drx::DRXListLink m_hashLink;
    drx::DRXListLink m_lruLink;
    // What the cache added to its memory total when it stored the record.
    int64_t m_nStoredSize = 0;
    int64_t m_nExpiry = 0;
    int64_t m_nSoftExpiry = 0;
    int64_t m_nRevision = 0;
};

class CUrlCatParentWithChilds : public CUrlCatParent {
public:
    CUrlCatParentWithChilds(std::string key, const uint16_t* ids, uint16_t count, int64_t expiry,
                            int64_t softExpiry, int64_t revision, bool pending, bool deleted);
    CUrlCatParentWithChilds(std::string key, const uint16_t* ids, uint16_t count, uint32_t ttl, bool pending,
                            bool deleted);
    CUrlCatParentWithChilds(const CUrlCatParentWithChilds& other);
    CUrlCatParentWithChilds(int childCount, int unused, VXStream& stream);

    bool IsParentWithChilds() const override { return true; }
    bool HaveChilds() const override { return true; }
    void calcObjectSize(size_t extra) override;
    int GetChildCount() const override { return static_cast<int>(m_childs.size()); }
    std::string ToStringExt(bool ttlForm, uint32_t ttl) const override;
    CRefCount<CUrlCatParent> Clone() const override { return new CUrlCatParentWithChilds(*this); }
    virtual CRefCount<CUrlCatChild> GetChild(int index) const { return m_childs[static_cast<size_t>(index)]; }
    virtual void AddChildOpCode(int code) { m_childOpCodes.push_back(code); }
    virtual int GetChildOpCode(int index) const { return m_childOpCodes[static_cast<size_t>(index)]; }

    // The child for the first cut that yields one; isLeaf tells whether no
    // more specific child extends its key (left alone when none is found).
    CRefCount<CUrlCatChild> FindChild(const IUrlDisassembly& url, const std::vector<dissasembly>& cuts,
                                      bool& isLeaf) const;
    void DeleteChild(const CRefCount<CUrlCatChild>& child);
    void AddChild(const CRefCount<CUrlCatChild>& child) { m_childs.push_back(child); }

    // The key of a child entry under the parent key: prefix and dot before,
    // port (unless 80 or the parent names one) after the host, path last.
    static std::string ComposeChildKey(const std::string& prefix, uint16_t port, const std::string& path,
                                       const std::string& parentKey);

protected:
    std::string ChildLines() const;

private:
    void ReadChilds(int childCount, VXStream& stream);

    std::vector<CRefCount<CUrlCatChild>> m_childs;
    std::vector<int32_t> m_childOpCodes;
};

// A rule set and its operation codes, mixed into the parents that carry
// rules. Its lifetime is the record's, so it carries no count of its own.
class CUrlCatRules {
public:
    CUrlCatRules() : m_ruleInstance(new CPCRERuleInstance()) {}
    CUrlCatRules(const CUrlCatRules& other) = default;
    CUrlCatRules& operator=(const CUrlCatRules&) = delete;
    // Reads ruleCount rule entries; a rule the set drops consumes its entry
    // and leaves no operation code, so codes stay paired with rules by index.
    CUrlCatRules(int ruleCount, VXStream& stream);
    virtual ~CUrlCatRules() = default;

    std::string ToString() const;
    virtual std::string ToStringVerbose(const std::string& prefix) const;
    virtual int Execute(RuleType type, const char* text, int length, std::string& output) const
    {
        return m_ruleInstance->Execute(type, text, length, output);
    }
    virtual int Execute(RuleType type, const char* text, int length, std::vector<int>& matches) const
    {
        return m_ruleInstance->Execute(type, text, length, matches);
    }
    virtual CRefCount<CPCRERuleAct> GetRule(int index) const { return m_ruleInstance->GetRule(index); }
    virtual bool LoadRule(RuleType type, const char* pattern, int count, const uint16_t* ids, const char* replacement)
    {
        return m_ruleInstance->LoadRule(type, pattern, count, ids, replacement);
    }
    virtual void AddRuleOpCode(int code) { m_ruleOpCodes.push_back(code); }
    virtual int GetRuleOpCode(int index) const { return m_ruleOpCodes[static_cast<size_t>(index)]; }

    const CRefCount<CPCRERuleInstance>& GetRuleInstance() const { return m_ruleInstance; }
    // A copied record shares its rule set with the original; before the copy
    // is changed it takes a set of its own, with copies of the rules, so that
    // readers of the original never see the change.
    void DetachRuleInstance();

    // Rule entries carry room for this many ids; more are read and dropped.
    static constexpr int kMaxRuleCategories = 5;

protected:
    CRefCount<CPCRERuleInstance> m_ruleInstance;
    std::vector<int32_t> m_ruleOpCodes;
};

class CUrlCatParentWithRules : public CUrlCatParent, public CUrlCatRules {
public:
    CUrlCatParentWithRules(std::string key, const uint16_t* ids, uint16_t count, int64_t expiry,
                           int64_t softExpiry, int64_t revision, bool pending, bool deleted);
    CUrlCatParentWithRules(std::string key, const uint16_t* ids, uint16_t count, uint32_t ttl, bool pending,
                           bool deleted);
    CUrlCatParentWithRules(const CUrlCatParentWithRules& other);
    CUrlCatParentWithRules(int ruleCount, VXStream& stream);
    // A copy of the parent part with a rule set holding that one rule.
    CUrlCatParentWithRules(const CUrlCatParent& parent, const CRefCount<CPCRERuleAct>& rule);

    bool HaveRules() const override { return true; }
    void calcObjectSize(size_t extra) override;
    int GetRuleCount() const override { return m_ruleInstance->GetRuleCount(); }
    std::string ToStringExt(bool ttlForm, uint32_t ttl) const override;
    CRefCount<CUrlCatParent> Clone() const override { return new CUrlCatParentWithRules(*this); }
    using CUrlCatParent::ToString;
};

class CUrlCatParentWithChildsAndRules : public CUrlCatParentWithChilds, public CUrlCatRules {
public:
    CUrlCatParentWithChildsAndRules(std::string key, const uint16_t* ids, uint16_t count, int64_t expiry,
                                    int64_t softExpiry, int64_t revision, bool pending, bool deleted);
    CUrlCatParentWithChildsAndRules(std::string key, const uint16_t* ids, uint16_t count, uint32_t ttl,
                                    bool pending, bool deleted);
    CUrlCatParentWithChildsAndRules(const CUrlCatParentWithChildsAndRules& other);
    CUrlCatParentWithChildsAndRules(int ruleCount, int childCount, int unused, VXStream& stream);

    bool HaveRules() const override { return true; }
    void calcObjectSize(size_t extra) override;
    int GetRuleCount() const override { return m_ruleInstance->GetRuleCount(); }
    std::string ToStringExt(bool ttlForm, uint32_t ttl) const override;
    CRefCount<CUrlCatParent> Clone() const override { return new CUrlCatParentWithChildsAndRules(*this); }
    using CUrlCatParentWithChilds::ToString;
};

// An answer that lists children and rules to add, replace or delete in a
// parent the cache already holds.
class CUrlParentUpdates : public CUrlCatParentWithChildsAndRules {
public:
    CUrlParentUpdates(int ruleCount, int childCount, int unused, VXStream& stream)
        : CUrlCatParentWithChildsAndRules(ruleCount, childCount, unused, stream)
    {
    }
    CUrlParentUpdates(const CUrlParentUpdates&) = default;
    CRefCount<CUrlCatParent> Clone() const override { return new CUrlParentUpdates(*this); }
};

// The centre's ClassifyUrl answer: header (full flag, an unused 16-bit value,
// child count, rule count), then the one record it announces. Throws
// reqio_exception 1026 on a short read; nothing is returned then.
CRefCount<CUrlCatParent> ReadClassifyUrlRecord(VXStream& stream);

} // namespace RAVOSDK
