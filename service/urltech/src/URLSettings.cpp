/*
 * Gathers the configuration values a URL analysis needs into one snapshot and hands it out through
 * a shared pointer. Given a change announcement, URLSettings keeps the last snapshot and reads
 * again only after a key it uses has changed; without one, each call reads afresh. A new snapshot
 * replaces the pointer and does not alter the old object, so an analysis that already holds one
 * keeps consistent values to its end.
 */
#include "Tivor/URLTech/URLSettings.h"

#include "Tivor/Base/LogText.h"

#include <Poco/Delegate.h>
#include <Poco/Exception.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <set>

namespace Tivor {

using Configuration::IConfigurationManager;

namespace {

constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;

// Gives one entry per configured string, in the configured order. A string that cannot be parsed
// is logged and kept with parsed unset, so matching can pass over it.
std::vector<URLListEntry> readList(IConfigurationManager& configuration, const char* key)
{
    std::vector<URLListEntry> list;
    for (std::string& text : configuration.getStringList(P0, key, false)) {
        URLListEntry entry;
        try {
            entry.uri = Poco::URI(text);
            // A bare host parses as a path; its host and path do not depend on the scheme put
            // in front of it, which is the matched URL's.
            if (entry.uri.getAuthority().empty()) {
                entry.uri = Poco::URI("http://" + text);
                entry.bare = true;
            }
            // Set after both parses, so an exception from either one leaves the entry marked as
            // unparsed.
            entry.parsed = true;
        } catch (const Poco::Exception& e) {
            LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("url_tech"),
                            "Unable to parse URIs: " << logSafe(e.displayText()));
        }
        // Moved only now, because the parsing above still needs the string.
        entry.text = std::move(text);
        list.push_back(std::move(entry));
    }
    return list;
}

} // namespace

std::shared_ptr<const URLSettingsValues> URLSettingsValues::read(IConfigurationManager& configuration)
{
    auto values = std::make_shared<URLSettingsValues>();
    values->malwareDetection = configuration.getBool(P0, "engine.url.detect.malware.enable", false);
    values->phishingDetection = configuration.getBool(P0, "engine.url.detect.phishing.enable", false);
    values->denyUnknown = configuration.getBool(P0, "engine.url.filtering.deny.unknown.enable", false);
    values->filteringEnabled = configuration.getBool(P0, "protection.url.filtering.enable", false);
    values->protectionEnabled = configuration.getBool(P0, "protection.url.malware.enable", false);
    values->deniedCategories = configuration.getUInt64List(P0, "engine.url.filtering.deny.category.list", false);
    values->allowedCategories = configuration.getUInt64List(P0, "engine.url.filtering.allow.category.list", false);
    values->productWhiteList = readList(configuration, "engine.url.product.white.list");
    values->filteringWhiteList = readList(configuration, "engine.url.filtering.white.list");
    values->filteringBlackList = readList(configuration, "engine.url.filtering.black.list");
    values->protectionWhiteList = readList(configuration, "engine.url.filtering.protection.white.list");
    return values;
}

URLSettings::URLSettings(IConfigurationManager& configuration, Changes* changes)
    : _configuration(configuration), _changes(changes)
{
    if (_changes != nullptr)
        *_changes += Poco::delegate(this, &URLSettings::onConfigChanged);
}

URLSettings::~URLSettings()
{
    // The delegate built here equals the registered one, since it names the same object and
    // method; that is how the event finds what to remove.
    if (_changes != nullptr)
        *_changes -= Poco::delegate(this, &URLSettings::onConfigChanged);
}

std::shared_ptr<const URLSettingsValues> URLSettings::current()
{
    if (_changes == nullptr)
        return URLSettingsValues::read(_configuration);
    // Held during the read as well, so a second caller waits for the new snapshot and is not given
    // the old one meanwhile.
    std::lock_guard lock(_mutex);
    // Cleared before reading, so a change announced during the read makes the next call read
    // again.
    if (_stale.exchange(false))
        _values = URLSettingsValues::read(_configuration);
    return _values;
}

// Only sets the flag and does not take the mutex, so an announcement never waits for a read in
// progress. The reading is left to the next current().
void URLSettings::onConfigChanged(const void*, const std::string& key)
{
    // Must name the same keys as URLSettingsValues::read. A key read there but left out here would
    // keep its old value until some listed key changed.
    static const std::set<std::string, std::less<>> read = {
        "engine.url.detect.malware.enable",         "engine.url.detect.phishing.enable",
        "engine.url.filtering.deny.unknown.enable", "protection.url.filtering.enable",
        "protection.url.malware.enable",            "engine.url.filtering.deny.category.list",
        "engine.url.filtering.allow.category.list", "engine.url.product.white.list",
        "engine.url.filtering.white.list",          "engine.url.filtering.black.list",
        "engine.url.filtering.protection.white.list"};
    if (read.contains(key))
        _stale = true;
}

} // namespace Tivor
