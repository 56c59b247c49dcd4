/*
 * Judges the URL of one sample and writes the verdict back to it. analyze() narrows filtering to
 * the schedule, asks the configured lists, then the categorizer, and gathers pairs of category and
 * action in _results. The order of that list matters: malware and phishing go to the front, and
 * prepareSample() reports the first denied entry. updateStatCounter() reads the same results, so
 * it belongs after analyze().
 */
#include "Tivor/URLTech/URLTech.h"

#include "Tivor/Base/LogText.h"
#include "Tivor/Intercept/Collaborators.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/URLTech/URLScheduler.h"

#include <Poco/Exception.h>
#include <Poco/URI.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <sstream>

namespace Tivor {

namespace {

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("url_tech");
    return instance;
}

// The codes from 1000 up are recorded for list matches and share one number space with the
// categorizer's categories. calculateAction() settles them before it looks at the configured
// category lists.
constexpr uint16_t Phishing = 31;
constexpr uint16_t FilteringWhiteListed = 1000;
constexpr uint16_t FilteringBlackListed = 1001;
constexpr uint16_t ProtectionWhiteListed = 1002;

// This set decides three things at once: the place of a result at the front of the list, the
// detection switch that governs it, and the classification written to the sample.
bool isMalware(uint16_t category)
{
    return category == 10 || category == 40 || category == 42 || category == 61 || category == 100;
}

bool holds(const std::vector<Poco::UInt64>& list, uint16_t category)
{
    return std::find(list.begin(), list.end(), Poco::UInt64{category}) != list.end();
}

// The sample's description carries its URL, whose password must not reach the log.
std::string describedSafely(const Sample& sample, const std::string& url)
{
    std::ostringstream out;
    sample.describe(out);
    const std::string text = out.str();
    const auto at = url.empty() ? std::string::npos : text.find(url);
    // A description that does not contain the URL is escaped as a whole; otherwise the parts
    // around the URL are escaped separately and the URL goes through logSafeUri.
    if (at == std::string::npos) {
        return logSafe(text);
    }
    return logSafe(std::string_view(text).substr(0, at)) + logSafeUri(url) +
           logSafe(std::string_view(text).substr(at + url.size()));
}

// Gives nothing for a URL that cannot be parsed, which both callers treat as no match.
std::optional<Poco::URI> parsedUrl(const std::string& url)
{
    try {
        return Poco::URI(url);
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_ERROR(logger(), "Unable to parse URIs: " << logSafe(e.displayText()));
        return std::nullopt;
    }
}

} // namespace

// The flags and lists are initialised from _settings, so the class must declare _settings before
// them: members are initialised in declaration order. The snapshot is taken once, and later
// configuration changes do not affect this object.
URLTech::URLTech(Sample* sample, const URLTechContext& context)
    : _sample(sample),
      _context(context),
      _settings(context.settings != nullptr ? context.settings->current()
                                            : URLSettingsValues::read(context.configuration)),
      _malwareDetection(_settings->malwareDetection),
      _phishingDetection(_settings->phishingDetection),
      _denyUnknown(_settings->denyUnknown),
      _filteringEnabled(_settings->filteringEnabled),
      _protectionEnabled(_settings->protectionEnabled),
      _deniedCategories(_settings->deniedCategories),
      _allowedCategories(_settings->allowedCategories)
{
}

