/*
 * Checks that the bytes of a category answer become the right record, and that records keep their
 * lifetimes, rules, children, text forms and size accounting. The wire tests fill a
 * CClassifyUrlAnswer, write it to a CProtocolStream and pass the bytes to ReadClassifyUrlRecord,
 * so writer and reader are held to one layout. The other tests build records directly, adding
 * children and rules by hand. Child look-ups take their URL parts from a FakeUrlDisassembly table.
 */
#include "UrlCatRecord.h"

#include "ClassifyUrlAnswer.h"
#include "testing/FakeUrlDisassembly.h"

#include "drx/DateTime.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace RAVOSDK {
namespace {

int64_t Now()
{
    return drx::CDateTime().GetCurrentGMTTime().GetTime();
}

// The answer's bytes as the centre sends them.
std::string Bytes(const CClassifyUrlAnswer& answer)
{
    CProtocolStream stream;
    answer.WriteToStream(stream);
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetLength());
}

// Reads bytes as the engine does; the whole answer must be consumed.
CRefCount<CUrlCatParent> Read(const std::string& bytes)
{
    CProtocolStream stream;
    stream.Write(bytes.data(), static_cast<unsigned long>(bytes.size()));
    CRefCount<CUrlCatParent> record = ReadClassifyUrlRecord(stream);
    // GetLength counts the bytes still unread. EXPECT is needed here: the ASSERT macros can't be
    // used in a function that returns a value.
    EXPECT_EQ(0u, stream.GetLength()) << "the whole answer is consumed";
    return record;
}

CRefCount<CUrlCatParent> Read(const CClassifyUrlAnswer& answer)
{
    return Read(Bytes(answer));
}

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
        CClassifyUrlAnswer answer{.full = c.full, .ids = {3}, .key = "example.com", .ttl = 60, .revision = 1};
        for (int i = 0; i < c.childs; ++i)
            answer.childs.push_back({.opCode = 1, .ids = {4}, .prefix = "m", .port = 80, .path = "/x"});
        for (int i = 0; i < c.rules; ++i)
            answer.rules.push_back({.opCode = 1, .type = 1, .ids = {5}, .pattern = "^a$"});
        std::string bytes = Bytes(answer);
        // The child count is the four bytes from offset 3. The replacement has the same length, so
        // the rest of the answer stays in place.
        if (c.childs < 0)
            bytes.replace(3, 4, "\xFF\xFF\xFF\xFF"); // a negative count means none
        CRefCount<CUrlCatParent> record = Read(bytes);
        ASSERT_TRUE(record);
        // Compares the record's dynamic class exactly; a class derived from the expected one fails
        // here, where a dynamic_cast would accept it.
        EXPECT_EQ(c.type, typeid(*record)) << c.full << c.childs << c.rules;
        EXPECT_TRUE(record->IsParent());
        EXPECT_EQ(c.withChilds, record->IsParentWithChilds());
        EXPECT_EQ(c.withChilds, record->HaveChilds());
        EXPECT_EQ(c.haveRules, record->HaveRules());
        EXPECT_EQ(c.childs > 0 ? c.childs : 0, record->GetChildCount());
        EXPECT_EQ(c.rules > 0 ? c.rules : 0, record->GetRuleCount());
    }
}

// The soft expiry lies a third of the ttl after the expiry, rounded down: 3600 gives 3600 + 1200 =
// 4800, and 7 gives 7 + 2 = 9. Revision 0xFFFFFFFF must be widened with its sign, to -1 and not to
// 4294967295.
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
        CClassifyUrlAnswer answer{.ids = {3, 17}, .key = "example.com", .ttl = c.ttl,
                                  .revision = static_cast<int32_t>(c.revision)};
        // Reading stamps the expiry from the running clock, so two readings bracket it. The gap
        // between the two expiries doesn't depend on the clock and is checked exactly.
        int64_t before = Now();
        CRefCount<CUrlCatParent> record = Read(answer);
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
    CRefCount<CUrlCatParent> record = Read(CClassifyUrlAnswer{.key = "k", .ttl = 1});
    EXPECT_TRUE(record->IsUnknown());
    EXPECT_FALSE(record->ContainsCategory(0));
}

