/*
 * Fills a DAEMON_CONFIG from a text file of key=value lines. loadDaemonIni resets the struct,
 * settles on a file, then strips each line and passes its key, lowercased, and its value to
 * setParameter, which writes the matching field. The first refused line ends the load with false,
 * and fields set before it stay set, so a caller should use the struct only after true. Only a
 * file that is missing or cannot be opened reaches onError; a refused line is reported by the
 * return value alone.
 */
#include "DaemonIni.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace Tivor::QivapiDaemon {

namespace {

constexpr std::size_t kLineBuffer = 20480;

bool exists(const std::string& path)
{
    return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

// Decimal digits up to the first non-digit.
std::uint32_t number(const std::string& value)
{
    // Text with no leading digit gives 0: "60s" reads as 60, "abc" as 0.
    std::uint32_t n = 0;
    for (char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n;
}

bool setParameter(const std::string& key, const std::string& value, DAEMON_CONFIG& config, const IniHooks& hooks)
{
    if (key == "port")
        config.port = number(value);
    else if (key == "debug") {
        config.debug = number(value);
        // Called at once, so the switch already holds while later lines are read and stays in
        // force even if one of them fails the load.
        if (hooks.onDebug != nullptr)
            hooks.onDebug(config.debug != 0);
    } else if (key == "qivapi_path")
        config.qivapi_path = value;
    else if (key == "log_path")
        config.log_path = value;
    else if (key == "working_dir")
        config.working_dir = value;
    else if (key == "inactivitytimeout")
        config.inactivitytimeout = number(value);
    else if (key == "aborttimeout")
        config.aborttimeout = number(value);
    else if (key == "sweepinterval")
        config.sweepinterval = number(value);
    else if (key == "requesttimeout")
        config.requesttimeout = number(value);
    else if (key == "socket")
        config.socket = value;
    else
        return false;
    return true;
}

} // namespace

bool loadDaemonIni(const std::string& path, DAEMON_CONFIG& config, const IniHooks& hooks)
{
    // Keys absent from the file keep the struct's defaults, not values from an earlier load.
    config = DAEMON_CONFIG{};
    std::string file = path;
    if (!exists(file))
        file = kDefaultConfigFile;
    if (!exists(file)) {
        if (hooks.onError != nullptr)
            hooks.onError("qivapi-daemon ERROR: Cannot locate configuration file. Aborting.");
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(file.c_str(), "re"), std::fclose);
    if (!in) {
        if (hooks.onError != nullptr)
            hooks.onError("qivapi-daemon ERROR: Cannot locate configuration file. Aborting.");
        return false;
    }
    auto buffer = std::make_unique<char[]>(kLineBuffer);
    bool inSection = false;
    while (std::fgets(buffer.get(), kLineBuffer, in.get()) != nullptr) {
        std::string line = buffer.get();
        const std::size_t start = line.find_first_not_of(" \t");
        line.erase(0, start == std::string::npos ? line.size() : start);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (line.find("[SYSTEM]") == std::string::npos)
                return false;
            inSection = true;
            continue;
        }
        const std::size_t eq = line.find('=');
        // Skipped rather than refused, even before the section header.
        if (eq == std::string::npos)
            continue;
        if (!inSection)
            return false;
        // Blanks around '=' are kept: "port =80" yields the key "port ", which setParameter does
        // not know, so the load fails.
        std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        // To get a default, leave the key out; "socket=" is an error.
        if (value.empty())
            return false;
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!setParameter(key, value, config, hooks))
            return false;
    }
    return true;
}

} // namespace Tivor::QivapiDaemon
