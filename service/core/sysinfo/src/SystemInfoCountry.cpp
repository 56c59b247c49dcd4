/*
 * Finds the country code by asking a web service and keeps it in the default profile of the
 * configuration. checkCountryID asks only while no code is stored, and stores a reply only if
 * httpRequestGetCountryID accepts its status and text. A rejected reply leaves the setting empty,
 * so the next call asks again. Poco errors reach the caller as an HTTPException.
 */
#include "Tivor/Util/SystemInfo.h"

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/StreamCopier.h>
#include <Poco/String.h>
#include <Poco/URI.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace Tivor::Util {

namespace {

using Configuration::IConfigurationManager;
constexpr auto DefaultProfile = IConfigurationManager::PROFILE_DEFAULT;

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance("main");
}

// Guards the address below. Readers take a copy under the lock, so a request runs without holding
// it and a change applies from the next request on.
std::mutex urlMutex;
std::string countryServiceUrl = SystemInfo::CountryServiceUrl;

std::string currentCountryServiceUrl()
{
    std::lock_guard<std::mutex> lock(urlMutex);
    return countryServiceUrl;
}

// A country code is a few letters (or "-" for an unknown country); anything else is some
// page that must not be stored as one.
bool isCountryCode(const std::string& text)
{
    return !text.empty() && text.size() <= 8
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c) || c == '-'; });
}

} // namespace

void SystemInfo::setCountryServiceUrl(const std::string& url)
{
    std::lock_guard<std::mutex> lock(urlMutex);
    countryServiceUrl = url;
}

bool SystemInfo::checkCountryID(IConfigurationManager& configuration)
{
    // A stored "-" is not empty either, so an unknown country is not asked for again.
    if (!configuration.getString(DefaultProfile, Configuration::product_country_id, false).empty())
        return true;
    LOG4CPLUS_TRACE(logger(), "Sending request to get countryID");
    // This may throw; then nothing is stored and the error line below is not written.
    const std::string code = httpRequestGetCountryID(configuration);
    if (!code.empty()) {
        configuration.setString(DefaultProfile, Configuration::product_country_id, code, false, false);
        return true;
    }
    LOG4CPLUS_ERROR(logger(), "Empty country code.");
    return false;
}

std::string SystemInfo::httpRequestGetCountryID(IConfigurationManager& configuration)
{
    std::string result;
    try {
        const bool proxyEnabled = configuration.getBool(DefaultProfile, Configuration::proxy_enabled, false);
        const Poco::URI uri(currentCountryServiceUrl());
        Poco::Net::HTTPClientSession session(uri.getHost(), uri.getPort());
        const std::string path = uri.getPathAndQuery();
        if (path.empty()) {
            LOG4CPLUS_ERROR(logger(), "URI path empty, cannot make a request.");
            return {};
        }
        if (proxyEnabled) {
            Poco::Net::HTTPClientSession::ProxyConfig proxy;
            proxy.host = configuration.getString(DefaultProfile, Configuration::proxy_host, false);
            // Keeps the low 16 bits, the width of a port, so a stored 65537 would become 1.
            proxy.port = static_cast<Poco::UInt16>(configuration.getUInt64(DefaultProfile, Configuration::proxy_port, false) & 0xFFFF);
            proxy.username = configuration.getString(DefaultProfile, Configuration::proxy_user, false);
            proxy.password = configuration.getString(DefaultProfile, Configuration::proxy_password, false);
            // The proxy has to be set before sendRequest, which opens the connection.
            session.setProxyConfig(proxy);
        }
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& body = session.receiveResponse(response);
        // This status gets a log line of its own and returns before the body is read. Other
        // failures go through the range check below.
        if (response.getStatus() == Poco::Net::HTTPResponse::HTTP_UNAUTHORIZED) {
            LOG4CPLUS_ERROR(logger(), "Unable to get response from " << uri.getHost());
            return {};
        }
        Poco::StreamCopier::copyToString(body, result, 8192);
        // Removes newlines inside the text as well, so "E\nS\n" becomes "ES". The trim then takes
        // the outer blanks, turning "  -  " into "-".
        result.erase(std::remove(result.begin(), result.end(), '\n'), result.end());
        Poco::trimInPlace(result);
        const int status = static_cast<int>(response.getStatus());
        // Both tests are needed: a 500 may carry "ES" as its body, and a 200 may carry the HTML
        // page of a captive portal.
        if (status < 200 || status > 299 || !isCountryCode(result))
            result.clear();
        return result;
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_ERROR(logger(), "An error occurred while getting countryID: " << e.name() << "/" << e.message() << " " << e.code());
        // Callers have one exception type to catch for all Poco errors. The original's name,
        // message and code are carried over, with 105 in place of a code of 0.
        throw Poco::Net::HTTPException("Error getting info from server: " + std::string(e.name()) + "/" + e.message(),
                                       e.code() != 0 ? e.code() : 105);
    } catch (...) {
        LOG4CPLUS_ERROR(logger(), "Unknown error on gettting countryID");
        return result;
    }
}

} // namespace Tivor::Util
