/*
 * Checks how a CUrlCat result is filled from a single record or from custom entries and rules, and
 * how CUrlCatList finds its entries. Create takes a record and an optional map, translates the
 * ids, removes duplicates and can limit the list to five. Each test makes its objects anew, and
 * Categories copies the resulting ids out for comparison.
 */
#include "UrlCat.h"

#include <gtest/gtest.h>

namespace RAVOSDK {
namespace {

using Map = std::vector<std::vector<uint16_t>>;

Map MakeMap(std::initializer_list<std::pair<uint16_t, std::vector<uint16_t>>> entries)
{
    // The map is indexed by id, and a slot left empty means that the id is unmapped. Ids given
    // here must be below kCategoryMapSize, since the assignment isn't range-checked.
    Map map(CRozIzuExSettings::kCategoryMapSize);
    for (const auto& [id, values] : entries)
        map[id] = values;
    return map;
}

std::vector<uint16_t> Categories(const CUrlCat& result)
{
    const uint16_t* ids = nullptr;
    uint16_t count = 0;
    result.GetCategories(ids, count);
    return std::vector<uint16_t>(ids, ids + count);
}

struct CreateCase {
    const char* name;
    std::vector<uint16_t> ids;
    bool pending;
    bool limit;
    std::vector<uint16_t> expected;
    uint32_t flags;
};

// Ids 3 and 5 collect 10, 11, 11, 12 and keep 10, 11, 12. The first id decides for the list: {4,
// 3} stays as it is, while an unmapped 4 in the middle is dropped. 32767 is left out of the
// result; if nothing else remains, 99 is given without the 98 beside it in slot 0. With the limit,
// {20, 30} collects seven and stops after the fifth, 31.
TEST(UrlCat, CreateMapsAndLimits)
{
    const Map map = MakeMap({{3, {10, 11}}, {5, {11, 12}}, {0, {99, 98}}, {6, {32767}}, {7, {32767, 40}},
                             {20, {21, 22, 23, 24}}, {30, {31, 32, 33}}});
    const CreateCase cases[] = {
        {"mapped union", {3, 5, 3}, false, true, {10, 11, 12}, 0},
        {"unmapped first keeps own ids", {4, 3}, false, true, {4, 3}, 0},
        {"unmapped middle skipped", {3, 4, 5}, false, true, {10, 11, 12}, 0},
        {"zero not pending", {0}, false, true, {99, 98}, eUrlCatFlagUnknown},
        {"zero pending", {0}, true, true, {99, 98}, 0},
        {"only sentinel", {6}, false, true, {99}, 0},
        {"sentinel with values", {7}, false, true, {40}, 0},
        {"seven collected, limited", {20, 30}, false, true, {21, 22, 23, 24, 31}, 0},
        {"seven collected, unlimited", {20, 30}, false, false, {21, 22, 23, 24, 31, 32, 33}, 0},
        {"seven own ids, limited", {1, 2, 4, 8, 9, 12, 13}, false, true, {1, 2, 4, 8, 9}, 0},
        {"id beyond the map", {40000}, false, true, {40000}, 0},
        {"no ids", {}, false, true, {}, 0},
    };
    for (const auto& c : cases) {
        CRefCount<CUrlCatInternal> record =
            new CUrlCatParent("k", c.ids.data(), static_cast<uint16_t>(c.ids.size()), 60u, c.pending, false);
        CPtr<CUrlCat> resultHolder = MakeObject<CUrlCat>();
        CUrlCat& result = *resultHolder;
        result.Create(record, &map, false, c.limit, true);
        EXPECT_EQ(c.expected, Categories(result)) << c.name;
        EXPECT_EQ(c.flags, result.GetFlags()) << c.name;
        EXPECT_EQ("k", result.GetCacheKey());
    }
}

TEST(UrlCat, CreateCopiesTheRecordsFacts)
{
    const uint16_t id = 4;
    CRefCount<CUrlCatInternal> child = new CUrlCatChild("m.k", &id, 1);
    CPtr<CUrlCat> fromChildHolder = MakeObject<CUrlCat>();
    CUrlCat& fromChild = *fromChildHolder;
    fromChild.Create(child, nullptr, true, true, false);
    EXPECT_TRUE(fromChild.HaveChilds());
    EXPECT_FALSE(fromChild.IsParent());
    EXPECT_EQ(uint32_t{eUrlCatFlagEmbedded}, fromChild.GetFlags());

    // This parent gets no child and no rule, yet the result must report both, as its class has
    // room for them.
    CRefCount<CUrlCatInternal> parent = new CUrlCatParentWithChildsAndRules("k", &id, 1, 60u, false, false);
    CPtr<CUrlCat> fromParentHolder = MakeObject<CUrlCat>();
    CUrlCat& fromParent = *fromParentHolder;
    fromParent.Create(parent, nullptr, false, true, true);
    EXPECT_TRUE(fromParent.IsParent());
    EXPECT_TRUE(fromParent.IsParentWithChilds());
    EXPECT_TRUE(fromParent.HaveChilds());
    EXPECT_TRUE(fromParent.HaveRules());
    // Asked through the base class as well, where a method that merely hid the base's own could
    // give another answer.
    const CUrlCatBase& base = fromParent;
    EXPECT_TRUE(base.IsParentWithChilds());

    CPtr<CUrlCat> emptyHolder = MakeObject<CUrlCat>();
    CUrlCat& empty = *emptyHolder;
    // An empty record is accepted and gives an unknown result with an empty key.
    empty.Create({}, nullptr, false, true, true);
    EXPECT_TRUE(empty.IsUnknown());
    EXPECT_FALSE(empty.IsParent() || empty.HaveChilds() || empty.HaveRules() || empty.IsParentWithChilds());
    EXPECT_EQ("", empty.GetCacheKey());
}

TEST(UrlCat, CreateFromCustomIsSortedAndDistinct)
{
    const uint16_t seven = 7, two = 2, four = 4;
    std::deque<CRefCount<CUrlCatParent>> entries{new CUrlCatParent("a", &seven, 1, 60u, false, false),
                                                 new CUrlCatParent("b", &two, 1, 60u, false, false),
                                                 new CUrlCatParent("c", &seven, 1, 60u, false, false)};
    std::deque<CRefCount<CPCRERuleAct>> rules{new CPCRECatRuleAct(eCatRule, "x", 1, &four, nullptr)};
    CPtr<CUrlCat> resultHolder = MakeObject<CUrlCat>();
    CUrlCat& result = *resultHolder;
    // The entries bring 7, 2, 7 and the rule brings 4; the result is 2, 4, 7, without regard to
    // where an id came from.
    result.CreateFromCustom(entries, rules);
    EXPECT_EQ((std::vector<uint16_t>{2, 4, 7}), Categories(result));
    EXPECT_EQ(0u, result.GetFlags());
}

// Positions may have gaps: after 0 and 7 are filled the count is 2, and position 2 gives null.
// Replacing position 0 must also remove id 5 from the look-up by id.
TEST(UrlCatList, ByPositionAndById)
{
    CPtr<CUrlCatList> listHolder = MakeObject<CUrlCatList>();
    CUrlCatList& list = *listHolder;
    list.Add(0, {5, "five", "the fifth"});
    list.Add(7, {9, "nine", ""});
    EXPECT_EQ(2u, list.GetCount());
    ASSERT_NE(nullptr, list.GetAt(7));
    EXPECT_EQ(9, list.GetAt(7)->id);
    EXPECT_EQ(nullptr, list.GetAt(2));
    ASSERT_NE(nullptr, list.Get(5));
    EXPECT_EQ("five", list.Get(5)->name);
    EXPECT_EQ(nullptr, list.Get(6));
    list.Add(0, {6, "six", ""});   // a position given again replaces its entry
    EXPECT_EQ(nullptr, list.Get(5));
    EXPECT_EQ("six", list.Get(6)->name);
}

} // namespace
} // namespace RAVOSDK
