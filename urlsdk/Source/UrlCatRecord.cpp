/*
 * Decodes the centre's binary answer into category records, and sizes, copies, searches and prints
 * them. ReadClassifyUrlRecord picks the class from the header; that class's constructor then
 * consumes the stream in wire order: parent core, children, rules. Every constructor in the chain
 * adds its own class's share to the size estimate, so a finished object holds the sum of its
 * levels. The text forms are layered the same way: a parent line that starts with the rule and
 * child counts, then one line per child, then one per rule. Copies share child objects and the
 * rule set with their source.
 */
#include "UrlCatRecord.h"

#include "drx/DateTime.h"

#include <algorithm>

namespace RAVOSDK {

namespace {

int64_t Now()
{
    return drx::CDateTime().GetCurrentGMTTime().GetTime();
}

// The stream must already stand on the first id. The ids have no terminator, so the count read
// before them is what keeps the next field aligned.
std::vector<uint16_t> ReadIds(VXStream& stream, unsigned count)
{
    std::vector<uint16_t> ids(count);
    for (auto& id : ids)
        id = ReadUInt16(stream);
    return ids;
}

// Ids 5 and 9 give "2 5,9," with the comma kept after the last id. With a count of 0 the text is
// "0 " and ids is not touched, so it may be null then.
void AppendIdList(std::string& text, const uint16_t* ids, uint16_t count)
{
    text += std::to_string(count);
    text += ' ';
    for (uint16_t i = 0; i < count; ++i) {
        text += std::to_string(ids[i]);
        text += ',';
    }
}

} // namespace

// ---- CUrlCatBase

CUrlCatBase::CUrlCatBase(const uint16_t* ids, uint16_t count)
{
    ReplaceIds(ids, count);
    m_nObjectSize = 2 * static_cast<int64_t>(m_nCount) + 32;
}

// The old array is released before the new ids are copied, so ids must not point into this
// record's own array, such as the pointer GetCategories hands out. Null ids or a count of 0 leave
// the record empty. The count is set last, so it stays 0 if the allocation throws.
void CUrlCatBase::ReplaceIds(const uint16_t* ids, uint16_t count)
{
    m_pIds.reset();
    m_nCount = 0;
    if (ids && count > 0) {
        m_pIds.reset(new uint16_t[count]);
        std::copy(ids, ids + count, m_pIds.get());
        m_nCount = count;
    }
}

// The null test comes first, so an empty record answers false for every id, 0 included.
bool CUrlCatBase::ContainsCategory(uint16_t id) const
{
    return m_pIds && std::find(m_pIds.get(), m_pIds.get() + m_nCount, id) != m_pIds.get() + m_nCount;
}

// This level assigns the estimate while the overrides for keyed records add to it. With 2 ids and
// no extra the result is 0 + 4 + 32 = 36.
void CUrlCatBase::calcObjectSize(size_t extra)
{
    m_nObjectSize = static_cast<int64_t>(extra) + 2 * static_cast<int64_t>(m_nCount) + 32;
}

// The call is virtual and reaches only the most derived override: a plain parent gains another 56
// here, while an object without an override has its estimate computed afresh.
void CUrlCatBase::SetCategories(const uint16_t* ids, uint16_t count)
{
    ReplaceIds(ids, count);
    calcObjectSize(0);
}

// ---- CUrlCatInternal

CUrlCatInternal::CUrlCatInternal(std::string key, const uint16_t* ids, uint16_t count, bool pending, bool deleted)
    : CUrlCatBase(ids, count), m_sKey(std::move(key)), m_bPending(pending), m_bDeleted(deleted)
{
    // The class is named because only this level's share is wanted here; the base constructor has
    // already set its own, and derived constructors add theirs later.
    CUrlCatInternal::calcObjectSize(m_sKey.size() + 1);
}

// The copy starts with a reference count of its own. Its size is built up again from the ids and
// key, so any growth the source's estimate went through is not carried over.
CUrlCatInternal::CUrlCatInternal(const CUrlCatInternal& other)
    : CRefCountNumber(), CUrlCatBase(other), m_sKey(other.m_sKey), m_bPending(other.m_bPending),
      m_bDeleted(other.m_bDeleted)
{
    CUrlCatInternal::calcObjectSize(m_sKey.size() + 1);
}

void CUrlCatInternal::calcObjectSize(size_t extra)
{
    // The constructors pass the key length plus one as extra and the key length is added again
    // here, so an 11-character key contributes 12 + 11 + 32 = 55.
    m_nObjectSize += static_cast<int64_t>(extra + m_sKey.size() + 32);
}

// Key "example.com" with ids 5 and 9 and neither flag set gives "example.com 2 5,9, 0 0". There is
// no line end; callers add what follows.
std::string CUrlCatInternal::ToString() const
{
    std::string text = m_sKey;
    text += ' ';
    AppendIdList(text, m_pIds.get(), m_nCount);
    text += m_bPending ? " 1" : " 0";
    text += m_bDeleted ? " 1" : " 0";
    return text;
}

// ---- CUrlCatParent

struct CUrlCatParent::Core {
    // Holds the decoded fields between reading and construction, since the key must be handed to
    // the base class although it follows the ids in the stream.
    std::string key;
    std::vector<uint16_t> ids;
    uint32_t ttl = 0;
    int32_t revision = 0;
};

// The reads are separate statements because their order is the wire order; placed together in one
// argument list they could be evaluated in any order. The revision is taken as signed, so
// 0xFFFFFFFF becomes -1.
CUrlCatParent::Core CUrlCatParent::ReadCore(VXStream& stream)
{
    Core core;
    uint8_t count = ReadUInt8(stream);
    core.ids = ReadIds(stream, count);
    core.key = ReadText16(stream);
    core.ttl = ReadUInt32(stream);
    core.revision = static_cast<int32_t>(ReadUInt32(stream));
    return core;
}

CUrlCatParent::CUrlCatParent(VXStream& stream) : CUrlCatParent(ReadCore(stream)) {}

// Delegates to the ttl form, which starts the lifetime at the current time and leaves the revision
// 0; the centre's revision is therefore set afterwards. The id count came from one byte, so
// narrowing it to 16 bits loses nothing.
CUrlCatParent::CUrlCatParent(Core&& core)
    : CUrlCatParent(std::move(core.key), core.ids.data(), static_cast<uint16_t>(core.ids.size()), core.ttl, false,
                    false)
{
    m_nRevision = core.revision;
}

CUrlCatParent::CUrlCatParent(std::string key, const uint16_t* ids, uint16_t count, int64_t expiry,
                             int64_t softExpiry, int64_t revision, bool pending, bool deleted)
    : CUrlCatInternal(std::move(key), ids, count, pending, deleted), m_nExpiry(expiry), m_nSoftExpiry(softExpiry),
      m_nRevision(revision)
{
    CUrlCatParent::calcObjectSize(0);
}

CUrlCatParent::CUrlCatParent(std::string key, const uint16_t* ids, uint16_t count, uint32_t ttl, bool pending,
                             bool deleted)
    : CUrlCatInternal(std::move(key), ids, count, pending, deleted)
{
    int64_t now = Now();
    m_nExpiry = now + ttl;
    // The soft expiry lies a third of the ttl after the expiry: a ttl of 3600 gives now + 3600 and
    // now + 4800. The sum starts with the 64-bit now, so even the largest ttl does not wrap.
    m_nSoftExpiry = now + ttl + ttl / 3;
    CUrlCatParent::calcObjectSize(0);
}

// The stored size is left out along with the cache links, so it starts at 0 in the copy.
CUrlCatParent::CUrlCatParent(const CUrlCatParent& other)
    : CUrlCatInternal(other), m_nExpiry(other.m_nExpiry), m_nSoftExpiry(other.m_nSoftExpiry),
      m_nRevision(other.m_nRevision)
{
    CUrlCatParent::calcObjectSize(0);
}

void CUrlCatParent::calcObjectSize(size_t)
{
    m_nObjectSize += 56;
}

// Lifetimes are printed in full 64 bits so they survive 2038; the revision
// is the centre's 32-bit value.
std::string CUrlCatParent::ParentLine(bool ttlForm, uint32_t ttl) const
{
    // The counts are virtual calls: a plain parent prints "0 0", and the other classes print how
    // many rule and child lines follow. The rule count stands first although child lines are
    // written before rule lines.
    std::string line = std::to_string(GetRuleCount());
    line += ' ';
    line += std::to_string(GetChildCount());
    line += ' ';
    line += ToString();
    if (ttlForm) {
        line += ' ';
        // Printed as a signed 32-bit number, so a ttl of 4294967295 appears as -1.
        line += std::to_string(static_cast<int32_t>(ttl));
    } else {
        line += ' ' + std::to_string(m_nExpiry) + ' ' + std::to_string(m_nSoftExpiry) + ' ' +
                std::to_string(static_cast<int32_t>(m_nRevision));
    }
    line += '\n';
    return line;
}

std::string CUrlCatParent::ToStringExt(bool ttlForm, uint32_t ttl) const
{
    return ParentLine(ttlForm, ttl);
}

// Replaces the ids without going through SetCategories, so the size estimate stays as it was. The
// key and the pending and deleted flags are kept too.
void CUrlCatParent::Update(int64_t expiry, int64_t softExpiry, int64_t revision, const uint16_t* ids,
                           uint16_t count)
{
    m_nExpiry = expiry;
    m_nSoftExpiry = softExpiry;
    m_nRevision = revision;
    ReplaceIds(ids, count);
}

// Restarts both lifetimes from now with the same third of extra time as the ttl constructor. The
// ids and the revision stay, so the record still carries its former categories while pending.
void CUrlCatParent::SetPending(uint32_t ttl)
{
    int64_t now = Now();
    m_nExpiry = now + ttl;
    m_nSoftExpiry = now + ttl + ttl / 3;
    m_bPending = true;
}

// ---- CUrlCatParentWithChilds

CUrlCatParentWithChilds::CUrlCatParentWithChilds(std::string key, const uint16_t* ids, uint16_t count,
                                                 int64_t expiry, int64_t softExpiry, int64_t revision, bool pending,
                                                 bool deleted)
    : CUrlCatParent(std::move(key), ids, count, expiry, softExpiry, revision, pending, deleted)
{
    CUrlCatParentWithChilds::calcObjectSize(0);
}

CUrlCatParentWithChilds::CUrlCatParentWithChilds(std::string key, const uint16_t* ids, uint16_t count,
                                                 uint32_t ttl, bool pending, bool deleted)
    : CUrlCatParent(std::move(key), ids, count, ttl, pending, deleted)
{
    CUrlCatParentWithChilds::calcObjectSize(0);
}

// Only the list of references is copied. Adding or removing a child in the copy leaves the
// source's list alone, but a change made to a child object itself shows in both records.
CUrlCatParentWithChilds::CUrlCatParentWithChilds(const CUrlCatParentWithChilds& other)
    : CUrlCatParent(other), m_childs(other.m_childs), m_childOpCodes(other.m_childOpCodes)
{
    CUrlCatParentWithChilds::calcObjectSize(0);
}

CUrlCatParentWithChilds::CUrlCatParentWithChilds(int childCount, int, VXStream& stream) : CUrlCatParent(stream)
{
    // The parent core has been read by the base constructor, which both positions the stream on
    // the first child and provides the key that the child keys are composed from. Sizing comes
    // after, so that the children are counted.
    ReadChilds(childCount, stream);
    CUrlCatParentWithChilds::calcObjectSize(0);
}

void CUrlCatParentWithChilds::ReadChilds(int childCount, VXStream& stream)
{
    for (int i = 0; i < childCount; ++i) {
        uint8_t opCode = ReadUInt8(stream);
        uint8_t count = ReadUInt8(stream);
        std::vector<uint16_t> ids = ReadIds(stream, count);
        std::string prefix = ReadText16(stream);
        uint16_t port = ReadUInt16(stream);
        std::string path = ReadText16(stream);
        // The value is dropped but has to be consumed, or the next entry would start four bytes
        // early.
        ReadUInt32(stream); // reserved
        m_childOpCodes.push_back(opCode);
        m_childs.push_back(new CUrlCatChild(ComposeChildKey(prefix, port, path, m_sKey), ids.data(), count));
    }
}

// Adds 48, 4 per operation code and the children's own estimates. Two children with one id and a
// 10-character key each, 87 apiece, give 48 + 8 + 174 = 230. Children added after construction are
// not part of the sum made there.
void CUrlCatParentWithChilds::calcObjectSize(size_t)
{
    int64_t share = 48 + 4 * static_cast<int64_t>(m_childOpCodes.size());
    for (const auto& child : m_childs)
        share += child->GetObjectSize();
    m_nObjectSize += share;
}

std::string CUrlCatParentWithChilds::ComposeChildKey(const std::string& prefix, uint16_t port,
                                                     const std::string& path, const std::string& parentKey)
{
    std::string key = prefix;
    if (!prefix.empty())
        key += '.';
    // A port already named in the parent key wins, and the child's port is ignored then.
    if (parentKey.find(':') != std::string::npos || port == 80) {
        key += parentKey;
    } else {
        size_t slash = parentKey.find('/');
        key += parentKey.substr(0, slash);
        key += ':';
        key += std::to_string(port);
        if (slash != std::string::npos)
            key += parentKey.substr(slash);
    }
    key += path;
    return key;
}

CRefCount<CUrlCatChild> CUrlCatParentWithChilds::FindChild(const IUrlDisassembly& url,
                                                            const std::vector<dissasembly>& cuts,
                                                            bool& isLeaf) const
{
    // Kept across all cuts, not reset per cut: a longer key noticed while an earlier cut found no
    // exact match still makes a later match a non-leaf.
    bool extensionSeen = false;
    for (const dissasembly& cut : cuts) {
        // A level of 99 passes without being compared; other levels must not exceed the tokens the
        // address has. Negative token counts would turn into huge numbers in the cast, so the next
        // test rejects them separately.
        bool hostFits = cut.subDomainLevels == 99 || cut.subDomainLevels <= static_cast<unsigned>(url.GetHostTokens());
        bool pathFits = cut.pathLevels == 99 || cut.pathLevels <= static_cast<unsigned>(url.GetPathTokens());
        if (url.GetHostTokens() < 0 || url.GetPathTokens() < 0 || !hostFits || !pathFits)
            continue;
        std::string host;
        std::string path;
        url.CreateDisassembly(cut.subDomainLevels, cut.pathLevels, host, path);
        // Has to build the same form as ComposeChildKey, with port 80 left out and other ports
        // between host and path, because keys are compared as plain text.
        std::string lookup = url.GetPort() == 80 ? host + path : host + ':' + std::to_string(url.GetPort()) + path;

        CRefCount<CUrlCatChild> candidate;
        for (const auto& child : m_childs) {
            const std::string& key = child->GetKey();
            if (key == lookup)
                candidate = child;
            else if (key.compare(0, lookup.size(), lookup) == 0)
                extensionSeen = true;
            // Nothing further in the list can change the answer once both are known, whichever
            // came first, so the search stops early.
            if (candidate && extensionSeen) {
                isLeaf = false;
                return candidate;
            }
        }
        if (candidate) {
            isLeaf = true;
            return candidate;
        }
    }
    return {};
}

// Matches by key text, not by object, and removes the first match only, so an equal child from
// another record can be passed. Without a match the list is unchanged.
void CUrlCatParentWithChilds::DeleteChild(const CRefCount<CUrlCatChild>& child)
{
    for (auto it = m_childs.begin(); it != m_childs.end(); ++it) {
        if ((*it)->GetKey() == child->GetKey()) {
            m_childs.erase(it);
            break;
        }
    }
    calcObjectSize(0);
}

std::string CUrlCatParentWithChilds::ChildLines() const
{
    std::string text;
    for (const auto& child : m_childs) {
        text += child->ToString();
        text += '\n';
    }
    return text;
}

std::string CUrlCatParentWithChilds::ToStringExt(bool ttlForm, uint32_t ttl) const
{
    return ParentLine(ttlForm, ttl) + ChildLines();
}

// ---- CUrlCatRules

void CUrlCatRules::DetachRuleInstance()
{
    // The new set is filled completely before it replaces the shared one at the end. Other records
    // go on holding the old set, and the operation codes are not touched.
    CRefCount<CPCRERuleInstance> own(new CPCRERuleInstance());
    for (int i = 0; i < m_ruleInstance->GetRuleCount(); ++i) {
        CRefCount<CPCRERuleAct> rule = m_ruleInstance->GetRule(i);
        const uint16_t* ids = nullptr;
        uint16_t count = 0;
        rule->GetCategories(ids, count);
        const std::string& replacement = rule->GetReplacement();
        own->LoadRule(rule->GetType(), rule->GetPattern().c_str(), count, ids,
                      replacement.empty() ? nullptr : replacement.c_str());
    }
    m_ruleInstance = own;
}

CUrlCatRules::CUrlCatRules(int ruleCount, VXStream& stream) : CUrlCatRules()
{
    for (int i = 0; i < ruleCount; ++i) {
        uint8_t opCode = ReadUInt8(stream);
        uint8_t type = ReadUInt8(stream);
        uint8_t count = ReadUInt8(stream);
        std::vector<uint16_t> ids = ReadIds(stream, count);
        std::string pattern = ReadText16(stream);
        std::string replacement = ReadText16(stream);
        ReadUInt32(stream); // reserved
        // All ids were read above to keep the stream aligned, but at most 5 reach the rule: of 7
        // ids the first 5 are used.
        int kept = std::min<int>(count, kMaxRuleCategories);
        const char* replacementArg = type == eCatRule ? nullptr : replacement.c_str();
        if (m_ruleInstance->LoadRule(static_cast<RuleType>(type), pattern.c_str(), kept, ids.data(), replacementArg))
            m_ruleOpCodes.push_back(opCode);
    }
}

// A line holds the type, the id list, the pattern and, only if it is not empty, the replacement.
// Ids 5 and 9 with pattern "ab+" give "2 5,9, ab+" after the type.
std::string CUrlCatRules::ToString() const
{
    std::string text;
    for (int i = 0; i < m_ruleInstance->GetRuleCount(); ++i) {
        CRefCount<CPCRERuleAct> rule = m_ruleInstance->GetRule(i);
        const uint16_t* ids = nullptr;
        uint16_t count = 0;
        rule->GetCategories(ids, count);
        text += std::to_string(rule->GetType());
        text += ' ';
        AppendIdList(text, ids, count);
        text += ' ';
        text += rule->GetPattern();
        if (!rule->GetReplacement().empty()) {
            text += ' ';
            text += rule->GetReplacement();
        }
        text += '\n';
    }
    return text;
}

std::string CUrlCatRules::ToStringVerbose(const std::string& prefix) const
{
    std::string text;
    for (int i = 0; i < m_ruleInstance->GetRuleCount(); ++i) {
        CRefCount<CPCRERuleAct> rule = m_ruleInstance->GetRule(i);
        const uint16_t* ids = nullptr;
        uint16_t count = 0;
        rule->GetCategories(ids, count);
        text += prefix + "Type=" + std::to_string(rule->GetType()) + " NumCats=" + std::to_string(count) + " Cats=[";
        for (uint16_t c = 0; c < count; ++c)
            text += std::to_string(ids[c]) + ',';
        text += "] Pattern=[" + rule->GetPattern() + "]";
        if (!rule->GetReplacement().empty())
            text += ' ' + rule->GetReplacement();
        text += '\n';
    }
    return text;
}

// ---- CUrlCatParentWithRules

CUrlCatParentWithRules::CUrlCatParentWithRules(std::string key, const uint16_t* ids, uint16_t count,
                                               int64_t expiry, int64_t softExpiry, int64_t revision, bool pending,
                                               bool deleted)
    : CUrlCatParent(std::move(key), ids, count, expiry, softExpiry, revision, pending, deleted)
{
    CUrlCatParentWithRules::calcObjectSize(0);
}

CUrlCatParentWithRules::CUrlCatParentWithRules(std::string key, const uint16_t* ids, uint16_t count, uint32_t ttl,
                                               bool pending, bool deleted)
    : CUrlCatParent(std::move(key), ids, count, ttl, pending, deleted)
{
    CUrlCatParentWithRules::calcObjectSize(0);
}

// The copy refers to the same rule set as the source, so DetachRuleInstance must be called before
// a rule is loaded into or added to it.
CUrlCatParentWithRules::CUrlCatParentWithRules(const CUrlCatParentWithRules& other)
    : CUrlCatParent(other), CUrlCatRules(other)
{
    CUrlCatParentWithRules::calcObjectSize(0);
}

// The bases are constructed in the order the class declares them, and that matches the wire:
// parent core first, then rules. Reordering the declaration would make the rules read the parent's
// bytes.
CUrlCatParentWithRules::CUrlCatParentWithRules(int ruleCount, VXStream& stream)
    : CUrlCatParent(stream), CUrlCatRules(ruleCount, stream)
{
    CUrlCatParentWithRules::calcObjectSize(0);
}

CUrlCatParentWithRules::CUrlCatParentWithRules(const CUrlCatParent& parent, const CRefCount<CPCRERuleAct>& rule)
    : CUrlCatParent(parent)
{
    m_ruleInstance->AddRule(rule);
    CUrlCatParentWithRules::calcObjectSize(0);
}

// Adds a flat 56 however many rules the set holds.
void CUrlCatParentWithRules::calcObjectSize(size_t extra)
{
    m_nObjectSize += static_cast<int64_t>(extra) + 56;
}

std::string CUrlCatParentWithRules::ToStringExt(bool ttlForm, uint32_t ttl) const
{
    return ParentLine(ttlForm, ttl) + CUrlCatRules::ToString();
}

// ---- CUrlCatParentWithChildsAndRules

CUrlCatParentWithChildsAndRules::CUrlCatParentWithChildsAndRules(std::string key, const uint16_t* ids,
                                                                 uint16_t count, int64_t expiry, int64_t softExpiry,
                                                                 int64_t revision, bool pending, bool deleted)
    : CUrlCatParentWithChilds(std::move(key), ids, count, expiry, softExpiry, revision, pending, deleted)
{
    CUrlCatParentWithChildsAndRules::calcObjectSize(0);
}

CUrlCatParentWithChildsAndRules::CUrlCatParentWithChildsAndRules(std::string key, const uint16_t* ids,
                                                                 uint16_t count, uint32_t ttl, bool pending,
                                                                 bool deleted)
    : CUrlCatParentWithChilds(std::move(key), ids, count, ttl, pending, deleted)
{
    CUrlCatParentWithChildsAndRules::calcObjectSize(0);
}

CUrlCatParentWithChildsAndRules::CUrlCatParentWithChildsAndRules(const CUrlCatParentWithChildsAndRules& other)
    : CUrlCatParentWithChilds(other), CUrlCatRules(other)
{
    CUrlCatParentWithChildsAndRules::calcObjectSize(0);
}

// The children are read by the first base and the rules by the second, so rule entries must follow
// the last child in the stream.
CUrlCatParentWithChildsAndRules::CUrlCatParentWithChildsAndRules(int ruleCount, int childCount, int unused,
                                                                 VXStream& stream)
    : CUrlCatParentWithChilds(childCount, unused, stream), CUrlCatRules(ruleCount, stream)
{
    CUrlCatParentWithChildsAndRules::calcObjectSize(0);
}

void CUrlCatParentWithChildsAndRules::calcObjectSize(size_t)
{
    m_nObjectSize += 56;
}

std::string CUrlCatParentWithChildsAndRules::ToStringExt(bool ttlForm, uint32_t ttl) const
{
    // The rule text needs its class name, because plain ToString in this class means the one that
    // prints key and ids.
    return ParentLine(ttlForm, ttl) + ChildLines() + CUrlCatRules::ToString();
}

// ---- the answer's header

CRefCount<CUrlCatParent> ReadClassifyUrlRecord(VXStream& stream)
{
    // A zero here selects the update record whatever the counts are, even when both are 0.
    // Otherwise the counts choose the smallest class that fits: 3 children and 0 rules give a
    // parent with children only.
    uint8_t full = ReadUInt8(stream);
    ReadUInt16(stream); // not used by the records
    // Taken as signed, so a value above 2147483647 turns negative; it then counts as none in the
    // tests below, and the reading loops do not run.
    int32_t childCount = static_cast<int32_t>(ReadUInt32(stream));
    int32_t ruleCount = static_cast<int32_t>(ReadUInt32(stream));
    if (!full)
        return new CUrlParentUpdates(ruleCount, childCount, 0, stream);
    if (childCount > 0 && ruleCount > 0)
        return new CUrlCatParentWithChildsAndRules(ruleCount, childCount, 0, stream);
    if (childCount > 0)
        return new CUrlCatParentWithChilds(childCount, 0, stream);
    if (ruleCount > 0)
        return new CUrlCatParentWithRules(ruleCount, stream);
    return new CUrlCatParent(stream);
}

} // namespace RAVOSDK
