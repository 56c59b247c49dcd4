#pragma once

#include <Poco/Path.h>

#include <string>

namespace Tivor {

// The installation folder and the data folder every component resolves its files against.
// Both are computed once per process; later calls return a copy of the cached path.
class AppDataPath {
public:
    static constexpr const char* DefaultDataPath = "/var/lib/halvex/";

    // APP_DATAPATH when set and non-empty (made absolute), else /var/lib/halvex/.
    static Poco::Path GetAppDataPath();
    // APP_PATH when set and non-empty (made absolute), else the parent of the executable's folder.
    static Poco::Path GetGeneralAppPath();

    // Uncached resolution, for callers that must see the environment as it is now.
    static Poco::Path resolveAppDataPath(const char* appDataPathEnv);
    static Poco::Path resolveGeneralAppPath(const char* appPathEnv, const std::string& executable);

    // Path of the running executable (/proc/self/exe).
    static std::string executablePath();
};

// The product's own Squid: its configuration and the pid file it names (pid_filename).
std::string squidConfigPath(); // <data>/etc/squid.conf
std::string squidPidPath();    // <data>/run/squid.pid
// The extra authorities every HTTPS client of the product trusts beside the system store.
std::string caFolderPath(); // <data>/etc/ca/
// The ACL channel between the service and the proxy's ACL helpers: ipc://<data>/run/hx_acl.ipc.
// In the root-owned run folder, so only root can bind it.
std::string aclChannelEndpoint();

} // namespace Tivor
