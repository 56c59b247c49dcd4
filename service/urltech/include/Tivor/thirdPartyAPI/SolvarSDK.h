#pragma once

#include "RAVOSDK/CPtr.h"
#include "RAVOSDK/IMain.h"

#include <Poco/RWLock.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tivor {
class CheckpointManager;
namespace Configuration {
class ConfigurationManager;
}
} // namespace Tivor

namespace Tivor::thirdPartyAPI {

// The service's one client of the URL classification library, which it loads by path: the
// connection string from the configuration, the main object with the service's host-name
// resolution, and the categories of a URL. Classifications share the lock; building, reloading
// and releasing the main object take it alone and wait for them.
class SolvarSDK {
public:
    struct Collaborators {
        Configuration::ConfigurationManager& configuration;
        // Records the library's initialisation, so a crash inside it leads to safe mode.
        CheckpointManager& checkpoints;
        // What a resolver centre out of reach sets off.
        std::function<void()> goOffline;
        std::string libraryPath;
    };

    static SolvarSDK& instance();

    explicit SolvarSDK(Collaborators collaborators);
    ~SolvarSDK();
    SolvarSDK(const SolvarSDK&) = delete;
    SolvarSDK& operator=(const SolvarSDK&) = delete;

    bool initialize();
    // Appends the URL's category ids. True with nothing appended when there is no main object;
    // false when the library failed.
    bool categorizeUrl(const std::string& url, std::vector<uint16_t>& categories);
    // The category's name in the list the centre publishes to the library, in the list's own
    // language; empty when there is no main object, no list yet or no such entry.
    std::string categoryName(uint16_t category);
    void loadRozIzuCache(const std::string& path);
    void onConfigChanged(const std::string& key);
    void cleanup();
    bool isInitialized();

    // Resolves the IPv4 addresses of a resolver centre for the library: at most count entries,
    // each in network order; the canonical name in the buffer. -1 when the name does not resolve.
    static int32_t getHostByNameCallback(const char* name, RAVOSDK::SDK_IPBufferArrayType* buffer, int32_t count);

private:
    friend class SolvarSDKPeer;

    // With the lock held alone.
    bool solvarSDKInit();
    // False when the credential or the pattern cannot be written into the string.
    bool connectionString(std::string& out);
    void addProxyParameters(std::string& connection);

    Collaborators _collaborators;
    Poco::RWLock _lock;
    RAVOSDK::CPtr<RAVOSDK::IMain> _main;
};

} // namespace Tivor::thirdPartyAPI
