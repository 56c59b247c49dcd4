#include "DaemonConfig.h"

#include "QivapiLogger.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace Tivor::QivapiDaemon {

namespace {

constexpr std::size_t kLineBuffer = 20480;
constexpr std::size_t kPathBuffer = 1024;

bool exists(const std::string& path)
{
    return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

// Decimal digits up to the first non-digit.
std::uint32_t number(const std::string& value)
{
    std::uint32_t n = 0;
    for (char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n;
}

bool setParameter(const std::string& key, const std::string& value, DAEMON_CONFIG& config)
{
    if (key == "port")
        config.port = number(value);
    else if (key == "debug") {
        config.debug = number(value);
        LOGGER_EnableLog(config.debug != 0);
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
    else if (key == "socket")
        config.socket = value;
    else
        return false;
    return true;
}

} // namespace

bool CONFIG_LoadConfiguration(const std::string& path, DAEMON_CONFIG& config)
{
    config = DAEMON_CONFIG{};
    std::string file = path;
    if (!exists(file))
        file = kDefaultConfigFile;
    if (!exists(file)) {
        LOGGER_log("qivapi-daemon ERROR: Cannot locate configuration file. Aborting.");
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(file.c_str(), "re"), std::fclose);
    if (!in) {
        LOGGER_log("qivapi-daemon ERROR: Cannot locate configuration file. Aborting.");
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
        if (eq == std::string::npos)
            continue;
        if (!inSection)
            return false;
        std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (value.empty())
            return false;
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!setParameter(key, value, config))
            return false;
    }
    return true;
}

DaemonOptions parseOptions(const std::vector<std::string>& args)
{
    DaemonOptions o;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.empty() || a[0] != '-')
            continue;
        if (a.size() == 1) {
            o.action = DaemonOptions::Action::BadFlag;
            o.badFlag = a;
            return o;
        }
        if (a == "--stop") {
            o.action = DaemonOptions::Action::Stop;
            continue;
        }
        if (a == "--nodaemon") {
            o.nodaemon = true;
            continue;
        }
        if (a[1] == '-')
            continue;  // other long options are ignored
        switch (a[1]) {
        case 'c':
            if (i + 1 < args.size()) {
                o.configPath = args[++i].substr(0, kPathBuffer - 1);
            }
            break;
        case 'h':
            o.action = DaemonOptions::Action::Help;
            return o;
        case 'v':
            o.action = DaemonOptions::Action::Version;
            return o;
        default:
            o.action = DaemonOptions::Action::BadFlag;
            o.badFlag = a;
            return o;
        }
    }
    return o;
}

} // namespace Tivor::QivapiDaemon
