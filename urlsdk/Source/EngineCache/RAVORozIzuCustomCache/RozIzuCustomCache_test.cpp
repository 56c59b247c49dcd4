// The list-line grammar, the edits it makes and the lookup order of the
// custom category cache, on maps built in process with a fixed validator.

#include "RozIzuCustomCache.h"
#include "testing/CustomCacheTesting.h"

#include "EffectiveTldService.h"
#include "Settings.h"
#include "UrlCat.h"
#include "ProbeSupport.h"
#include "drx/UrlParser.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace RAVOSDK {
namespace {

// Local range 1..1000; local ids 7, 12, 20 and system-wide 2000 are defined.
class TestCache : public CRozIzuCustomCache {
public:
    // The capacity includes the five reserved entries, so the default of 100 leaves room for 95
    // URLs. List lines are parsed with the same effective-TLD source that FoundKeys hands to Find,
    // so stored keys and looked-up keys split host names alike.
    explicit TestCache(uint32_t capacity = 100) : CRozIzuCustomCache(capacity, [] { return Tld(); }) {}
    // The two kinds of source own disjoint ids: a local line needs a defined id within 1 to 1000,
    // a system line a defined id outside it. So 500 fails for being undefined, 2000 fails on a
    // local line and 7 fails on a system line. Deletes without ids depend on this split too.
    bool ValidateCategory(uint16_t id, bool local) override
    {
        static const std::set<uint16_t> localIds{3, 7, 12, 20};
        static const std::set<uint16_t> systemIds{2000, 2001};
        bool inRange = id >= 1 && id <= 1000;
        return local ? inRange && localIds.count(id) : !inRange && systemIds.count(id);
    }
    static CRefCount<CEffectiveTldService> Tld() { return customtest::BuiltinTld(); }
    // Goes through Init, so the modes and limits reach the cache by way of the settings object.
    // Tests call this before Apply, which dereferences the map in service without a null check.
    void Configure(int32_t inheritance, int32_t subDomains = 5, int32_t subPaths = 5)
    {
        CPtr<CSettings> settings = MakeObject<CSettings>();
        settings->m_rozIzu.m_nCustomCategoriesInheritanceMode = static_cast<uint32_t>(inheritance);
        settings->m_rozIzu.m_nCustomCategoriesMaxSubDomainSegments = static_cast<uint32_t>(subDomains);
        settings->m_rozIzu.m_nCustomCategoriesMaxSubPathSegments = static_cast<uint32_t>(subPaths);
        Init(*settings);
    }
    // Applies the lines to the map in service; the first failure's text.
    std::string Apply(const std::vector<std::string>& lines, bool local = true)
    {
        // Edits go straight into the map in service, which is acceptable here because one thread
        // does both the edits and the lookups. When a line fails, the edits of the lines before it
        // stay in the map.
        CRefCount<CustomMap> map;
        GetCurrent(map);
        for (const auto& line : lines) {
            std::string error;
            if (!ProcessUrlLine(*map, line, local, error))
                return error;
        }
        return {};
    }
    // Gives the ids as ascending, comma-separated text, empty when nothing matches. It performs a
    // real lookup, so it also moves the hit counters.
    std::string Categories(const std::string& url) { return customtest::CustomCategoriesOf(*this, url); }
    // The entry names a lookup appends, in order.
    std::vector<std::string> FoundKeys(const std::string& url)
    {
        Entries entries;
        Rules rules;
        // The temporary returned by Tld() lives until the end of this full expression, so the raw
        // pointer stays valid for the whole call. Matched rules are collected but left out of the
        // result: a URL matched by a rule alone gives no keys.
        Find(url.c_str(), Tld().get(), entries, rules);
        std::vector<std::string> keys;
        for (const auto& e : entries)
            keys.push_back(e->GetKey());
        return keys;
    }
    // The reserved entries are counted too, so a map without any list lines reports 5.
    uint32_t Count()
    {
        CRefCount<CustomMap> map;
        GetCurrent(map);
        if (!map) {
            // ASSERT macros need a function returning void; here the failure is recorded and 0
            // returned, so a missing map is not dereferenced below.
            ADD_FAILURE() << "the cache holds no current map";
            return 0;
        }
        return map->GetCount();
    }
};

struct CommandRow {
    const char* field;
    const char* error; // empty: accepted
    char command, type, arg;
};

TEST(RozIzuCustomCache, CommandFieldTable)
{
    // Accepted fields come out normalised: "a" becomes 'i', "r" becomes 'd', and a missing type
    // becomes 'u' with argument 0. Letters are case-sensitive. Messages are compared whole,
    // including the tab that ends the last one.
    const CommandRow rows[] = {
        {"i", "", 'i', 'u', 0},
        {"a", "", 'i', 'u', 0},
        {"r", "", 'd', 'u', 0},
        {"deq", "", 'd', 'e', 'q'},
        {"ies", "", 'i', 'e', 's'},
        {"", "Command string must be 1,2 or 3 character length", 0, 0, 0},
        {"iuxx", "Command string must be 1,2 or 3 character length", 0, 0, 0},
        {"xu", "Illegal command character [x]", 0, 0, 0},
        {"I", "Illegal command character [I]", 0, 0, 0},
        {"ix", "Illegal type character [x]", 0, 0, 0},
        {"iud", "No argument character allowed when working with URLs (type = u)", 0, 0, 0},
        {"ie", "Argument character must be provided when working with expression (type = e)", 0, 0, 0},
        {"iex", "Illegal argument character [x]\t", 0, 0, 0},
    };
    TestCache cache;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        // Seeding with 1 proves that the parser writes each output: for "i" the argument must come
        // back as 0, which a zero seed would hide.
        char c = 1, t = 1, a = 1;
        std::string error;
        bool ok = cache.ParseCmdToken(row.field, c, t, a, error);
        EXPECT_EQ(ok, *row.error == 0);
        if (ok) {
            EXPECT_EQ(c, row.command);
            EXPECT_EQ(t, row.type);
            EXPECT_EQ(a, row.arg);
        } else {
            EXPECT_EQ(error, row.error);
        }
    }
}

