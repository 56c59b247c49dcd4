/*
 * Checks how settings text becomes values in CExtSettings and its m_rozIzu member. The tests feed
 * header lines through SetText and compare single fields, covering defaults, keys that count only
 * beside another key, numbers that wrap, and list parsing. The last test sends the text through a
 * stream and expects the reader to parse it again.
 */
#include "ExtSettings.h"
#include "ResolverString.h"

#include <gtest/gtest.h>

#include <functional>

using namespace RAVOSDK;

namespace {

// Starts from a newly built object, so a result shows the member defaults plus exactly one parse.
CExtSettings parsed(const std::string& text)
{
    CExtSettings settings;
    settings.SetText(text);
    return settings;
}

} // namespace

// With no keys present, the two sync intervals come from the 5 and 60 minute fallbacks in Init,
// while the other values checked here are the member initialisers.
TEST(ExtSettings, EmptyTextKeepsDefaults)
{
    CExtSettings s = parsed("");
    EXPECT_EQ(s.m_nShortSyncInterval, 300000);
    EXPECT_EQ(s.m_nLongSyncInterval, 3600000);
    EXPECT_EQ(s.m_nConnectionPoolIdleTime, 3000);
    EXPECT_TRUE(s.m_bReportCountersEnabled);
    EXPECT_EQ(s.m_nReportCountersIntervalMin, 20);
    EXPECT_EQ(s.m_rozIzu.m_nPrivateIPCat, 174);
    EXPECT_EQ(s.m_rozIzu.m_nVendorId, 1);
    EXPECT_TRUE(s.m_rozIzu.m_bSendRawUrl);
    EXPECT_EQ(s.m_rozIzu.m_nCustomCategoriesFullRefreshIntervalMins, 1440);
    EXPECT_EQ(s.m_rozIzu.m_sCustomCategoriesUrlFilesMode, "DELTA");
}

// Some rows set a key without the one it depends on and expect the default: the Mozilla list stays
// empty without X-RozIzu-MozillaTLDEnabled, and the custom refresh interval stays 5 without
// X-CustomCategoriesUrl. The category 65537 is cut to 16 bits and gives 1.
TEST(ExtSettings, OneRowPerKey)
{
    // The getters return int64_t so that flags and numbers fit one table; string fields are turned
    // into a length or the result of a comparison.
    struct Case {
        std::string text;
        std::function<int64_t(const CExtSettings&)> field;
        int64_t expected;
    } cases[] = {
        {"X-LongSyncInterval: 0", [](auto& s) { return s.m_nLongSyncInterval; }, 0},
        {"X-ShortSyncInterval: 2", [](auto& s) { return s.m_nShortSyncInterval; }, 120000},
        {"X-Backoff-Enabled: 1", [](auto& s) { return s.m_bBackoffEnabled; }, 1},
        {"X-EnableSleepMode: 3", [](auto& s) { return s.m_bEnableSleepMode; }, 1},
        {"X-ConnectionPoolIdleTime: 0", [](auto& s) { return s.m_nConnectionPoolIdleTime; }, 3000},
        {"X-ConnectionPoolIdleTime: 42", [](auto& s) { return s.m_nConnectionPoolIdleTime; }, 42},
        {"X-ReportCountersEnabled: 0\r\nX-ReportCountersIntervalMin: 3", [](auto& s) { return s.m_bReportCountersEnabled; }, 0},
        {"X-ReportCountersEnabled: 1\r\nX-ReportCountersIntervalMin: 3", [](auto& s) { return s.m_nReportCountersIntervalMin; }, 3},
        {"X-RozIzu-Pending-TTL: 60", [](auto& s) { return s.m_rozIzu.m_nPendingTTL; }, 60},
        {"X-RozIzu-SendRawUrl: 0", [](auto& s) { return s.m_rozIzu.m_bSendRawUrl; }, 0},
        {"X-RozIzu-SendRawUrl: no", [](auto& s) { return s.m_rozIzu.m_bSendRawUrl; }, 0},
        {"X-RozIzu-FPValuesReClassifyEnabled: 0", [](auto& s) { return s.m_rozIzu.m_bFPValuesReClassifyEnabled; }, 0},
        {"X-RozIzu-VendorId: 0", [](auto& s) { return s.m_rozIzu.m_nVendorId; }, 0},
        {"X-RozIzu-DomainOnly: 1", [](auto& s) { return s.m_rozIzu.m_bDomainOnly; }, 1},
        {"X-RozIzu-MozillaURLList: http://t/", [](auto& s) { return int64_t(s.m_rozIzu.m_sMozillaURLList.size()); }, 0},
        {"X-RozIzu-MozillaTLDEnabled: 1\nX-RozIzu-MozillaURLList: http://t/",
         [](auto& s) { return int64_t(s.m_rozIzu.m_sMozillaURLList.size()); }, 9},
        {"X-StrongTLDValidation: 1", [](auto& s) { return s.m_rozIzu.m_bStrongTLDValidation; }, 1},
        {"X-RozIzu-GlobalFamilyEnabled: 1\nX-RozIzu-GlobalFamilyPre: pre",
         [](auto& s) { return int64_t(s.m_rozIzu.m_sGlobalFamilyPre == "pre"); }, 1},
        {"x-rozizu-privateipcat: 33", [](auto& s) { return s.m_rozIzu.m_nPrivateIPCat; }, 33},
        {"X-RozIzu-PrivateIPCat: 65537", [](auto& s) { return s.m_rozIzu.m_nPrivateIPCat; }, 1},
        {"X-URLFReplKitRefreshIntervalMins: 9", [](auto& s) { return s.m_rozIzu.m_nReplKitRefreshIntervalMins; }, 9},
        {"X-CustomCategoriesRefreshIntervalMins: 9",
         [](auto& s) { return s.m_rozIzu.m_nCustomCategoriesRefreshIntervalMins; }, 5},
        {"X-CustomCategoriesUrl: http://c/\nX-CustomCategoriesRefreshIntervalMins: 9",
         [](auto& s) { return s.m_rozIzu.m_nCustomCategoriesRefreshIntervalMins; }, 9},
        {"X-CustomCategoriesUrl: http://c/\nX-CustomCategoriesUrlFilesMode: snapshot",
         [](auto& s) { return int64_t(s.m_rozIzu.m_sCustomCategoriesUrlFilesMode == "SNAPSHOT"); }, 1},
        {"X-CustomCategoriesUrl: http://c/\nX-CustomCategoriesUrlFilesMode: full",
         [](auto& s) { return int64_t(s.m_rozIzu.m_sCustomCategoriesUrlFilesMode == "DELTA"); }, 1},
    };
    // Parses anew for every row, so no row sees values left by another, and prints the text to
    // identify a failing row.
    for (const Case& c : cases)
        EXPECT_EQ(c.field(parsed(c.text)), c.expected) << c.text;
}

