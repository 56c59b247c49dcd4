/*
 * Holds the web-security values that Init reads from the parsed tokens, partly as public members
 * and partly behind getters. CSettings::Init calls this Init near its end, when the temp folder
 * already ends in a slash, and passes its connection pool size and async thread count by reference
 * so that this group can change them. Members start at zero, empty or false and hold the
 * documented defaults only after Init. Several keys have a second flag beside the value, which
 * tells a given value from a default one.
 */
#pragma once

// The web-security group of the connection string: cache sizing, the
// engine's worker pool and the custom-category switches. Never fails: what
// it rejects it reports and replaces by its default.

#include "drx/TokenString.h"

#include <cstdint>
#include <string>

namespace RAVOSDK {

class CRozIzuSettings {
public:
    // Returns whether StrongTLDValidation was given.
    bool Init(const drx::CTokenString& tokens, const std::string& tempDir, uint32_t& httpConnPoolSize,
              int32_t& asyncThreads);

    void UpdateZeroLatencyThreads(const drx::CTokenString& tokens, int32_t& asyncThreads);
    void SetRozIzuCacheParameters(const drx::CTokenString& tokens);
    // Works on the entry count and the memory member alone, without tokens. Called with 0 entries
    // and 300 of memory, it leaves 143360 entries and a budget of 13475840 bytes, the same pair
    // that a connection string without cache keys gets.
    void AdjustCacheSize();
    void SetRozIzuThreadParameters(const drx::CTokenString& tokens);
    void EnableCustomCategories(const drx::CTokenString& tokens);
    void SetCustomCategoriesInheritance(const drx::CTokenString& tokens);
    void SetCustomCategoriesSettings(const drx::CTokenString& tokens);
    void SetCustomCategoriesUrlFilesMode(const drx::CTokenString& tokens);
    void SetLocalCustomCategories(const drx::CTokenString& tokens);
    void SetLocalCustomCategoriesRanges(const drx::CTokenString& tokens);
    // Accepts two numbers joined by one dash, the first strictly below the second: "100-200"
    // passes, while "5-5", "9-3", "12" and "1-2-3" fail. An empty left side reads as 0, so "-5" is
    // the range 0 to 5.
    static bool ParseRange(const std::string& text, uint32_t& lowest, uint32_t& highest);

    bool GetStrongTLDValidation() const { return m_bStrongTLDValidation; }
    // With StrongTLDValidation=no the value is false and this is true, so a reader can tell a
    // refusal from a missing key.
    bool IsStrongTLDValidationSet() const { return m_bStrongTLDValidationSet; }
    const std::string& GetCustomCategoriesUrl() const { return m_sCustomCategoriesUrl; }
    bool IsCustomCategoriesUrlSet() const { return m_bCustomCategoriesUrlSet; }
    const std::string& GetCustomCategoriesUrlFilesMode() const { return m_sCustomCategoriesUrlFilesMode; }
    // Reports an accepted mode, not merely a given key: "FULL" is kept as the string but leaves
    // this false, while "snapshot" makes it true.
    bool IsCustomCategoriesUrlFilesModeSet() const { return m_bCustomCategoriesUrlFilesModeValid; }
    uint32_t GetCustomCategoriesRefreshIntervalMins() const { return m_nCustomCategoriesRefreshIntervalMins; }
    bool IsCustomCategoriesRefreshIntervalMinsSet() const { return m_bCustomCategoriesRefreshIntervalMinsSet; }
    uint32_t GetCustomCategoriesFullRefreshIntervalMins() const { return m_nCustomCategoriesFullRefreshIntervalMins; }
    bool IsCustomCategoriesFullRefreshIntervalMinsSet() const { return m_bCustomCategoriesFullRefreshIntervalMinsSet; }
    const std::string& GetCustomCategoriesReplKitUrl() const { return m_sCustomCategoriesReplKitUrl; }
    bool IsCustomCategoriesReplKitUrlSet() const { return m_bCustomCategoriesReplKitUrlSet; }
    uint32_t GetCustomCategoriesReplKitRefreshIntervalMins() const { return m_nCustomCategoriesReplKitRefreshIntervalMins; }
    bool IsCustomCategoriesReplKitRefreshIntervalMinsSet() const
    {
        return m_bCustomCategoriesReplKitRefreshIntervalMinsSet;
    }

    // Holds 0 or 1 in the tested cases; a given 7 is stored as 1. Mode 0 brings the async thread
    // count back as 0, and mode 1 raises a count of 0 to 1.
    uint32_t m_nRozIzuZeroLatencyMode = 0;
    uint32_t m_nRozIzuCacheMaxEntries = 0;
    uint32_t m_nRozIzuMaxThreads = 0;
    uint32_t m_nRozIzuInitialThreads = 0;
    uint32_t m_nRozIzuQueueSize = 0;
    std::string m_sRozIzuCacheFileName;
    bool m_bRozIzuDomainOnly = false;
    bool m_bRozIzuParserMode = false;
    bool m_bCustomCategoriesEnabled = false;
    bool m_bCustomCategoriesEnabledSet = false;
    // Budget in bytes once Init has run (the key gives units of 102400 bytes).
    int64_t m_nRozIzuCacheMaxMemory = 0;
    uint32_t m_nRozIzuCachePopSize = 0;
    bool m_bRozIzuValidateHost = false;
    uint32_t m_nCustomCategoriesMaxSubDomainSegments = 0;
    uint32_t m_nCustomCategoriesMaxSubPathSegments = 0;
    uint32_t m_nCustomCategoriesCacheMaxEntries = 0;
    uint32_t m_nCustomCategoriesInheritanceMode = 0;
    // Stays false unless both the URI and the definition file URI are given along with the
    // enabling key.
    bool m_bLocalCustomCategoriesEnabled = false;
    std::string m_sLocalCustomCategoriesUri;
    std::string m_sLocalCustomCategoriesDefinitionFileUri;
    uint32_t m_nLocalCustomCategoriesRangeLow = 0;
    uint32_t m_nLocalCustomCategoriesRangeHigh = 0;
    std::string m_sCustomCategoriesDebugCacheDumpFileName;
    bool m_bUseLibIDN = false;
    std::string m_sCustomCategoriesUrl;
    uint32_t m_nCustomCategoriesRefreshIntervalMins = 0;
    uint32_t m_nCustomCategoriesFullRefreshIntervalMins = 0;
    std::string m_sCustomCategoriesReplKitUrl;
    uint32_t m_nCustomCategoriesReplKitRefreshIntervalMins = 0;
    bool m_bStrongTLDValidation = false;
    std::string m_sCustomCategoriesUrlFilesMode;
    bool m_bCustomCategoriesReplKitUrlSet = false;
    bool m_bCustomCategoriesReplKitRefreshIntervalMinsSet = false;
    bool m_bStrongTLDValidationSet = false;
    bool m_bCustomCategoriesRefreshIntervalMinsSet = false;
    bool m_bCustomCategoriesFullRefreshIntervalMinsSet = false;
    bool m_bCustomCategoriesUrlSet = false;
    bool m_bCustomCategoriesUrlFilesModeValid = false;
};

// Numbers of the connection string: base prefixes as strtoll reads them,
// stopping at the first character that is not part of the number.
int64_t ParseSettingNumber(const std::string& text);

} // namespace RAVOSDK
