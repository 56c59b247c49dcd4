/*
 * Fills the web-security settings from "X-" headers. The text overload parses the headers and
 * passes them to the other Init, which looks up the keys one after another and changes a member
 * only when its key is present and acceptable. GetNumber reads single numbers and ListItems splits
 * lists, twice over for the category map. Some keys are read only when a leading key is present or
 * non-zero.
 */
#include "RozIzuExSettings.h"

#include "drx/MimeHeaderParser.h"
#include "drx/Tokenizer.h"
#include "drx/Trace.h"

#include <cstdlib>
#include <strings.h>

namespace RAVOSDK {

namespace {

// Leaves value untouched when the header is absent, so a caller can pass a member directly and
// keep its default. Text that is not a number reads as 0, which counts as present.
bool GetNumber(const drx::CMimeHeaderParser& headers, const char* name, int32_t& value)
{
    std::string text;
    if (!headers.get(name, text))
        return false;
    value = std::atoi(text.c_str());
    return true;
}

// Copies the tokens out into a vector so that callers can index them or take them in pairs.
std::vector<std::string> ListItems(const std::string& text)
{
    std::vector<std::string> items;
    drx::DRXTokenizer<> list(text);
    for (auto it = list.begin(); it != list.end(); ++it) {
        std::string item;
        it.GetValue(item);
        items.push_back(item);
    }
    return items;
}

} // namespace

void CRozIzuExSettings::Init(const std::string& text)
{
    drx::CMimeHeaderParser headers;
    headers.Assign(text.data(), static_cast<uint32_t>(text.size()), false);
    Init(headers);
}

void CRozIzuExSettings::Init(const drx::CMimeHeaderParser& headers)
{
    std::string text;
    int32_t number = 0;
    if (headers.get("X-RozIzu-Disassembles", text)) {
        std::vector<std::string> items = ListItems(text);
        // Takes two items at a time as subdomain and path levels. The list 99,99,5 gives {99, 99}
        // and {5, 0}, as a missing second number becomes 0.
        for (size_t i = 0; i < items.size(); i += 2) {
            dissasembly entry;
            entry.subDomainLevels = static_cast<uint32_t>(std::atoi(items[i].c_str()));
            entry.pathLevels = i + 1 < items.size() ? static_cast<uint32_t>(std::atoi(items[i + 1].c_str())) : 0;
            m_disassembles.push_back(entry);
        }
    }
    if (headers.get("X-RozIzu-Map", text)) {
        for (const std::string& item : ListItems(text)) {
            size_t eq = item.find('=');
            // The id is cut to 16 bits before the range check: 65539 becomes 3 and is accepted,
            // while 40000 stays 40000 and is dropped. Without an equals sign, substr takes the
            // whole item, which is skipped further down.
            auto id = static_cast<uint16_t>(std::atoi(item.substr(0, eq).c_str()));
            if (id >= kCategoryMapSize) {
                DrxTrace("CRozIzuExSettings::Init() - X-RozIzu-Map id %u outside the category map, ignored", id);
                continue;
            }
            if (eq == std::string::npos)
                continue;
            // Splits the right-hand side again: an item holding 3=10,11 after the outer split
            // appends 10 and 11 to entry 3. A repeated id adds to its list instead of replacing
            // it.
            for (const std::string& value : ListItems(item.substr(eq + 1)))
                m_categoryMap[id].push_back(static_cast<uint16_t>(std::atoi(value.c_str())));
        }
    }
    // Zero is ignored here and leaves the present value in place.
    if (GetNumber(headers, "X-RozIzu-Pending-TTL", number) && number != 0)
        m_nPendingTTL = number;
    // This key can only switch the flag off. Text such as "no" parses as 0 and does so too.
    if (GetNumber(headers, "X-RozIzu-SendRawUrl", number) && number == 0)
        m_bSendRawUrl = false;
    if (GetNumber(headers, "X-RozIzu-FPValuesReClassifyEnabled", number) && number == 0)
        m_bFPValuesReClassifyEnabled = false;
    // Unlike the pending TTL, a vendor id of 0 is stored.
    if (GetNumber(headers, "X-RozIzu-VendorId", number))
        m_nVendorId = number;
    if (GetNumber(headers, "X-RozIzu-DomainOnly", number))
        m_bDomainOnly = number != 0;
    // The URL list counts only when this switch is non-zero; given alone, it is ignored.
    if (GetNumber(headers, "X-RozIzu-MozillaTLDEnabled", number) && number != 0) {
        m_bMozillaTLDEnabled = true;
        if (headers.get("X-RozIzu-MozillaURLList", text))
            m_sMozillaURLList = text;
    }
    if (GetNumber(headers, "X-StrongTLDValidation", number) && number != 0)
        m_bStrongTLDValidation = true;
    if (GetNumber(headers, "X-RozIzu-GlobalFamilyEnabled", number) && number != 0) {
        m_bGlobalFamilyEnabled = true;
        if (headers.get("X-RozIzu-GlobalFamilyPre", text))
            m_sGlobalFamilyPre = text;
        if (headers.get("X-RozIzu-GlobalFamilyPost", text))
            m_sGlobalFamilyPost = text;
    }
    // Keeps the low 16 bits, so 65537 is stored as 1.
    if (GetNumber(headers, "X-RozIzu-PrivateIPCat", number))
        m_nPrivateIPCat = static_cast<uint16_t>(number);
    if (headers.get("X-URLFReplKitUrl", text))
        m_sReplKitUrl = text;
    GetNumber(headers, "X-URLFReplKitRefreshIntervalMins", m_nReplKitRefreshIntervalMins);
    if (GetNumber(headers, "X-LimitCategoriesAmount", number) && number != 0)
        m_bLimitCategoriesAmount = true;
    // The remaining custom-category keys are read only when this URL is present; otherwise their
    // members keep their values.
    if (headers.get("X-CustomCategoriesUrl", text)) {
        m_sCustomCategoriesUrl = text;
        GetNumber(headers, "X-CustomCategoriesRefreshIntervalMins", m_nCustomCategoriesRefreshIntervalMins);
        GetNumber(headers, "X-CustomCategoriesFullRefreshIntervalMins", m_nCustomCategoriesFullRefreshIntervalMins);
        if (headers.get("X-CustomCategoriesReplKitUrl", text))
            m_sCustomCategoriesReplKitUrl = text;
        GetNumber(headers, "X-CustomCategoriesReplKitRefreshIntervalMins",
                  m_nCustomCategoriesReplKitRefreshIntervalMins);
        // Matches without regard to case but stores the upper-case spelling, so later code can
        // compare exactly. An unknown mode is logged and the current one stays.
        if (headers.get("X-CustomCategoriesUrlFilesMode", text)) {
            if (::strcasecmp(text.c_str(), "DELTA") == 0)
                m_sCustomCategoriesUrlFilesMode = "DELTA";
            else if (::strcasecmp(text.c_str(), "SNAPSHOT") == 0)
                m_sCustomCategoriesUrlFilesMode = "SNAPSHOT";
            else
                DrxLog(1, "[Init()] Invalid value [%s] for X-CustomCategoriesUrlFilesMode, using default value [%s]",
                       text.c_str(), m_sCustomCategoriesUrlFilesMode.c_str());
        }
    }
}

} // namespace RAVOSDK
