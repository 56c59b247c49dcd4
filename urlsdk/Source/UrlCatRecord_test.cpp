#include "UrlCatRecord.h"

#include "drx/DateTime.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace RAVOSDK {
namespace {

int64_t Now()
{
    return drx::CDateTime().GetCurrentGMTTime().GetTime();
}

// Builds the centre's answer bytes the way the centre sends them.
class AnswerBuilder {
public:
    AnswerBuilder& Header(bool full, int32_t childCount, int32_t ruleCount)
    {
        WriteUInt8(m_stream, full ? 1 : 0);
        WriteUInt16(m_stream, 0);
        WriteUInt32(m_stream, static_cast<uint32_t>(childCount));
        WriteUInt32(m_stream, static_cast<uint32_t>(ruleCount));
        return *this;
    }
    AnswerBuilder& Parent(std::vector<uint16_t> ids, const std::string& key, uint32_t ttl, uint32_t revision)
    {
        Ids(ids);
        Text(key);
        WriteUInt32(m_stream, ttl);
        WriteUInt32(m_stream, revision);
        return *this;
    }
    AnswerBuilder& Child(uint8_t op, std::vector<uint16_t> ids, const std::string& prefix, uint16_t port,
                         const std::string& path)
    {
        WriteUInt8(m_stream, op);
        Ids(ids);
        Text(prefix);
        WriteUInt16(m_stream, port);
        Text(path);
        WriteUInt32(m_stream, 0);
        return *this;
    }
    AnswerBuilder& Rule(uint8_t op, uint8_t type, std::vector<uint16_t> ids, const std::string& pattern,
                        const std::string& replacement)
    {
        WriteUInt8(m_stream, op);
        WriteUInt8(m_stream, type);
        Ids(ids);
        Text(pattern);
        Text(replacement);
        WriteUInt32(m_stream, 0);
        return *this;
    }
    CProtocolStream& Stream() { return m_stream; }

private:
    void Ids(const std::vector<uint16_t>& ids)
    {
        WriteUInt8(m_stream, static_cast<uint8_t>(ids.size()));
        for (uint16_t id : ids)
            WriteUInt16(m_stream, id);
    }
    void Text(const std::string& text) { CResolverString<unsigned short, char>(text).WriteToStream(m_stream); }