bool URLTech::analyze()
{
    // With both switches off the sample is left untouched; not even the "allow" recommendation is
    // written.
    if (!_protectionEnabled && !_filteringEnabled) {
        return true;
    }
    const std::string url = _sample->get(Sample::URL);
    const std::time_t now = std::time(nullptr);

    // Filtering is narrowed to the schedule for this call only; the constructor's value
    // comes back before returning.
    const bool configuredFiltering = _filteringEnabled;
    // The schedule can only switch filtering off, never on, because it is asked only when
    // filtering is configured. When the schedule is disabled, the configured value stands.
    if (_filteringEnabled && _context.scheduler.isEnabled()) {
        _filteringEnabled = _context.scheduler.checkInterval(now);
        LOG4CPLUS_TRACE(logger(), "Rewriting URL filtering enabled: " << (_filteringEnabled ? 1 : 0));
    }

    // A match here adds no result and skips the other lists and the categorizer.
    if (listMatches(_settings->productWhiteList, url)) {
        LOG4CPLUS_DEBUG(logger(), "Found Product Whitelist URL: " << logSafeUri(url));
    } else {
        bool whitelisted = false;
        bool blacklisted = false;
        bool protectionListed = false;
        if (_filteringEnabled) {
            // The white list is asked first, so a URL on both lists counts as white-listed and the
            // black list is not consulted.
            if (listMatches(_settings->filteringWhiteList, url)) {
                _results.emplace_back(FilteringWhiteListed, calculateAction(FilteringWhiteListed));
                LOG4CPLUS_DEBUG(logger(), "MONITOR_WHITELIST matched: " << logSafeUri(url));
                whitelisted = true;
            } else if (listMatches(_settings->filteringBlackList, url)) {
                _results.emplace_back(FilteringBlackListed, calculateAction(FilteringBlackListed));
                LOG4CPLUS_DEBUG(logger(), "MONITOR_BLACKLIST matched: " << logSafeUri(url));
                blacklisted = true;
            }
        }
        // A black-listed URL is never let off by the protection white list.
        if (!blacklisted && _protectionEnabled && listMatches(_settings->protectionWhiteList, url)) {
            // This match also skips the categorizer, so no malware or phishing category is added
            // for the URL.
            _results.emplace_back(ProtectionWhiteListed, calculateAction(ProtectionWhiteListed));
            LOG4CPLUS_DEBUG(logger(), "PROTECTION_WHITELIST matched: " << logSafeUri(url));
            protectionListed = true;
        } else {
            // Reached by URLs on the filtering lists too. One on the filtering white list can
            // therefore still be denied for malware or phishing.
            std::vector<uint16_t> categories;
            LOG4CPLUS_TRACE(logger(), "Categorization start: " << std::time(nullptr));
            // A context without a categorizer is handled like a failed lookup: the error is logged
            // and the verdict rests on the list results alone.
            const bool categorized = _context.categorize && _context.categorize(url, categories);
            LOG4CPLUS_TRACE(logger(), "Categorization end: " << std::time(nullptr));
            if (categorized) {
                categoriesFiltering(categories, whitelisted);
            } else {
                LOG4CPLUS_ERROR(logger(), "Categorization URL failed");
            }
        }
        // Checked beforehand because describing the sample is work that is wasted when debug
        // logging is off.
        if (logger().isEnabledFor(log4cplus::DEBUG_LOG_LEVEL)) {
            LOG4CPLUS_DEBUG(logger(), "Sample " << describedSafely(*_sample, url) << ": whitelisted: " << whitelisted
                                                << ": protectionlisted: " << protectionListed
                                                << ", blacklisted: " << blacklisted);
        }
    }

    prepareSample();
    _filteringEnabled = configuredFiltering;
    return true;
}

// Adds a result for each category that counts. Malware and phishing go to the front even for a
// white-listed URL, the others to the back. With everything enabled, the categories 5, 40, 31 end
// up as 31, 40, 5, so of several at the front the last one received comes first.
void URLTech::categoriesFiltering(const std::vector<uint16_t>& categories, bool whitelisted)
{
    // Both start as skipped, so with protection off neither malware nor phishing gives a result,
    // whatever the detection switches say.
    bool skipMalware = true;
    bool skipPhishing = true;
    if (_protectionEnabled) {
        skipMalware = !_malwareDetection;
        skipPhishing = !_phishingDetection;
    }
    for (const uint16_t category : categories) {
        if (isMalware(category)) {
            if (!skipMalware) {
                _results.emplace_front(category, calculateAction(category));
            }
        } else if (category == Phishing) {
            if (!skipPhishing) {
                _results.emplace_front(category, calculateAction(category));
            }
        } else if (_filteringEnabled && !whitelisted) {
            _results.emplace_back(category, calculateAction(category));
        } else {
            LOG4CPLUS_TRACE(logger(), "Haven't taken into account action for category: "
                                          << category << " on filtering disabled or whitelisted.");
        }
    }
}

// The first rule that fits decides. Malware and phishing never reach the configured category
// lists: category 40 on the allowed list is still denied while protection and malware detection
// are on.
URLTech::RecommendedAction URLTech::calculateAction(uint16_t category) const
{
    if (isMalware(category)) {
        return _protectionEnabled && _malwareDetection ? DENY : ALLOW;
    }
    if (category == Phishing) {
        return _protectionEnabled && _phishingDetection ? DENY : ALLOW;
    }
    if (category == FilteringWhiteListed || category == ProtectionWhiteListed) {
        return ALLOW;
    }
    if (category == FilteringBlackListed) {
        return DENY;
    }
    if (!_filteringEnabled) {
        return ALLOW;
    }
    // The denied list is asked first, so a category on both lists is denied.
    if (holds(_deniedCategories, category)) {
        LOG4CPLUS_DEBUG(logger(), "Denied category match: " << logSafeUri(_sample->get(Sample::URL)));
        return DENY;
    }
    if (holds(_allowedCategories, category)) {
        LOG4CPLUS_DEBUG(logger(), "Allowed category match: " << logSafeUri(_sample->get(Sample::URL)));
        return ALLOW;
    }
    // Unknown means a category on neither configured list; with this switch off such a category is
    // allowed.
    if (_denyUnknown) {
        LOG4CPLUS_DEBUG(logger(), "Unknown category denied: " << logSafeUri(_sample->get(Sample::URL)));
        return DENY;
    }
    return ALLOW;
}