TEST(RozIzuCustomCache, CategoriesFieldTable)
{
    struct Row {
        const char* field;
        bool local;
        const char* error;
        std::vector<uint16_t> ids;
    };
    // Accepted ids keep the order of the field, as "12,7" shows; sorting happens only when they
    // are merged into an entry. Digits are read up to the first other character, so "12abc" gives
    // 12. A 0 or an empty item fails before validation, hence the shorter message. For 67543 the
    // id checked is 67543 - 65536 = 2007, which is not defined.
    const Row rows[] = {
        {"", true, "", {}},
        {"12,7", true, "", {12, 7}},
        {" 12 ,\t7 ", true, "", {12, 7}},
        {"12abc", true, "", {12}},
        {"7,,12", true, "Failed to parse categories [7,,12]", {}},
        {"0", true, "Failed to parse categories [0]", {}},
        {"500", true, "Failed to parse categories [500], illegal category ID [500]", {}},
        {"2000", true, "Failed to parse categories [2000], illegal category ID [2000]", {}},
        {"7", false, "Failed to parse categories [7], illegal category ID [7]", {}},
        {"2000", false, "", {2000}},
        // The low 16 bits of the accumulated value name the id; the text shows the value.
        {"67543", true, "Failed to parse categories [67543], illegal category ID [67543]", {}},
    };
    TestCache cache;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        std::vector<uint16_t> ids;
        std::string error;
        bool ok = cache.ParseCatToken(row.field, ids, row.local, error);
        EXPECT_EQ(ok, *row.error == 0);
        if (ok)
            EXPECT_EQ(ids, row.ids);
        else
            EXPECT_EQ(error, row.error);
    }
}