// Cuts the answer at every length from 0 to one byte short of whole. It holds a child and a rule,
// so cuts fall inside entries too, and each must end in the short-read error.
TEST(UrlCatRecord, TruncatedAnswerThrowsShortIo)
{
    std::string bytes =
        Bytes({.ids = {3}, .key = "example.com", .ttl = 60, .revision = 1,
               .childs = {{.opCode = 1, .ids = {4}, .prefix = "m", .port = 80, .path = "/x"}},
               .rules = {{.opCode = 1, .type = 1, .ids = {5}, .pattern = "^a$"}}});
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        CProtocolStream stream;
        stream.Write(bytes.data(), static_cast<unsigned long>(cut));
        try {
            ReadClassifyUrlRecord(stream);
            FAIL() << "cut at " << cut;
        } catch (const reqio_exception& e) {
            EXPECT_EQ(kReqioShortIo, e.m_nCode) << "cut at " << cut;
        }
    }
}

// An entry must be read to its end even when part of it is not kept, or the next would start in
// the wrong place. The first rule has seven ids and keeps five; the second is dropped, so rule 1
// is the third entry.
TEST(UrlCatRecord, RuleEntriesStayInStep)
{
    CRefCount<CUrlCatParent> record = Read(CClassifyUrlAnswer{
        .ids = {3},
        .key = "k",
        .ttl = 60,
        .revision = 1,
        .rules = {
            {.opCode = 1, .type = 1, .ids = {1, 2, 3, 4, 5, 6, 7}, .pattern = "^a$"}, // more ids than there is room for
            {.opCode = 2, .type = 9, .ids = {8}, .pattern = "^b$"},                   // unknown type: consumed, dropped
            {.opCode = 4, .type = 2, .ids = {9}, .pattern = "^a(b)$", .replacement = "$1"},
        }});
    auto* rules = dynamic_cast<CUrlCatParentWithRules*>(record.get());
    ASSERT_NE(nullptr, rules);
    ASSERT_EQ(2, rules->GetRuleCount());
    const uint16_t* ids = nullptr;
    uint16_t count = 0;
    rules->GetRule(0)->GetCategories(ids, count);
    EXPECT_EQ(5, count);
    EXPECT_EQ(5, ids[4]);
    EXPECT_EQ(1, rules->GetRuleOpCode(0));
    // The dropped rule's op code 2 has to go with it; were it kept, index 1 would give 2 instead
    // of 4.
    EXPECT_EQ(4, rules->GetRuleOpCode(1));
    // Each line has the type, the id count, the ids with a comma after each, the pattern and,
    // where given, the replacement.
    EXPECT_EQ("1 5 1,2,3,4,5, ^a$\n2 1 9, ^a(b)$ $1\n", rules->CUrlCatRules::ToString());
}

// Each answer is one over a limit: 256 ids against 255, and 65536 characters against 65535. The
// excess sits in a child or a rule, so an empty stream shows that entries too are checked before
// the first byte is written.
TEST(UrlCatRecord, WriterRefusesWhatItsFieldsCannotHoldBeforeWriting)
{
    CClassifyUrlAnswer tooManyIds{.key = "k"};
    tooManyIds.childs.push_back({.ids = std::vector<uint16_t>(256, 1)});
    CClassifyUrlAnswer tooLongText{.key = "k"};
    tooLongText.rules.push_back({.pattern = std::string(65536, 'a')});
    for (const auto* answer : {&tooManyIds, &tooLongText}) {
        CProtocolStream stream;
        try {
            answer->WriteToStream(stream);
            FAIL() << "written";
        } catch (const reqio_exception& e) {
            EXPECT_EQ(kReqioShortIo, e.m_nCode);
        }
        EXPECT_EQ(0u, stream.GetLength()) << "nothing half-written";
    }
    CClassifyUrlAnswer atTheLimit{.ids = std::vector<uint16_t>(255, 2), .key = std::string(65535, 'k')};
    CRefCount<CUrlCatParent> record = Read(atTheLimit);
    EXPECT_EQ(255, record->GetCount());
    EXPECT_EQ(65535u, record->GetKey().size());
}

