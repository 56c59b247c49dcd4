/*
 * Reads the engine's own configuration tokens into CRozIzuSettings, filling in defaults and
 * adjusting two values the caller owns: the HTTP connection pool size and the async thread count.
 * Init drives the private steps in a fixed order, because the cache size must be settled before
 * the thread parameters derive a pop size from it, and the thread limit must be known before the
 * connection pool is enlarged. Several custom-category settings also record whether their key was
 * given, so a default can be told from a configured value.
 */
#include "RozIzuSettings.h"

#include "drx/Trace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <strings.h>

namespace RAVOSDK {

// Base 0 lets the prefix choose the notation: "0x10" gives 16, "010" gives 8 and "10" gives 10.
// Text without a leading number gives 0.
int64_t ParseSettingNumber(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 0);
}

namespace {

bool GetNumber(const drx::CTokenString& tokens, const char* name, int64_t& value)
{
    std::string text;
    if (!tokens.Get(name, text))
        return false;
    value = ParseSettingNumber(text);
    return true;
}

// Keeps the low 32 bits of the parsed number, so "-1" becomes 4294967295. When the key is absent,
// value is not touched.
bool GetUInt(const drx::CTokenString& tokens, const char* name, uint32_t& value)
{
    int64_t number = 0;
    if (!GetNumber(tokens, name, number))
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

// A present key counts as true only when it parses as non-zero.
bool GetNonZero(const drx::CTokenString& tokens, const char* name, bool& given)
{
    int64_t number = 0;
    given = GetNumber(tokens, name, number);
    return given && number != 0;
}

} // namespace

// The result is that of the StrongTLDValidation lookup and does not report whether the other
// settings were valid.
bool CRozIzuSettings::Init(const drx::CTokenString& tokens, const std::string& tempDir, uint32_t& httpConnPoolSize,
                           int32_t& asyncThreads)
{
    UpdateZeroLatencyThreads(tokens, asyncThreads);
    SetRozIzuCacheParameters(tokens);
    AdjustCacheSize();
    SetRozIzuThreadParameters(tokens);
    // The name is appended directly, so tempDir must end with its own separator.
    if (!tokens.Get("RozIzuCacheFileName", m_sRozIzuCacheFileName))
        m_sRozIzuCacheFileName = tempDir + "vxengine_rozizu.cache";
    // Reset first because the results of the lookups below are ignored; a second Init must not
    // inherit flags from the first.
    m_bRozIzuDomainOnly = false;
    m_bRozIzuParserMode = false;
    m_bRozIzuValidateHost = false;
    tokens.Get("RozIzuDomainOnly", m_bRozIzuDomainOnly);
    tokens.Get("RozIzuParserMode", m_bRozIzuParserMode);
    tokens.Get("RozIzuValidateHost", m_bRozIzuValidateHost);
    // A pool size of 0 stays 0. Otherwise it becomes the larger of pool and thread count plus 5: a
    // pool of 2 with 8 threads gives 13.
    if (httpConnPoolSize != 0)
        httpConnPoolSize = std::max(httpConnPoolSize, m_nRozIzuMaxThreads) + 5;
    EnableCustomCategories(tokens);
    SetCustomCategoriesInheritance(tokens);
    SetCustomCategoriesSettings(tokens);
    SetCustomCategoriesUrlFilesMode(tokens);
    SetLocalCustomCategories(tokens);
    m_bUseLibIDN = false;
    tokens.Get("UseLibIDN", m_bUseLibIDN);
    m_bStrongTLDValidationSet = tokens.Get("StrongTLDValidation", m_bStrongTLDValidation);
    return m_bStrongTLDValidationSet;
}

void CRozIzuSettings::UpdateZeroLatencyThreads(const drx::CTokenString& tokens, int32_t& asyncThreads)
{
    // A missing mode or one above 2 becomes 1. Negative numbers end up here too, since they turn
    // into large unsigned values.
    if (!GetUInt(tokens, "RozIzuZeroLatencyMode", m_nRozIzuZeroLatencyMode) || m_nRozIzuZeroLatencyMode > 2)
        m_nRozIzuZeroLatencyMode = 1;
    // Mode 1 needs at least one async thread but keeps a larger count set by the caller; modes 0
    // and 2 force the count to 0.
    if (m_nRozIzuZeroLatencyMode == 1) {
        if (asyncThreads == 0)
            asyncThreads = 1;
    } else {
        asyncThreads = 0;
    }
}

// Stores the raw settings only. An entry count of 0 means none was given, and AdjustCacheSize then
// derives one from the memory setting.
void CRozIzuSettings::SetRozIzuCacheParameters(const drx::CTokenString& tokens)
{
    if (!GetUInt(tokens, "RozIzuCacheMaxEntries", m_nRozIzuCacheMaxEntries))
        m_nRozIzuCacheMaxEntries = 0;
    if (!GetNumber(tokens, "RozIzuCacheMaxMemory", m_nRozIzuCacheMaxMemory))
        m_nRozIzuCacheMaxMemory = 300;
}

// Settles on one kind of limit. An explicit entry count wins and clears the memory limit;
// otherwise the memory setting is converted to bytes and split between entries and the remaining
// budget. It replaces the setting in place, so it must run once after each
// SetRozIzuCacheParameters; a second run would see the derived entry count and clear the memory.
void CRozIzuSettings::AdjustCacheSize()
{
    if (m_nRozIzuCacheMaxEntries != 0) {
        m_nRozIzuCacheMaxMemory = 0;
    } else {
        // Raises small non-zero settings, negative ones included, to 10. Zero passes through and
        // leaves both limits at 0.
        if (m_nRozIzuCacheMaxMemory != 0 && m_nRozIzuCacheMaxMemory <= 9)
            m_nRozIzuCacheMaxMemory = 10;
        // The default of 300 gives 300 * 102400 * 0.7 = 21504000.
        double bytes = static_cast<double>(m_nRozIzuCacheMaxMemory) * 102400.0 * 0.7;
        // The cache takes a 32-bit budget; a larger one must not wrap to a small cache.
        bytes = std::min(bytes, static_cast<double>(std::numeric_limits<uint32_t>::max()));
        m_nRozIzuCacheMaxMemory = static_cast<int64_t>(bytes);
        if (m_nRozIzuCacheMaxMemory != 0) {
            // Allows one entry per 150 bytes and takes 56 bytes for each off the budget: 21504000
            // gives 143360 entries and leaves 13475840.
            m_nRozIzuCacheMaxEntries = static_cast<uint32_t>(m_nRozIzuCacheMaxMemory / 150);
            m_nRozIzuCacheMaxMemory -= int64_t{m_nRozIzuCacheMaxEntries} * 56;
        }
    }
    DrxTrace("CRozIzuSettings::AdjustCacheSize - Cache size was set to MaxEntries=%u, MaxMemory=%lld",
             m_nRozIzuCacheMaxEntries, static_cast<long long>(m_nRozIzuCacheMaxMemory));
}

void CRozIzuSettings::SetRozIzuThreadParameters(const drx::CTokenString& tokens)
{
    if (!GetUInt(tokens, "RozIzuCachePopSize", m_nRozIzuCachePopSize)) {
        // Depends on the adjusted limits. With a memory budget the default is 1; with an entry
        // limit it is 5 percent rounded up, so 1010 entries give 51.
        m_nRozIzuCachePopSize = m_nRozIzuCacheMaxMemory != 0
                                    ? 1
                                    : static_cast<uint32_t>(std::ceil(m_nRozIzuCacheMaxEntries * 0.05));
    }
    if (!GetUInt(tokens, "RozIzuMaxThreads", m_nRozIzuMaxThreads))
        m_nRozIzuMaxThreads = 1;
    if (!GetUInt(tokens, "RozIzuInitialThreads", m_nRozIzuInitialThreads))
        m_nRozIzuInitialThreads = 1;
    if (!GetUInt(tokens, "RozIzuQueueSize", m_nRozIzuQueueSize))
        m_nRozIzuQueueSize = 40000;
}

void CRozIzuSettings::EnableCustomCategories(const drx::CTokenString& tokens)
{
    m_bCustomCategoriesEnabled = GetNonZero(tokens, "CustomCategories-Enabled", m_bCustomCategoriesEnabledSet);
}

void CRozIzuSettings::SetCustomCategoriesInheritance(const drx::CTokenString& tokens)
{
    int64_t mode = 0;
    // Only an explicit 2 selects mode 2; a missing key or another number gives 1.
    m_nCustomCategoriesInheritanceMode =
        GetNumber(tokens, "CustomCategoriesInheritanceMode", mode) && mode == 2 ? 2 : 1;
}

void CRozIzuSettings::SetCustomCategoriesSettings(const drx::CTokenString& tokens)
{
    if (!GetUInt(tokens, "CustomCategoriesCacheMaxEntries", m_nCustomCategoriesCacheMaxEntries))
        m_nCustomCategoriesCacheMaxEntries = 10000;
    if (!GetUInt(tokens, "CustomCategories-MaxSubDomainSegments", m_nCustomCategoriesMaxSubDomainSegments))
        m_nCustomCategoriesMaxSubDomainSegments = 5;
    if (!GetUInt(tokens, "CustomCategories-MaxSubPathSegments", m_nCustomCategoriesMaxSubPathSegments))
        m_nCustomCategoriesMaxSubPathSegments = 5;
    if (!tokens.Get("CustomCategoriesDebugCacheDumpFileName", m_sCustomCategoriesDebugCacheDumpFileName))
        m_sCustomCategoriesDebugCacheDumpFileName.clear();
    // From here on, an absent key leaves the value member alone and clears only its Set flag, so
    // readers must check the flag before taking the value as configured. The shared number is
    // copied only after a successful lookup, so a value from an earlier key cannot leak into a
    // later one.
    std::string text;
    if ((m_bCustomCategoriesUrlSet = tokens.Get("CustomCategoriesUrl", text)))
        m_sCustomCategoriesUrl = text;
    uint32_t number = 0;
    if ((m_bCustomCategoriesRefreshIntervalMinsSet = GetUInt(tokens, "CustomCategoriesRefreshIntervalMins", number)))
        m_nCustomCategoriesRefreshIntervalMins = number;
    if ((m_bCustomCategoriesFullRefreshIntervalMinsSet =
             GetUInt(tokens, "CustomCategoriesFullRefreshIntervalMins", number)))
        m_nCustomCategoriesFullRefreshIntervalMins = number;
    if ((m_bCustomCategoriesReplKitUrlSet = tokens.Get("CustomCategoriesReplKitUrl", text)))
        m_sCustomCategoriesReplKitUrl = text;
    if ((m_bCustomCategoriesReplKitRefreshIntervalMinsSet =
             GetUInt(tokens, "CustomCategoriesReplKitRefreshIntervalMins", number)))
        m_nCustomCategoriesReplKitRefreshIntervalMins = number;
}

// Keeps the mode as written, even when it is unknown, and reports through the Valid flag whether
// it can be used. An absent key also leaves the flag false, and the stored text then stays as it
// was.
void CRozIzuSettings::SetCustomCategoriesUrlFilesMode(const drx::CTokenString& tokens)
{
    m_bCustomCategoriesUrlFilesModeValid = false;
    std::string mode;
    if (!tokens.Get("CustomCategoriesUrlFilesMode", mode))
        return;
    m_sCustomCategoriesUrlFilesMode = mode;
    if (::strcasecmp(mode.c_str(), "DELTA") == 0 || ::strcasecmp(mode.c_str(), "SNAPSHOT") == 0)
        m_bCustomCategoriesUrlFilesModeValid = true;
    else
        DrxLog(1, "[Init()] Invalid value [%s] for CustomCategoriesUrlFilesMode, ignoring", mode.c_str());
}

// The feature stays on only if the switch is non-zero and both URIs are present. The two checks
// are independent, so a configuration lacking both gets both trace messages.
void CRozIzuSettings::SetLocalCustomCategories(const drx::CTokenString& tokens)
{
    bool given = false;
    m_bLocalCustomCategoriesEnabled = GetNonZero(tokens, "LocalCustomCategories-Enabled", given);
    if (m_bLocalCustomCategoriesEnabled) {
        if (!tokens.Get("LocalCustomCategories-Uri", m_sLocalCustomCategoriesUri)) {
            DrxTrace("[%s:%d] [CRozIzuSettings::Init()] Local Custom Categories URI is not set. Disabling Local "
                     "Custom Categories feature.",
                     __FILE__, __LINE__);
            m_bLocalCustomCategoriesEnabled = false;
        }
        if (!tokens.Get("LocalCustomCategories-DefinitionFileUri", m_sLocalCustomCategoriesDefinitionFileUri)) {
            DrxTrace("[%s:%d] [CRozIzuSettings::Init()] No category definition file configured. Disabling Local "
                     "Custom Categories feature.",
                     __FILE__, __LINE__);
            m_bLocalCustomCategoriesEnabled = false;
        }
    }
    // Runs even when the feature is off, so the range members hold usable bounds either way.
    SetLocalCustomCategoriesRanges(tokens);
}

void CRozIzuSettings::SetLocalCustomCategoriesRanges(const drx::CTokenString& tokens)
{
    std::string text;
    // A missing or rejected range falls back to 1 to 1000 as a pair; one bound is never combined
    // with a default for the other.
    if (!tokens.Get("LocalCustomCategoriesRange", text) ||
        !ParseRange(text, m_nLocalCustomCategoriesRangeLow, m_nLocalCustomCategoriesRangeHigh)) {
        m_nLocalCustomCategoriesRangeLow = 1;
        m_nLocalCustomCategoriesRangeHigh = 1000;
    }
}

// Accepts two decimal numbers around a single dash, the lower first, and writes the outputs only
// on success. "100-200" gives 100 and 200.
bool CRozIzuSettings::ParseRange(const std::string& text, uint32_t& lowest, uint32_t& highest)
{
    size_t dash = text.find('-');
    // A second dash rejects the text, which also rules out a negative upper bound such as "1--5".
    if (dash == std::string::npos || text.find('-', dash + 1) != std::string::npos)
        return false;
    // Base 10 is fixed here, unlike in ParseSettingNumber, so "010" reads as 10 and not 8.
    auto low = static_cast<uint32_t>(std::strtoll(text.substr(0, dash).c_str(), nullptr, 10));
    auto high = static_cast<uint32_t>(std::strtoll(text.substr(dash + 1).c_str(), nullptr, 10));
    // Equal bounds are refused as well, so "5-5" does not describe a range of one.
    if (low >= high)
        return false;
    lowest = low;
    highest = high;
    return true;
}

} // namespace RAVOSDK
