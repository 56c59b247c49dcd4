#pragma once

// What the advanced module's tests share: one data folder per test process (the data path
// is resolved once per process), fixed machine facts, and the configuration keys the engine
// control reads, reset to a valid state.

#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Verdane/MachineIdentity.h"

#include "hx/test/TestSupport.h"

#include <log4cplus/logger.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace hx::test::advanced {

// <data>/ with its trailing "/".
inline const std::string& dataFolder()
{
    static TempDir dir;
    static const std::string folder = [] {
        makeDataFolder(dir.path());
        ::setenv("APP_DATAPATH", dir.path().c_str(), 1);
        return Tivor::AppDataPath::GetAppDataPath().toString();
    }();
    return folder;
}

class FixedIdentity : public Tivor::Verdane::MachineIdentity {
public:
    std::string muid = "00112233-4455-6677-8899-aabbccddeeff";
    std::string host = "hxtest";
    std::string release = "6.1.0-test";
    Tivor::Util::SystemInfo::stringListPair interfaces;

    std::string getMuid() const override { return muid; }
    std::string getHostName() const override { return host; }
    Tivor::Util::SystemInfo::OSDescription getOSInfo() const override
    {
        Tivor::Util::SystemInfo::OSDescription os;
        std::strcpy(os.uname.sysname, "Linux");
        std::strcpy(os.uname.machine, "x86_64");
        std::strcpy(os.uname.release, release.c_str());
        os.version = release;
        return os;
    }
    Tivor::Util::SystemInfo::stringListPair getNetworkInterfaces() const override { return interfaces; }
};

inline Tivor::Configuration::ConfigurationManager& configuration()
{
    return Tivor::Configuration::ConfigurationManager::instance();
}

inline void setText(const std::string& key, const std::string& value)
{
    configuration().setString(Tivor::Configuration::IConfigurationManager::PROFILE_DEFAULT, key, value, true, false);
}

inline void setNumber(const std::string& key, uint64_t value)
{
    configuration().setUInt64(Tivor::Configuration::IConfigurationManager::PROFILE_DEFAULT, key, value, true, false);
}

inline void setFlag(const std::string& key, bool value)
{
    configuration().setBool(Tivor::Configuration::IConfigurationManager::PROFILE_DEFAULT, key, value, true, false);
}

inline bool flag(const std::string& key)
{
    return configuration().getBool(Tivor::Configuration::IConfigurationManager::PROFILE_DEFAULT, key, false);
}

// Sets the engine's debug-log switch: the "xev_engine" logger at trace or off.
inline void setEngineTrace(bool trace)
{
    log4cplus::Logger::getInstance("xev_engine").setLogLevel(trace ? log4cplus::TRACE_LOG_LEVEL
                                                                   : log4cplus::OFF_LOG_LEVEL);
}

// A configuration on which the engine may start, with no proxy and no pending event; set
// before an engine exists, so that no change reaches one.
inline void resetConfiguration()
{
    using namespace Tivor::Configuration;
    dataFolder();
    setFlag(module_vd_enable, true);
    setText(product_managed_device_id, "dev-1");
    setText(product_license_zazodizoz_id, "acc-7");
    setNumber(product_id, 0);
    setText(product_version, "");
    setFlag(proxy_enabled, false);
    setText(proxy_host, "");
    setNumber(proxy_port, 0);
    setText(proxy_user, "");
    setText(proxy_password, "");
    setFlag(module_vd_product_first_installation, false);
    setFlag(module_vd_product_upgrade, false);
    setEngineTrace(false);
}

} // namespace hx::test::advanced

namespace hx::test::advanced {

// The line with its ";"-separated field of that index replaced by "<date>" when it is an
// event date ("MM/DD/YYYY HH:MM:SS.ffffff0"); unchanged otherwise.
inline std::string withoutDate(const std::string& line, size_t index)
{
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        start = line.find(';', start);
        if (start == std::string::npos)
            return line;
        ++start;
    }
    const size_t end = line.find(';', start);
    const std::string date = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string shape = "00/00/0000 00:00:00.0000000";
    if (date.size() != shape.size() || date.back() != '0')
        return line;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = date[i] >= '0' && date[i] <= '9';
        if ((shape[i] == '0') != digit || (!digit && date[i] != shape[i]))
            return line;
    }
    return line.substr(0, start) + "<date>" + (end == std::string::npos ? "" : line.substr(end));
}

} // namespace hx::test::advanced
