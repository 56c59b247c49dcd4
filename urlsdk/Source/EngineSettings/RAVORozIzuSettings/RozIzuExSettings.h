/*
 * Holds the web-security values with their defaults, which stand until an Init call finds a key
 * that replaces them. Both Init overloads end in the same parsing; the text one builds the header
 * parser itself. The category map is a vector indexed directly by category id and sized at
 * construction.
 */
#pragma once

// The centre's web-security settings: the X-RozIzu keys and their neighbours
// in the centre's settings text.

#include <cstdint>
#include <string>
#include <vector>

namespace drx {
class CMimeHeaderParser;
}

namespace RAVOSDK {

// Host and path levels of one child look-up.
struct dissasembly {
    uint32_t subDomainLevels = 0;
    uint32_t pathLevels = 0;
    bool operator==(const dissasembly& other) const
    {
        return subDomainLevels == other.subDomainLevels && pathLevels == other.pathLevels;
    }
};

class CRozIzuExSettings {
public:
    // Valid ids run from 0 to 32999; Init must check an id against this before indexing
    // m_categoryMap.
    static constexpr uint32_t kCategoryMapSize = 33000;

    // Creates an empty list for every id, so a lookup below the size needs no growth.
    CRozIzuExSettings() : m_categoryMap(kCategoryMapSize) {}

    void Init(const std::string& text);
    void Init(const drx::CMimeHeaderParser& headers);

    std::vector<dissasembly> m_disassembles;
    std::vector<std::vector<uint16_t>> m_categoryMap;
    int32_t m_nPendingTTL = 0;
    bool m_bSendRawUrl = true;
    bool m_bFPValuesReClassifyEnabled = true;
    bool m_bDomainOnly = false;
    bool m_bMozillaTLDEnabled = false;
    bool m_bStrongTLDValidation = false;
    int32_t m_nVendorId = 1;
    std::string m_sMozillaURLList;
    std::string m_sGlobalFamilyPre;
    std::string m_sGlobalFamilyPost;
    bool m_bGlobalFamilyEnabled = false;
    uint16_t m_nPrivateIPCat = 174;
    std::string m_sReplKitUrl;
    int32_t m_nReplKitRefreshIntervalMins = 1440;
    bool m_bLimitCategoriesAmount = true;
    std::string m_sCustomCategoriesUrl;
    int32_t m_nCustomCategoriesRefreshIntervalMins = 5;
    int32_t m_nCustomCategoriesFullRefreshIntervalMins = 1440;
    std::string m_sCustomCategoriesReplKitUrl;
    int32_t m_nCustomCategoriesReplKitRefreshIntervalMins = 1440;
    // Init stores only the upper-case words DELTA and SNAPSHOT here.
    std::string m_sCustomCategoriesUrlFilesMode = "DELTA";
};

} // namespace RAVOSDK
