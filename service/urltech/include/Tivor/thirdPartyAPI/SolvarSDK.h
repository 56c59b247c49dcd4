#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tivor::thirdPartyAPI {

// The client of the URL classification library, one per process. Stand-in until the library
// is wired: it never has a main object, so every URL is judged by the lists alone.
class SolvarSDK {
public:
    static SolvarSDK& instance();

    // False: there is no library to build a main object from.
    bool initialize();
    bool solvarSDKInit();
    // Appends the URL's category ids to the vector. Without a main object it logs so and
    // answers true with nothing appended, as the real client does when disconnected.
    bool categorizeUrl(const std::string& url, std::vector<uint16_t>& categories);
    void loadRozIzuCache(const std::string& path);
    void cleanup();
    bool isInitialized();

private:
    SolvarSDK() = default;
};

} // namespace Tivor::thirdPartyAPI
