#pragma once

#include "Tivor/Configuration/IConfigurationManager.h"
#include "Tivor/Sample/Tech.h"
#include "Tivor/URLTech/URLSettings.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tivor {

namespace Intercept {
class TechNeighbours;
}

class Sample;
class URLScheduler;

// Appends the URL's category ids; false when the classification failed.
using URLCategorizer = std::function<bool(const std::string& url, std::vector<uint16_t>& categories)>;

// What a URL analysis uses of the modules around it, held by the technology engine and
// handed to every URLTech it makes. All of it must outlive the technologies.
struct URLTechContext {
    Configuration::IConfigurationManager& configuration;
    URLScheduler& scheduler;
    URLCategorizer categorize;
    Intercept::TechNeighbours& neighbours;
    // Where the settings come from once per change; without it each technology reads them.
    URLSettings* settings = nullptr;
};

// The URL analysis technology for one web request: matches the URL against the product,
// filtering and protection lists, weighs its categories against the configured rules, keeps
// list and category filtering inside the schedule's windows and writes the verdict into the
// sample. Settings and lists are taken once at construction, so one analysis sees one
// configuration. Used by one thread.
class URLTech : public Tech {
public:
    enum RecommendedAction : int { ALLOW = 0, DENY = 1 };
    using Result = std::pair<uint16_t, RecommendedAction>;

    URLTech(Sample* sample, const URLTechContext& context);

    // Always true: a URL that cannot be judged is allowed by the lists' absence, not failed.
    bool analyze() override;
    // One URL statistics entry per result, counted allowed unless it is what denied the URL.
    void updateStatCounter() override;

    RecommendedAction calculateAction(uint16_t category) const;
    // Security categories go to the front (last returned first), the others to the back,
    // weighed only while filtering applies and the URL is not white-listed.
    void categoriesFiltering(const std::vector<uint16_t>& categories, bool whitelisted);
    void prepareSample();

    // A list entry against a URL: a bare host matches it and its sub-domains under the URL's
    // scheme; a path matches as a plain prefix. Port, user, query and fragment are ignored and
    // there are no wildcards.
    static bool compareURL(const std::string& url, const std::string& pattern);

private:
    static bool listMatches(const std::vector<URLListEntry>& entries, const std::string& url);
    // compareURL over a URL already parsed, urlSize being the length of its text.
    static bool matches(const Poco::URI& target, size_t urlSize, const std::string& pattern);
    // The host and path test of compareURL, schemes already settled.
    static bool sameSite(const Poco::URI& target, const Poco::URI& entry);

    Sample* _sample;
    URLTechContext _context;
    std::shared_ptr<const URLSettingsValues> _settings;
    bool _detected = false;
    bool _malwareDetection;
    bool _phishingDetection;
    bool _denyUnknown;
    bool _filteringEnabled;
    bool _protectionEnabled;
    std::vector<Poco::UInt64> _deniedCategories;
    std::vector<Poco::UInt64> _allowedCategories;
    std::deque<Result> _results;
};

} // namespace Tivor
