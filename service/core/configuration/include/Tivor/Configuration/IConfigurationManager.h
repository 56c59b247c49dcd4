#pragma once

#include <Poco/Types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tivor::Configuration {

// The value type an option is registered with.
enum CONFIG_VALUE_TYPE : int32_t {
    TYPE_UINT64 = 0,
    TYPE_BOOL = 1,
    TYPE_STRING = 2,
    TYPE_DOUBLE = 3,
    TYPE_STRING_LIST = 4,
    TYPE_UINT64_LIST = 5,
};

// Typed access to the settings, by profile and dotted key ("engine.cache.enable").
//
// Reads resolve locked value, user value of the profile, user value of the default
// profile, factory value, in that order. Writes validate the value against the option's
// type, honour locks and permissions and return false when refused.
//
// Modules pass checkReadPermission/checkWritePermission false; the service API's handlers
// pass true. Product rules write with ignoreLock true.
class IConfigurationManager {
public:
    enum CONFIG_PROFILE : int32_t {
        PROFILE_DEFAULT = 0,
        PROFILE_ON_EXEC = 1,
        PROFILE_ON_ACCESS = 2,
        PROFILE_ON_DEMAND = 3,
        PROFILE_PERMANENT_PROTECTION = 4,
        PROFILE_ON_PREFETCH = 5,
    };

    virtual bool isKeyExists(CONFIG_PROFILE profile, const std::string& key) const = 0;
    virtual bool getKeyType(CONFIG_PROFILE profile, const std::string& key, CONFIG_VALUE_TYPE& type) const = 0;

    virtual Poco::UInt64 getUInt64(CONFIG_PROFILE profile, const std::string& key, bool checkReadPermission) const = 0;
    virtual bool getBool(CONFIG_PROFILE profile, const std::string& key, bool checkReadPermission) const = 0;
    virtual std::string getString(CONFIG_PROFILE profile, const std::string& key, bool checkReadPermission) const = 0;
    virtual double getDouble(CONFIG_PROFILE profile, const std::string& key, bool checkReadPermission) const = 0;
    virtual std::vector<std::string> getStringList(CONFIG_PROFILE profile, const std::string& key,
                                                   bool checkReadPermission) const = 0;
    virtual std::vector<Poco::UInt64> getUInt64List(CONFIG_PROFILE profile, const std::string& key,
                                                    bool checkReadPermission) const = 0;

    virtual bool setUInt64(CONFIG_PROFILE profile, const std::string& key, Poco::UInt64 value, bool ignoreLock,
                           bool checkWritePermission) = 0;
    virtual bool setBool(CONFIG_PROFILE profile, const std::string& key, bool value, bool ignoreLock,
                         bool checkWritePermission) = 0;
    virtual bool setString(CONFIG_PROFILE profile, const std::string& key, const std::string& value, bool ignoreLock,
                           bool checkWritePermission) = 0;
    virtual bool setDouble(CONFIG_PROFILE profile, const std::string& key, double value, bool ignoreLock,
                           bool checkWritePermission) = 0;
    virtual bool setStringList(CONFIG_PROFILE profile, const std::string& key, const std::vector<std::string>& value,
                               bool ignoreLock, bool checkWritePermission) = 0;
    virtual bool setUInt64List(CONFIG_PROFILE profile, const std::string& key, const std::vector<Poco::UInt64>& value,
                               bool ignoreLock, bool checkWritePermission) = 0;

    // Whether a read that asks for the permission check gets the value (the key is no secret,
    // and its read bit is set or the checks are off). Logs nothing.
    virtual bool isReadable(CONFIG_PROFILE profile, const std::string& key) const = 0;
    virtual bool lockKey(CONFIG_PROFILE profile, const std::string& key) = 0;
    virtual bool unlockKey(CONFIG_PROFILE profile, const std::string& key) = 0;

    virtual ~IConfigurationManager() = default;
};

} // namespace Tivor::Configuration