    CProtocolStream m_stream;
};

struct ClassCase {
    bool full;
    int32_t childs;
    int32_t rules;
    const std::type_info& type;
    bool withChilds;
    bool haveRules;
};

TEST(UrlCatRecord, AnswerHeaderSelectsTheRecordClass)
{
    const ClassCase cases[] = {
        {true, 0, 0, typeid(CUrlCatParent), false, false},
        {true, -1, 0, typeid(CUrlCatParent), false, false},
        {true, 1, 0, typeid(CUrlCatParentWithChilds), true, false},
        {true, 0, 1, typeid(CUrlCatParentWithRules), false, true},
        {true, 1, 1, typeid(CUrlCatParentWithChildsAndRules), true, true},
        {false, 1, 1, typeid(CUrlParentUpdates), true, true},
    };
    for (const auto& c : cases) {
        AnswerBuilder answer;
        answer.Header(c.full, c.childs, c.rules).Parent({3}, "example.com", 60, 1);
        for (int i = 0; i < c.childs; ++i)
            answer.Child(1, {4}, "m", 80, "/x");
        for (int i = 0; i < c.rules; ++i)
            answer.Rule(1, 1, {5}, "^a$", "");
        CRefCount<CUrlCatParent> record = ReadClassifyUrlRecord(answer.Stream());
        ASSERT_TRUE(record);
        EXPECT_EQ(c.type, typeid(*record)) << c.full << c.childs << c.rules;
        EXPECT_TRUE(record->IsParent());
        EXPECT_EQ(c.withChilds, record->IsParentWithChilds());
        EXPECT_EQ(c.withChilds, record->HaveChilds());
        EXPECT_EQ(c.haveRules, record->HaveRules());
        EXPECT_EQ(c.childs > 0 ? c.childs : 0, record->GetChildCount());
        EXPECT_EQ(c.rules > 0 ? c.rules : 0, record->GetRuleCount());
        EXPECT_EQ(0u, answer.Stream().GetLength()) << "the whole answer is consumed";
    }
}

TEST(UrlCatRecord, ParentCoreGivesLifetimesAndSignedRevision)
{
    struct {
        uint32_t ttl;
        uint32_t revision;
        int64_t expiryAdd;
        int64_t softAdd;
        int64_t expectedRevision;
    } cases[] = {{3600, 5, 3600, 4800, 5}, {7, 0xFFFFFFFF, 7, 9, -1}, {0, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        AnswerBuilder answer;
        answer.Header(true, 0, 0).Parent({3, 17}, "example.com", c.ttl, c.revision);
        int64_t before = Now();
        CRefCount<CUrlCatParent> record = ReadClassifyUrlRecord(answer.Stream());
        int64_t after = Now();
        EXPECT_GE(record->GetExpiry(), before + c.expiryAdd);
        EXPECT_LE(record->GetExpiry(), after + c.expiryAdd);
        EXPECT_EQ(c.softAdd - c.expiryAdd, record->GetSoftExpiry() - record->GetExpiry());
        EXPECT_EQ(c.expectedRevision, record->GetRevision());
        EXPECT_EQ("example.com", record->GetKey());
        EXPECT_TRUE(record->ContainsCategory(17));
        EXPECT_FALSE(record->ContainsCategory(4));
        EXPECT_FALSE(record->IsPending());
    }
}

TEST(UrlCatRecord, NoIdsIsUnknown)
{
    AnswerBuilder answer;
    answer.Header(true, 0, 0).Parent({}, "k", 1, 0);
    CRefCount<CUrlCatParent> record = ReadClassifyUrlRecord(answer.Stream());
    EXPECT_TRUE(record->IsUnknown());
    EXPECT_FALSE(record->ContainsCategory(0));
}

TEST(UrlCatRecord, TruncatedAnswerThrowsShortIo)
{
    AnswerBuilder full;
    full.Header(true, 1, 1).Parent({3}, "example.com", 60, 1).Child(1, {4}, "m", 80, "/x").Rule(1, 1, {5}, "^a$", "");
    uint32_t length = full.Stream().GetLength();
    std::string bytes(reinterpret_cast<const char*>(full.Stream().GetBuffer()), length);
    for (uint32_t cut : {1u, 5u, 12u, length / 2, length - 1}) {
        CProtocolStream stream;
        stream.Write(bytes.data(), cut);
        try {
            ReadClassifyUrlRecord(stream);
            FAIL() << "cut at " << cut;
        } catch (const reqio_exception& e) {
            EXPECT_EQ(kReqioShortIo, e.m_nCode) << "cut at " << cut;
        }
    }
}

TEST(UrlCatRecord, RuleEntriesStayInStep)
{
    AnswerBuilder answer;
    answer.Header(true, 0, 3)
        .Parent({3}, "k", 60, 1)
        .Rule(1, 1, {1, 2, 3, 4, 5, 6, 7}, "^a$", "")   // more ids than there is room for
        .Rule(2, 9, {8}, "^b$", "")                      // unknown type: consumed, dropped
        .Rule(4, 2, {9}, "^a(b)$", "$1");
    CRefCount<CUrlCatParent> record = ReadClassifyUrlRecord(answer.Stream());
    auto* rules = dynamic_cast<CUrlCatParentWithRules*>(record.get());
    ASSERT_NE(nullptr, rules);
    ASSERT_EQ(2, rules->GetRuleCount());
    const uint16_t* ids = nullptr;
    uint16_t count = 0;
    rules->GetRule(0)->GetCategories(ids, count);
    EXPECT_EQ(5, count);
    EXPECT_EQ(5, ids[4]);
    EXPECT_EQ(1, rules->GetRuleOpCode(0));
    EXPECT_EQ(4, rules->GetRuleOpCode(1));
    EXPECT_EQ("1 5 1,2,3,4,5, ^a$\n2 1 9, ^a(b)$ $1\n", rules->CUrlCatRules::ToString());
}

TEST(UrlCatRecord, TextForms)
{
    const uint16_t ids[] = {3, 17};
    CUrlCatChild child("K", ids, 2);
    EXPECT_EQ("K 2 3,17, 0 0", child.ToString());

    CUrlCatParent parent("K", ids, 2, int64_t{4102444800}, int64_t{4102444900}, int64_t{-1}, false, false);
    EXPECT_EQ("0 0 K 2 3,17, 0 0 4102444800 4102444900 -1\n", parent.ToStringExt(false, 0));
    EXPECT_EQ("0 0 K 2 3,17, 0 0 77\n", parent.ToStringExt(true, 77));

    CUrlCatParentWithChilds withChilds("p", ids, 1, int64_t{10}, int64_t{11}, int64_t{2}, false, false);
    withChilds.AddChild(new CUrlCatChild("m.p", ids, 2));
    EXPECT_EQ("0 1 p 1 3, 0 0 10 11 2\nm.p 2 3,17, 0 0\n", withChilds.ToStringExt(false, 0));

    CUrlCatParentWithRules withRules("r", nullptr, 0, int64_t{1}, int64_t{2}, int64_t{3}, true, true);
    withRules.LoadRule(eDBKeyRule, "^a(b)$", 1, ids + 1, "$1");
    EXPECT_EQ("1 0 r 0  1 1 1 2 3\n2 1 17, ^a(b)$ $1\n", withRules.ToStringExt(false, 0));
    EXPECT_EQ("> Type=2 NumCats=1 Cats=[17,] Pattern=[^a(b)$] $1\n", withRules.ToStringVerbose("> "));
}

struct KeyCase {
    const char* prefix;
    uint16_t port;
    const char* path;
    const char* parent;
    const char* expected;
};

TEST(UrlCatRecord, ChildKeyComposition)
{
    const KeyCase cases[] = {
        {"", 8080, "/c", "a/b", "a:8080/b/c"},
        {"m", 80, "/x", "example.com", "m.example.com/x"},
        {"m", 8080, "", "example.com", "m.example.com:8080"},
        {"", 8080, "/c", "a:81/b", "a:81/b/c"},
        {"", 80, "", "a/b", "a/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CUrlCatParentWithChilds::ComposeChildKey(c.prefix, c.port, c.path, c.parent));
}

// A URL whose cuts give host and path parts from a table.
class FakeUrl : public IUrlDisassembly {
public:
    FakeUrl(int hostTokens, int pathTokens, int port, std::map<std::pair<unsigned, unsigned>, std::string> parts)
        : m_hostTokens(hostTokens), m_pathTokens(pathTokens), m_port(port), m_parts(std::move(parts))
    {
    }
    int GetHostTokens() const override { return m_hostTokens; }
    int GetPathTokens() const override { return m_pathTokens; }
    int GetPort() const override { return m_port; }
    void CreateDisassembly(unsigned sub, unsigned path, std::string& host, std::string& pathOut) const override
    {
        const std::string& part = m_parts.at({sub, path});
        size_t slash = part.find('/');
        host = part.substr(0, slash);
        pathOut = slash == std::string::npos ? "" : part.substr(slash);
    }

private:
    int m_hostTokens;
    int m_pathTokens;
    int m_port;
    std::map<std::pair<unsigned, unsigned>, std::string> m_parts;
};

CRefCount<CUrlCatParentWithChilds> ParentWith(std::vector<std::string> childKeys)
{
    CRefCount<CUrlCatParentWithChilds> parent = new CUrlCatParentWithChilds("p", nullptr, 0, 60u, false, false);
    const uint16_t id = 9;
    for (const auto& key : childKeys)
        parent->AddChild(new CUrlCatChild(key, &id, 1));
    return parent;
}

TEST(UrlCatRecord, FindChildFromTheCentreAnswer)
{
    AnswerBuilder answer;
    answer.Header(true, 1, 0).Parent({3}, "example.com", 60, 1).Child(1, {9}, "m", 80, "/x");
    CRefCount<CUrlCatParent> record = ReadClassifyUrlRecord(answer.Stream());
    auto* parent = dynamic_cast<CUrlCatParentWithChilds*>(record.get());
    ASSERT_NE(nullptr, parent);
    FakeUrl url(3, 1, 80, {{{99, 99}, "m.example.com/x"}});
    bool isLeaf = false;
    CRefCount<CUrlCatChild> child = parent->FindChild(url, {{99, 99}}, isLeaf);
    ASSERT_TRUE(child);
    EXPECT_EQ("m.example.com/x", child->GetKey());
    EXPECT_TRUE(child->ContainsCategory(9));
    EXPECT_TRUE(isLeaf);
}

TEST(UrlCatRecord, FindChildLeafAndCarriedExtension)
{
    FakeUrl url(2, 2, 80, {{{1, 0}, "k"}, {{2, 0}, "j"}, {{5, 0}, "k"}});
    bool isLeaf = true;
    CRefCount<CUrlCatChild> found = ParentWith({"k", "k/x"})->FindChild(url, {{1, 0}}, isLeaf);
    ASSERT_TRUE(found);
    EXPECT_EQ("k", found->GetKey());
    EXPECT_FALSE(isLeaf);

    isLeaf = false;
    found = ParentWith({"k"})->FindChild(url, {{1, 0}}, isLeaf);
    ASSERT_TRUE(found);
    EXPECT_TRUE(isLeaf);

    isLeaf = true;
    found = ParentWith({"k/x", "j"})->FindChild(url, {{1, 0}, {2, 0}}, isLeaf);
    ASSERT_TRUE(found);
    EXPECT_EQ("j", found->GetKey());
    EXPECT_FALSE(isLeaf);

    isLeaf = true;   // a cut deeper than the URL is skipped
    EXPECT_FALSE(ParentWith({"k"})->FindChild(url, {{5, 0}}, isLeaf));
    EXPECT_TRUE(isLeaf);

    FakeUrl withPort(2, 0, 8080, {{{99, 99}, "h/p"}});
    found = ParentWith({"h/p", "h:8080/p"})->FindChild(withPort, {{99, 99}}, isLeaf);
    ASSERT_TRUE(found);
    EXPECT_EQ("h:8080/p", found->GetKey());
}

TEST(UrlCatRecord, ObjectSizesFollowTheAccounting)
{
    const uint16_t ids[] = {1, 2, 3};
    CUrlCatChild child("abcd", ids, 3);
    EXPECT_EQ(2 * 3 + 2 * 4 + 65, child.GetObjectSize());
    CUrlCatParent parent("abcd", ids, 3, 60u, false, false);
    EXPECT_EQ(2 * 3 + 2 * 4 + 121, parent.GetObjectSize());
    EXPECT_EQ(parent.GetObjectSize(), parent.Clone()->GetObjectSize());

    CRefCount<CUrlCatParentWithChilds> withChilds = ParentWith({"k", "k"});
    int64_t childSize = withChilds->GetChild(0)->GetObjectSize();
    int64_t expected = 2 * 0 + 2 * 1 + 121 + 48 + 0;   // built empty, children added afterwards
    EXPECT_EQ(expected, withChilds->GetObjectSize());
    EXPECT_EQ(expected + 2 * childSize, withChilds->Clone()->GetObjectSize());
    int64_t before = withChilds->GetObjectSize();
    withChilds->DeleteChild(withChilds->GetChild(0));
    EXPECT_EQ(1, withChilds->GetChildCount());
    EXPECT_GE(withChilds->GetObjectSize(), before) << "deleting a child never lowers the estimate";
}

TEST(UrlCatRecord, CloneSharesTheRuleSetAndChildren)
{
    CUrlCatParentWithChildsAndRules record("p", nullptr, 0, 60u, false, false);
    record.LoadRule(eCatRule, "^a$", 0, nullptr, nullptr);
    record.AddRuleOpCode(2);
    record.AddChild(new CUrlCatChild("m.p", nullptr, 0));
    CRefCount<CUrlCatParent> clone = record.Clone();
    auto* copy = dynamic_cast<CUrlCatParentWithChildsAndRules*>(clone.get());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(record.GetRuleInstance().get(), copy->GetRuleInstance().get());
    EXPECT_EQ(record.GetChild(0).get(), copy->GetChild(0).get());
    EXPECT_EQ(2, copy->GetRuleOpCode(0));
}

} // namespace
} // namespace RAVOSDK
