#pragma once

#include <cstdint>
#include <string>
#include <sys/utsname.h>
#include <utility>
#include <vector>

namespace Tivor::Configuration {
class IConfigurationManager;
}

namespace Tivor::Util {

// Facts about the machine. Every operation is static and may be called from any thread.
class SystemInfo {
public:
    using stringList = std::vector<std::string>;
    // first: "address,mac" per IPv4 interface with a MAC address; second: plain IPv4 and IPv6 addresses.
    using stringListPair = std::pair<stringList, stringList>;

    struct OSDescription {
        // 0 unknown or another Linux, 1 Fedora family, 2 Ubuntu family, 3 not Linux
        int32_t family = 0;
        utsname uname{};
        std::string version;
    };

    static constexpr const char* MuidFallback = "00000000000000000000000000000000";

    // The machine identifier, computed once per process (the fallback included).
    static std::string getMuid();
    static std::string calculateMuid();

    // The host name, read once it is non-empty.
    static std::string getHostName();

    static stringListPair getNetworkInterfaces();

    // The machine's country as the look-up service reports it, kept in "product.country.id";
    // asked for only while that key is empty. True when the key holds a code on return.
    // Transport failures throw Poco::Net::HTTPException.
    // The argument-less forms read the process's configuration; the service's roof defines
    // them, since only it knows which configuration that is.
    static bool checkCountryID();
    static bool checkCountryID(Configuration::IConfigurationManager& configuration);
    // One request to the look-up service; the code, or an empty text for anything that is
    // not a successful reply carrying a code.
    static std::string httpRequestGetCountryID();
    static std::string httpRequestGetCountryID(Configuration::IConfigurationManager& configuration);

    static constexpr const char* CountryServiceUrl = "http://geo.halvex.com/country";
    // Another look-up service, for tests.
    static void setCountryServiceUrl(const std::string& url);

    static OSDescription getOSInfo();
    // The same against another os-release file, for tests.
    static OSDescription getOSInfo(const std::string& osReleasePath);

    // Mount points of network file systems.
    static stringList networkMountsList();
    static stringList networkMountsList(const std::string& mountInfoPath);
};

} // namespace Tivor::Util
