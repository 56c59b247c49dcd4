#pragma once

#include "Tivor/Configuration/IConfigurationManager.h"

#include <Poco/BasicEvent.h>
#include <Poco/URI.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tivor {

// One entry of a URL list, parsed when the list is read rather than at every match.
struct URLListEntry {
    std::string text;
    // False when the text is no URI at all; such an entry matches nothing.
    bool parsed = false;
    // A bare host, with or without a path: it takes the scheme of the URL it is matched against.
    bool bare = false;
    Poco::URI uri;
};

// What a URL analysis reads of the configuration, as one consistent set.
struct URLSettingsValues {
    bool malwareDetection = false;
    bool phishingDetection = false;
    bool denyUnknown = false;
    bool filteringEnabled = false;
    bool protectionEnabled = false;
    std::vector<Poco::UInt64> deniedCategories;
    std::vector<Poco::UInt64> allowedCategories;
    std::vector<URLListEntry> productWhiteList;
    std::vector<URLListEntry> filteringWhiteList;
    std::vector<URLListEntry> filteringBlackList;
    std::vector<URLListEntry> protectionWhiteList;

    // Everything read from the configuration now.
    static std::shared_ptr<const URLSettingsValues> read(Configuration::IConfigurationManager& configuration);
};

// The URL analysis settings, read from the configuration once and again after it announces a
// change: a configuration read goes through the JSON tree and costs far more than the analysis
// itself. Without an announcement to follow, every call reads anew. Safe for many threads.
class URLSettings {
public:
    using Changes = Poco::BasicEvent<const std::string>;

    // The configuration must outlive this object; it follows `changes` (the configuration's own
    // announcement) until destroyed.
    URLSettings(Configuration::IConfigurationManager& configuration, Changes* changes);
    ~URLSettings();
    URLSettings(const URLSettings&) = delete;
    URLSettings& operator=(const URLSettings&) = delete;

    std::shared_ptr<const URLSettingsValues> current();

private:
    void onConfigChanged(const void* sender, const std::string& key);

    Configuration::IConfigurationManager& _configuration;
    Changes* _changes;
    std::atomic<bool> _stale{true};
    std::mutex _mutex;
    std::shared_ptr<const URLSettingsValues> _values;
};

} // namespace Tivor