TEST(RozIzuCustomCache, LineErrorsTable)
{
    struct Row {
        const char* line;
        const char* error;
    };
    // The prefix tells the stage that failed: "Failed to process line" for a line without usable
    // fields, "Failed to parse line" for a bad command or category field, "Cannot process line"
    // for an edit that was refused. A '#' marks a comment only in the first column. A domain
    // without a slash is refused on insert but accepted on delete, even when nothing is stored for
    // it.
    const Row rows[] = {
        {"# anything", ""},
        {"\n", ""},
        {"", "Failed to process line []. Illegal format."},
        {" # not a comment", "Failed to process line [ # not a comment]. Illegal format."},
        {"iu", "Failed to process line [iu]. Illegal format."},
        {"ie\tfoo",
         "Failed to parse line [ie\tfoo]. Argument character must be provided when working with expression (type = "
         "e)"},
        {"iu\texample.com/a\t7,,12",
         "Failed to parse line [iu\texample.com/a\t7,,12]. Failed to parse categories [7,,12]"},
        {"iep\t(unclosed\t7",
         "Cannot process line: [iep\t(unclosed\t7]. Regular expression does not comply with PCRE [(unclosed]."},
        {"ies\texample.com\t7", "Cannot process line: [ies\texample.com\t7]. Illegal format for domain/regex "
                                "[example.com]."},
        {"ies\texample.com:8080/x\t7",
         "Cannot process line: [ies\texample.com:8080/x\t7]. Illegal domain name [example.com:8080]."},
        {"ies\texample.com/\t7", "Cannot process line: [ies\texample.com/\t7]. Empty regular expression for domain "
                                 "[example.com]."},
        {"ies\texample.com/private\t7", ""},
        {"des\texample.com", ""},
        {"iu\thttp://", "Cannot process line: [iu\thttp://]. Illegal URL [http://]."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        // A fresh cache for each row keeps an entry made by an accepted line from affecting the
        // rows after it.
        TestCache cache;
        cache.Configure(1);
        EXPECT_EQ(cache.Apply({row.line}), row.error);
    }
}

// A downloaded list names what the trace shows: a line must not start a trace line of its own
// or carry a terminal control into whoever reads the trace.
TEST(RozIzuCustomCache, ListLinesAreTracedEscaped)
{
    TestCache cache;
    cache.Configure(1);
    // The line holds both a backslash followed by 'n' and a real newline. Doubling the backslash
    // keeps them apart in the trace, as \\n and \n. Whether the line is accepted does not matter
    // here, so the result is ignored.
    cache.Apply({"iu\tforged.example/\x1b[2J\\n\nDRX forged"});
    EXPECT_TRUE(drx::test::traced("Processing line: [iu\\tforged.example/\\x1b[2J\\\\n\\nDRX forged]"));
}

TEST(RozIzuCustomCache, InsertsMergeAndDefaultCategory)
{
    TestCache cache;
    // Mode 2 limits lookups to the exact URL, so the categories below come from the one entry
    // asked for.
    cache.Configure(2);
    EXPECT_EQ(cache.Count(), 5u);
    ASSERT_EQ(cache.Apply({"iu\texample.com/x"}), "");
    EXPECT_EQ(cache.Categories("http://example.com/x"), "65535");
    // The second line merges into the entry of the first: {12,7} and {7,3} become 3,7,12, sorted
    // and without the duplicate. The final count is therefore 5 reserved entries plus 2 URLs.
    ASSERT_EQ(cache.Apply({"iu\texample.com/a\t12,7", "iu\texample.com/a\t7,3"}), "");
    EXPECT_EQ(cache.Categories("http://example.com/a"), "3,7,12");
    EXPECT_EQ(cache.Count(), 7u);
}

TEST(RozIzuCustomCache, FindOrderTable)
{
    // Entries: full path, parent path, host, parent domain, registered
    // domain, a port of its own, and a path rule.
    const std::vector<std::string> lines = {
        "iu\ta.b.example.com/x/y\t3", "iu\ta.b.example.com/x\t7",  "iu\ta.b.example.com\t12",
        "iu\tb.example.com\t20",      "iu\texample.com\t3",        "iu\texample.com:8080/p\t7",
        "iep\t^/rule\t20",            "ies\texample.com/private\t12",
    };
    struct Row {
        int32_t mode, subDomains, subPaths;
        const char* url;
        std::vector<std::string> keys;
        const char* categories;
    };
    // Keys run from the longest path prefix down to the host, then from the nearest parent domain
    // to the registered one. In the first row their ids 3, 7, 12, 20 and 3 merge to "3,7,12,20". A
    // sub-domain limit of 0 drops b.example.com yet still reaches example.com. A URL with port
    // 8080 does not pick up the entry of the plain host, nor the reverse.
    const Row rows[] = {
        {1, 5, 5, "http://a.b.example.com/x/y", {"a.b.example.com/x/y", "a.b.example.com/x", "a.b.example.com",
                                                 "b.example.com", "example.com"}, "3,7,12,20"},
        // A limit below the path's segments skips the longest prefixes.
        {1, 5, 1, "http://a.b.example.com/x/y", {"a.b.example.com/x", "a.b.example.com", "b.example.com",
                                                 "example.com"}, "3,7,12,20"},
        {1, 5, 99, "http://a.b.example.com/x/y", {"a.b.example.com/x/y", "a.b.example.com/x", "a.b.example.com",
                                                  "b.example.com", "example.com"}, "3,7,12,20"},
        // A limit below the sub-domain labels skips the nearest parents.
        {1, 0, 5, "http://a.b.example.com/q", {"a.b.example.com", "example.com"}, "3,12"},
        {1, 5, 5, "http://example.com:8080/p", {"example.com:8080/p"}, "7"},
        {1, 5, 5, "http://example.com/p", {"example.com"}, "3"},
        {1, 5, 5, "http://other.org/rule/1", {}, "20"},
        {1, 5, 5, "http://z.example.com/private/1", {"example.com"}, "3,12"},
        // Mode 2: the exact URL only, no parents and no rules.
        {2, 5, 5, "http://a.b.example.com/x/y", {"a.b.example.com/x/y"}, "3"},
        {2, 5, 5, "http://a.b.example.com/x/z", {}, ""},
        {2, 5, 5, "http://other.org/rule/1", {}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.url) + " mode " + std::to_string(row.mode));
        TestCache cache;
        cache.Configure(row.mode, row.subDomains, row.subPaths);
        ASSERT_EQ(cache.Apply(lines), "");
        // Only entries show up in the keys; ids contributed by rules are visible in the categories
        // alone, as with 20 for other.org.
        EXPECT_EQ(cache.FoundKeys(row.url), row.keys);
        EXPECT_EQ(cache.Categories(row.url), row.categories);
    }
}

