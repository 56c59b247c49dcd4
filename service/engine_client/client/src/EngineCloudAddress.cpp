/*
 * Checks the cloud address, puts it into the engine's settings text and derives the address for
 * the connectivity test. Writing goes through the check first, then replaces the old address line
 * in the text read from disk, and saves only a changed result. A refused address is treated as an
 * empty one, so it also removes an address written earlier. The functions keep no state between
 * calls.
 */
#include "Tivor/QIVAPI/EngineCloudAddress.h"

#include "Tivor/Base/AtomicFile.h"
#include "Tivor/Base/LogText.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <sstream>

namespace Tivor::QIVAPI {

namespace {

constexpr const char* Key = "ras_url=";

bool loopbackHost(const std::string& host)
{
    Poco::Net::IPAddress address;
    return Poco::Net::IPAddress::tryParse(host, address) && address.isLoopback();
}

// The engine takes a key after any run of white space at the start of the line.
bool isAddressLine(const std::string& line)
{
    const size_t start = line.find_first_not_of(" \t");
    return start != std::string::npos && line.compare(start, std::char_traits<char>::length(Key), Key) == 0;
}

} // namespace

bool EngineCloudAddress::acceptable(const std::string& url)
{
    // The longest address gives a line of 1009 characters: a tab, the 8 of the key and 1000 of the
    // URL.
    if (url.empty() || url.size() > MaxLength)
        return false;
    // Rules out line breaks, which would start a settings line of their own. Bytes from 0x80 up
    // fail whether char is signed or not.
    if (!std::all_of(url.begin(), url.end(), [](char c) { return c > ' ' && c < 0x7f; }))
        return false;
    // The URI constructor throws on malformed text, which counts as a refusal.
    try {
        const Poco::URI uri(url);
        if (uri.getHost().empty() || !uri.getUserInfo().empty() || !uri.getFragment().empty())
            return false;
        if (uri.getScheme() == "https")
            return true;
        return uri.getScheme() == "http" && loopbackHost(uri.getHost());
    } catch (const Poco::Exception&) {
        return false;
    }
}

std::string EngineCloudAddress::withAddress(const std::string& settings, const std::string& url)
{
    std::istringstream in(settings);
    std::string out;
    // Each kept line gets a line break, so a last line without one gains it and the new address
    // cannot run into it.
    for (std::string line; std::getline(in, line);) {
        if (!isAddressLine(line))
            out += line + "\n";
    }
    if (!url.empty())
        out += "\t" + std::string(Key) + url + "\n";
    return out;
}

bool EngineCloudAddress::write(const std::string& path, const std::string& url, log4cplus::Logger& logger)
{
    bool refused = false;
    std::string address = url;
    if (!address.empty() && !acceptable(address)) {
        LOG4CPLUS_ERROR(logger, "Cloud query address refused, the engine runs without it: " << logSafeUri(address));
        address.clear();
        refused = true;
    }
    try {
        // Without the file and without an address there is nothing the engine would read.
        if (address.empty() && !Poco::File(path).exists())
            return !refused;
        std::string settings;
        {
            // Throws when the file is missing, so a given address with no settings file ends in
            // the handler below and returns false.
            Poco::FileInputStream in(path);
            Poco::StreamCopier::copyToString(in, settings);
        }
        const std::string updated = withAddress(settings, address);
        if (updated != settings)
            writeFileAtomically(path, updated, 0600);
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_ERROR(logger, "Cannot put the cloud query address into " << path << ": " << e.displayText());
        return false;
    }
    if (!address.empty())
        LOG4CPLUS_INFO(logger, "Cloud query address for the engine: " << logSafeUri(address));
    return !refused;
}

std::string EngineCloudAddress::connectivityUrl(const std::string& url)
{
    if (!acceptable(url))
        return {};
    const Poco::URI uri(url);
    Poco::URI test;
    test.setScheme("http");
    test.setHost(uri.getHost());
    if (uri.getScheme() == "http")
        test.setPort(uri.getPort());
    test.setPath("/");
    return test.toString();
}

} // namespace Tivor::QIVAPI
