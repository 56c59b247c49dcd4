/*
 * Works out the service's data folder and installation folder, and builds the paths of the squid
 * files and the channel endpoint from the data folder. The resolve methods take the environment
 * text as a parameter and keep no state, while the two Get methods read the environment on first
 * use, under one shared mutex, and cache the result for the life of the process. Folder paths end
 * in a slash, so the path functions append names directly.
 */
#include "Tivor/Base/AppDataPath.h"

#include "Tivor/Proc/ProcessInfo.h"

#include <Poco/Path.h>

#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace Tivor {

namespace {

Poco::Path absoluteFolder(const std::string& text)
{
    Poco::Path path(text);
    // Without this Poco would take the last part of "/tmp/hx-data" for a file name, and the text
    // form would lack its closing slash.
    path.makeDirectory();
    return path.absolute();
}

std::mutex& pathMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

Poco::Path AppDataPath::resolveAppDataPath(const char* appDataPathEnv)
{
    if (appDataPathEnv != nullptr && *appDataPathEnv != '\0')
        return absoluteFolder(appDataPathEnv);
    return Poco::Path(DefaultDataPath);
}

Poco::Path AppDataPath::resolveGeneralAppPath(const char* appPathEnv, const std::string& executable)
{
    if (appPathEnv != nullptr && *appPathEnv != '\0')
        return absoluteFolder(appPathEnv);
    // Programs are installed in <installation>/bin/.
    Poco::Path path = Poco::Path(executable).absolute().parent();
    // For /opt/hx/bin/hx_service, parent() gives /opt/hx/bin/ and this step leaves /opt/hx/.
    path.popDirectory();
    return path;
}

std::string AppDataPath::executablePath()
{
    return Proc::executablePath(::getpid());
}

Poco::Path AppDataPath::GetAppDataPath()
{
    static Poco::Path dataPath;
    static bool computed = false;
    std::lock_guard<std::mutex> lock(pathMutex());
    if (!computed) {
        dataPath = resolveAppDataPath(std::getenv("APP_DATAPATH"));
        // Set last, so a resolve that throws leaves the next call to try again.
        computed = true;
    }
    return dataPath;
}

Poco::Path AppDataPath::GetGeneralAppPath()
{
    static Poco::Path appPath;
    static bool computed = false;
    std::lock_guard<std::mutex> lock(pathMutex());
    if (!computed) {
        appPath = resolveGeneralAppPath(std::getenv("APP_PATH"), executablePath());
        computed = true;
    }
    return appPath;
}

std::string squidConfigPath()
{
    return AppDataPath::GetAppDataPath().toString() + "etc/squid.conf";
}

std::string squidPidPath()
{
    return AppDataPath::GetAppDataPath().toString() + "run/squid.pid";
}

std::string caFolderPath()
{
    return AppDataPath::GetAppDataPath().toString() + "etc/ca/";
}

std::string aclChannelEndpoint()
{
    return "ipc://" + AppDataPath::GetAppDataPath().toString() + "run/hx_acl.ipc";
}

} // namespace Tivor