TEST(RozIzuCustomCache, FirstFoundIsExactLaterInherited)
{
    TestCache cache;
    cache.Configure(1);
    ASSERT_EQ(cache.Apply({"iu\tb.example.com\t3", "iu\texample.com\t7"}), "");
    cache.Categories("http://a.b.example.com/x");
    // The host a.b.example.com has no entry of its own, so both matches are parents and count as
    // inherited.
    EXPECT_EQ(cache.GetExactHits(), 0u);
    EXPECT_EQ(cache.GetInheritedHits(), 2u);
    cache.Categories("http://b.example.com/x");
    // The host's own entry counts as exact although the URL asked for has the path /x. The
    // counters add up across lookups: example.com raises the inherited hits from 2 to 3.
    EXPECT_EQ(cache.GetExactHits(), 1u);
    EXPECT_EQ(cache.GetInheritedHits(), 3u);
}

TEST(RozIzuCustomCache, CapacityBoundsUrlsNotMergesOrDomains)
{
    // Five reserved entries plus two URLs: a.com and b.com fill the cache.
    TestCache cache(5 + 2);
    cache.Configure(1);
    ASSERT_EQ(cache.Apply({"iu\ta.com\t7", "iu\tb.com\t7"}), "");
    EXPECT_EQ(cache.Apply({"iu\tc.com\t7"}), "Cannot process line: [iu\tc.com\t7]. Cache reached its maximum size.");
    EXPECT_EQ(cache.Apply({"iu\ta.com\t12"}), "");
    EXPECT_EQ(cache.Apply({"ies\tc.com/x\t12"}), "");
    // Merging into a.com adds no entry, while the domain rule adds one for c.com beyond the
    // capacity: 5 + 2 + 1 = 8.
    EXPECT_EQ(cache.Count(), 8u);
    EXPECT_EQ(cache.Categories("http://a.com/"), "7,12");
}

TEST(RozIzuCustomCache, DeleteSemanticsTable)
{
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        bool local;
        std::vector<std::string> deletes;
        const char* url;
        const char* categories;
        uint32_t count;
    };
    // The count shows whether an entry went away: 6 means the URL entry is still there, 5 that
    // only the reserved ones remain. A path rule lives inside a reserved entry, so its removal
    // leaves 5. A domain rule has an entry of its own, which goes with its last rule. Deleting an
    // absent URL succeeds.
    const Row rows[] = {
        // Without ids a local delete removes only what local lines may own.
        {"local delete keeps system ids", {"iu\texample.com/a\t20"}, true, {"du\texample.com/a"}, "http://example.com/a",
         "2000", 6},
        {"named ids only", {"iu\texample.com/a\t7,12"}, true, {"du\texample.com/a\t7"}, "http://example.com/a", "12", 6},
        {"last id removes the entry", {"iu\texample.com/a\t7"}, true, {"du\texample.com/a\t7"}, "http://example.com/a",
         "", 5},
        {"absent URL", {}, true, {"du\texample.com/none\t7"}, "http://example.com/none", "", 5},
        {"last id removes the rule", {"iep\t^/a\t7"}, true, {"dep\t^/a\t7"}, "http://example.com/a", "", 5},
        {"domain rule without slash", {"ies\texample.com/example.com\t7"}, true, {"des\texample.com"},
         "http://example.com/example.com", "", 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestCache cache;
        cache.Configure(1);
        ASSERT_EQ(cache.Apply(row.lines, true), "");
        // A local line may not name 2000, so the system id needs a second pass with local set to
        // false. The entry then holds 20 and 2000, and the local delete takes only 20. The step is
        // tied to the row's name, so renaming the row means changing this string as well.
        if (std::string(row.name) == "local delete keeps system ids") {
            ASSERT_EQ(cache.Apply({"iu\texample.com/a\t2000"}, false), "");
        }
        ASSERT_EQ(cache.Apply(row.deletes, row.local), "");
        EXPECT_EQ(cache.Categories(row.url), row.categories);
        EXPECT_EQ(cache.Count(), row.count);
    }
}

TEST(RozIzuCustomCache, FindLetsParserErrorsThrough)
{
    TestCache cache;
    cache.Configure(1);
    CRozIzuCustomCache::Entries entries;
    CRozIzuCustomCache::Rules rules;
    // The same text in a list line is reported as an "Illegal URL" error string, but a lookup
    // throws, so callers of Find must be ready to catch.
    EXPECT_THROW(cache.Find("http://", TestCache::Tld().get(), entries, rules), drx::CUrlException);
}

} // namespace
} // namespace RAVOSDK