TEST(ExtSettings, ListsAndTheCategoryMap)
{
    // The map's inner commas are escaped: 3=10\,11 stays one item in the outer split, and its
    // value is then split into 10 and 11. Unescaped, 11 would become a separate item without an
    // equals sign.
    CExtSettings s = parsed("X-RozIzu-Disassembles: 99,99,99,1,2,0,0,0\r\n"
                            "X-RozIzu-Map: 3=10\\,11,5=11\\,12,40000=1,32999=7\r\n");
    // Eight numbers make four pairs, in input order and with repeated values kept.
    EXPECT_EQ(s.m_rozIzu.m_disassembles,
              (std::vector<dissasembly>{{99, 99}, {99, 1}, {2, 0}, {0, 0}}));
    EXPECT_EQ(s.m_rozIzu.m_categoryMap[3], (std::vector<uint16_t>{10, 11}));
    EXPECT_EQ(s.m_rozIzu.m_categoryMap[5], (std::vector<uint16_t>{11, 12}));
    EXPECT_EQ(s.m_rozIzu.m_categoryMap[32999], (std::vector<uint16_t>{7}));
    // The id 40000 must not grow the map, and 32999 is the last index it has.
    EXPECT_EQ(s.m_rozIzu.m_categoryMap.size(), 33000u);

    // An odd count leaves 5 without a partner, so its path levels become 0.
    CExtSettings odd = parsed("X-RozIzu-Disassembles: 99,99,5");
    EXPECT_EQ(odd.m_rozIzu.m_disassembles, (std::vector<dissasembly>{{99, 99}, {5, 0}}));

    // An id of 65536 + 3 wraps to 3; 40000 lies outside the map and is dropped.
    CExtSettings wrapped = parsed("X-RozIzu-Map: 65539=4,40000=1");
    EXPECT_EQ(wrapped.m_rozIzu.m_categoryMap[3], (std::vector<uint16_t>{4}));
}

// Only the raw text travels through the stream; the copy's category 12 proves that Read parses
// after loading.
TEST(ExtSettings, StreamReadAndWrite)
{
    CExtSettings source = parsed("X-RozIzu-PrivateIPCat: 12");
    CProtocolStream stream;
    source.Write(stream);
    CExtSettings copy;
    copy.Read(stream);
    EXPECT_EQ(copy.GetText(), "X-RozIzu-PrivateIPCat: 12");
    EXPECT_EQ(copy.m_rozIzu.m_nPrivateIPCat, 12);
}