void URLTech::prepareSample()
{
    const std::string& url = _sample->get(Sample::URL);
    // The first denial in list order names the reason. If a black-listed URL also has category 40,
    // the list is 40, 1001 and the sample is reported as malware; with 1001 alone it becomes "PUI"
    // and "Undefined".
    const auto firstDeny =
        std::find_if(_results.begin(), _results.end(), [](const Result& result) { return result.second == DENY; });
    uint16_t category = 0;
    const char* classification = "";
    const char* malwareType = "";
    if (firstDeny != _results.end()) {
        _detected = true;
        category = firstDeny->first;
        if (isMalware(category)) {
            classification = "malware";
            malwareType = "MaliciousUrl";
        } else if (category == Phishing) {
            classification = "malware";
            malwareType = "PhisFraud";
        } else {
            classification = "PUI";
            malwareType = "Undefined";
        }
    }

    std::ostringstream text;
    for (const Result& result : _results) {
        text << result.first << ":" << result.second << ", ";
        // Each result is recorded on the sample, allowed ones and list codes such as 1000
        // included, not just the one that blocks.
        _sample->categories.push_back(result.first);
    }
    LOG4CPLUS_DEBUG(logger(), "URLTech:(" << logSafeUri(url) << ") result: " << text.str());

    if (_detected) {
        LOG4CPLUS_DEBUG(logger(), "Detected " << classification << " " << malwareType << " " << category << " : "
                                              << logSafeUri(url));
        _sample->set(Sample::RECOMMENDED_ACTION, "deny");
        _sample->set(Sample::CLASSIFICATION, classification);
        _sample->set(Sample::MALWARE_TYPE, malwareType);
        _sample->set(Sample::SUB_CLASSIFICATION, "");
        _sample->blockingCategory = category;
    } else {
        // Only the recommendation is written here; classification, malware type and blocking
        // category stay as they were.
        _sample->set(Sample::RECOMMENDED_ACTION, "allow");
    }
}

// Counts each result once. The flag is false for a denied result of a detected sample and true
// otherwise: 40 denied with 1000 allowed passes false, then true.
void URLTech::updateStatCounter()
{
    for (const Result& result : _results) {
        _context.neighbours.incUrlStatCounter(result.first, !(_detected && result.second == DENY));
    }
}

bool URLTech::listMatches(const std::vector<URLListEntry>& entries, const std::string& url)
{
    // Leaves before the URL is parsed, so an empty list costs nothing and logs no parse error.
    if (entries.empty()) {
        return false;
    }
    // The URL is parsed once for the whole list, not once per entry.
    const std::optional<Poco::URI> parsed = parsedUrl(url);
    if (!parsed) {
        return false;
    }
    const Poco::URI& target = *parsed;
    return std::any_of(entries.begin(), entries.end(), [&](const URLListEntry& entry) {
        // The length test is the same one matches() makes, so both ways of comparing agree.
        // Entries that failed to parse never match.
        if (url.size() < entry.text.size() || !entry.parsed) {
            return false;
        }
        // A URL without a scheme gives a bare entry no scheme to take: judged as the text.
        if (entry.bare && target.getScheme().empty()) {
            return matches(target, url.size(), entry.text);
        }
        const std::string& scheme = entry.bare || entry.uri.getScheme().empty() ? target.getScheme()
                                                                               : entry.uri.getScheme();
        return scheme == target.getScheme() && sameSite(target, entry.uri);
    });
}

// Compares one URL with one pattern given as text, by the rules listMatches() applies to entries
// parsed beforehand.
bool URLTech::compareURL(const std::string& url, const std::string& pattern)
{
    if (url.size() < pattern.size()) {
        return false;
    }
    const std::optional<Poco::URI> target = parsedUrl(url);
    return target && matches(*target, url.size(), pattern);
}

// Parses the pattern on each call, then requires equal schemes and leaves host and path to
// sameSite(). A pattern that cannot be parsed is logged and does not match.
bool URLTech::matches(const Poco::URI& target, size_t urlSize, const std::string& pattern)
{
    if (urlSize < pattern.size()) {
        return false;
    }
    Poco::URI entry;
    try {
        entry = Poco::URI(pattern);
        // A bare host, with or without a path, parses as a path: read it again under the
        // URL's scheme.
        if (entry.getAuthority().empty()) {
            entry = Poco::URI(target.getScheme() + "://" + pattern);
        }
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_ERROR(logger(), "Unable to parse URIs: " << logSafe(e.displayText()));
        return false;
    }
    // Covers a pattern that names a host but no scheme, such as "//a.example".
    if (entry.getScheme().empty()) {
        entry.setScheme(target.getScheme());
    }
    if (entry.getScheme() != target.getScheme()) {
        return false;
    }

    return sameSite(target, entry);
}

bool URLTech::sameSite(const Poco::URI& target, const Poco::URI& entry)
{
    const std::string& host = target.getHost();
    const std::string& wanted = entry.getHost();
    if (!host.ends_with(wanted) || (host.size() > wanted.size() && host[host.size() - wanted.size() - 1] != '.')) {
        return false;
    }
    const std::string& path = entry.getPath();
    // An entry without a path covers the whole host. Otherwise the path is compared as a plain
    // text prefix, so "/p" covers both "/p/x" and "/page".
    return path.empty() || target.getPath().starts_with(path);
}

} // namespace Tivor