// A record's line begins with its rule count and child count, then key, id count and ids. The two
// flags after them are the constructor's last two arguments, and no ids leave an empty field, seen
// as two spaces.
TEST(UrlCatRecord, TextForms)
{
    const uint16_t ids[] = {3, 17};
    CUrlCatChild child("K", ids, 2);
    EXPECT_EQ("K 2 3,17, 0 0", child.ToString());

    CUrlCatParent parent("K", ids, 2, int64_t{4102444800}, int64_t{4102444900}, int64_t{-1}, false, false);
    EXPECT_EQ("0 0 K 2 3,17, 0 0 4102444800 4102444900 -1\n", parent.ToStringExt(false, 0));
    // With true, the three 64-bit numbers at the end give way to the single number passed in.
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

// The prefix goes before the parent's key with a dot, and the path after it. A port goes behind
// the host, before the parent's first slash: 8080 and /c under a/b give a:8080/b/c. Port 80 is
// left out, and a port the parent already has stays.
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

using FakeUrl = testing::FakeUrlDisassembly;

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
    CRefCount<CUrlCatParent> record =
        Read(CClassifyUrlAnswer{.ids = {3}, .key = "example.com", .ttl = 60, .revision = 1,
                                .childs = {{.opCode = 1, .ids = {9}, .prefix = "m", .port = 80, .path = "/x"}}});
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

// A child is a leaf when no other child's key extends it. In the first three cases isLeaf starts
// at the opposite of the expected value, so they pass only if FindChild writes it.
TEST(UrlCatRecord, FindChildLeafAndCarriedExtension)
{
    FakeUrl url(2, 2, 80, {{{1, 0}, "k"}, {{2, 0}, "j"}, {{5, 0}, "k"}});
    bool isLeaf = true;
    // The parent is a temporary that ends with this statement; the child lives on through the
    // reference that found holds.
    CRefCount<CUrlCatChild> found = ParentWith({"k", "k/x"})->FindChild(url, {{1, 0}}, isLeaf);
    ASSERT_TRUE(found);
    EXPECT_EQ("k", found->GetKey());
    EXPECT_FALSE(isLeaf);

    isLeaf = false;
    found = ParentWith({"k"})->FindChild(url, {{1, 0}}, isLeaf);
    ASSERT_TRUE(found);
    EXPECT_TRUE(isLeaf);

    isLeaf = true;
    // No child is named k, yet k/x extends it. That carries over to the next cut: nothing extends
    // j, but it is still not a leaf.
    found = ParentWith({"k/x", "j"})->FindChild(url, {{1, 0}, {2, 0}}, isLeaf);
    ASSERT_TRUE(found);
    EXPECT_EQ("j", found->GetKey());
    EXPECT_FALSE(isLeaf);

    isLeaf = true;   // a cut deeper than the URL is skipped
    // The table does give k for (5, 0), so only the check against the URL's two host levels keeps
    // the child from being found.
    EXPECT_FALSE(ParentWith({"k"})->FindChild(url, {{5, 0}}, isLeaf));
    EXPECT_TRUE(isLeaf);

    FakeUrl withPort(2, 0, 8080, {{{99, 99}, "h/p"}});
    // The URL's port is put behind the host before comparing, so part h/p finds h:8080/p and not
    // the child without a port.
    found = ParentWith({"h/p", "h:8080/p"})->FindChild(withPort, {{99, 99}}, isLeaf);
    ASSERT_TRUE(found);
    EXPECT_EQ("h:8080/p", found->GetKey());
}

// A size is 2 bytes per id, twice the key length and a fixed amount per class: the child has 6 + 8
// + 65 = 79, the parent 6 + 8 + 121 = 135.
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
    // A clone counts the children present when it is made: each is 2 + 2 + 65 = 69, so 171 becomes
    // 171 + 138 = 309.
    EXPECT_EQ(expected + 2 * childSize, withChilds->Clone()->GetObjectSize());
    int64_t before = withChilds->GetObjectSize();
    withChilds->DeleteChild(withChilds->GetChild(0));
    EXPECT_EQ(1, withChilds->GetChildCount());
    EXPECT_GE(withChilds->GetObjectSize(), before) << "deleting a child never lowers the estimate";
}

// Compares addresses, not contents: the clone points at the same rule set and the same child, so a
// change made in place to either would show in both records.
TEST(UrlCatRecord, CloneSharesTheRuleSetAndChildren)
{
    CUrlCatParentWithChildsAndRules record("p", nullptr, 0, 60u, false, false);
    record.LoadRule(eCatRule, "^a$", 0, nullptr, nullptr);
    // LoadRule takes no op code, so one is added separately; index 0 then means the same rule in
    // both.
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
