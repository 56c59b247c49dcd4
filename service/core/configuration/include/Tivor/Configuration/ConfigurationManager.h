#pragma once

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/EncryptingConfigurationSerializer.h"
#include "Tivor/Configuration/IConfigurationManager.h"
#include "Tivor/Configuration/PlainTextConfigurationSerializer.h"
#include "Tivor/Base/ErrorType.h"

#include <Poco/AutoPtr.h>
#include <Poco/BasicEvent.h>
#include <Poco/Dynamic/Var.h>
#include <Poco/Mutex.h>
#include <Poco/Timespan.h>
#include <Poco/Timestamp.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tivor {
class SecretStore;
}

namespace Tivor::Configuration {

// The one owner of the product's settings in a process: a registry of the known options
// with their factory values, a JSON tree of user values, locked values, lock flags and
// permission bits per profile, and three change events.
//
// Thread safety: a reader/writer lock guards the tree; the events are notified after it
// is released, because subscribers read and write settings from inside them. Every
// accepted change rewrites the (enciphered) configuration file; a backup copy is written
// at most every 30 minutes, or on a forced save. A write whose file cannot be saved keeps
// its value in memory but returns false; a manager without a configuration path keeps its
// values in memory only, and its writes succeed.
class ConfigurationManager : public IConfigurationManager {
public:
    struct ConfigOptionInfo {
        ConfigOptionInfo(Poco::Dynamic::Var defaultValue_, CONFIG_VALUE_TYPE type_, bool flag_,
                         const std::string& description_, unsigned int attrs_)
            : defaultValue(std::move(defaultValue_)), type(type_), flag(flag_), description(description_),
              attrs(attrs_)
        {
        }

        Poco::Dynamic::Var defaultValue;
        CONFIG_VALUE_TYPE type;
        bool flag;
        std::string description;
        unsigned int attrs;
    };

    struct ProfileKey {
        CONFIG_PROFILE profile;
        std::string key;
    };

    // Argument of configChanging: the key and the new value as text.
    using ChangingArgs = std::pair<const std::string&, std::string&>;
    // Where the 30-minute backup interval reads the time.
    using Clock = std::function<Poco::Timestamp()>;

    // Notified before a value is written (and once when a write passes validation).
    Poco::BasicEvent<ChangingArgs> configChanging;
    // Notified after a value changed, with the key (no profile).
    Poco::BasicEvent<const std::string> configChanged;
    // Notified right after every configChanged, with profile and key.
    Poco::BasicEvent<const ProfileKey> profileKeyChanged;

    // The process's manager, created on first use.
    static ConfigurationManager& instance();

    // Managers of their own, for tools and tests. The secret store gives the cipher of
    // the configuration file and the factory values of secret options; it must outlive
    // the manager.
    explicit ConfigurationManager(SecretStore& secrets);
    // Saves (unforced) when a configuration path is set.
    ~ConfigurationManager() override;

    ConfigurationManager(const ConfigurationManager&) = delete;
    ConfigurationManager& operator=(const ConfigurationManager&) = delete;

    // IConfigurationManager
    bool isKeyExists(CONFIG_PROFILE profile, const std::string& key) const override;
    bool getKeyType(CONFIG_PROFILE profile, const std::string& key, CONFIG_VALUE_TYPE& type) const override;
    Poco::UInt64 getUInt64(CONFIG_PROFILE profile, const std::string& key, bool checkReadPermission) const override;
    bool getBool(CONFIG_PROFILE profile, const std::string& key, bool checkReadPermission) const override;
    std::string getString(CONFIG_PROFILE profile, const std::string& key, bool checkReadPermission) const override;
    double getDouble(CONFIG_PROFILE profile, const std::string& key, bool checkReadPermission) const override;
    std::vector<std::string> getStringList(CONFIG_PROFILE profile, const std::string& key,
                                           bool checkReadPermission) const override;
    std::vector<Poco::UInt64> getUInt64List(CONFIG_PROFILE profile, const std::string& key,
                                            bool checkReadPermission) const override;
    bool setUInt64(CONFIG_PROFILE profile, const std::string& key, Poco::UInt64 value, bool ignoreLock,
                   bool checkWritePermission) override;
    bool setBool(CONFIG_PROFILE profile, const std::string& key, bool value, bool ignoreLock,
                 bool checkWritePermission) override;
    bool setString(CONFIG_PROFILE profile, const std::string& key, const std::string& value, bool ignoreLock,
                   bool checkWritePermission) override;
    bool setDouble(CONFIG_PROFILE profile, const std::string& key, double value, bool ignoreLock,
                   bool checkWritePermission) override;
    bool setStringList(CONFIG_PROFILE profile, const std::string& key, const std::vector<std::string>& value,
                       bool ignoreLock, bool checkWritePermission) override;
    bool setUInt64List(CONFIG_PROFILE profile, const std::string& key, const std::vector<Poco::UInt64>& value,
                       bool ignoreLock, bool checkWritePermission) override;
    bool isReadable(CONFIG_PROFILE profile, const std::string& key) const override;
    bool lockKey(CONFIG_PROFILE profile, const std::string& key) override;
    bool unlockKey(CONFIG_PROFILE profile, const std::string& key) override;

    // The configuration file; ".backup" and ".install" beside it are its fall-backs.
    void setConfigPath(const std::string& path);
    std::string configPath() const;

    // Removes the temporary files that saves which died half way left beside the file and its
    // backup, then loads the first of path, path.backup, path.install that can be read and
    // saves forced. ERR_SUCCESS, or ERR_NOTHING_LOADED (the tree stays as it was).
    ERR_TYPE load();
    // Writes the backup when due or forced, then the configuration file; the result of the latter.
    ERR_TYPE save(bool force);
    // Writes the tree to path; ERR_SUCCESS or ERR_SAVE_FAILED.
    ERR_TYPE save(const std::string& path, bool encrypted);
    AbstractConfigurationSerializer& serializer(bool encrypted) const;

    // Carries the user values that the loaded configuration marks "migrate" over from the
    // file at path. False when that file cannot be loaded.
    bool importConfig(const std::string& path);

    // Paths in the tree: "<profile name>.<key>" and "<profile name>.<key>.<attribute>".
    std::string getKeyObjectXPath(CONFIG_PROFILE profile, const std::string& key) const;
    std::string getKeyValueXPath(CONFIG_PROFILE profile, const std::string& key, const std::string& attribute) const;
    std::string getKeyValueXPath(const std::string& objectPath, const std::string& attribute) const;
    ProfileKey getProfileKey(const std::string& path) const;

    bool isLocked(CONFIG_PROFILE profile, const std::string& key) const;
    bool getAttrs(CONFIG_PROFILE profile, const std::string& key, bool& locked, bool& second) const;
    unsigned int getRWAttrs(CONFIG_PROFILE profile, const std::string& key) const;
    // Whether read and write permission checks apply ("debug.configuration.attrs.enabled").
    bool isConfigAttrEnabled() const;

    std::vector<std::string> tokenizeRawDataToStringList(const std::string& text) const;
    std::vector<Poco::UInt64> tokenizeRawDataToUintList(const std::string& text) const;

    // Whether path (a user-value path) is a registered option and text fits its type.
    bool isPropertyValid(const std::string& path, const std::string& text);

    // The registered options, by user-value path.
    const std::map<std::string, ConfigOptionInfo>& options() const { return _options; }

    // Replaces the clock of the backup interval (tests).
    void setClock(Clock clock);

    static const Poco::Timespan BackupInterval;

private:
    enum class WriteCheck { Refused, Unchanged, Write };

    void initConfig();

    template <typename T>
    T get(CONFIG_PROFILE profile, const std::string& key, bool checkReadPermission) const;
    template <typename T>
    bool set(CONFIG_PROFILE profile, const std::string& key, const T& value, bool ignoreLock,
             bool checkWritePermission);
    // Reads one value path of the tree; throws Poco exceptions when absent or not convertible.
    template <typename T>
    T _get(const std::string& path) const;
    template <typename T>
    void _set(const std::string& path, const T& value);
    template <typename T>
    T factoryValue(const ConfigOptionInfo& info, CONFIG_PROFILE profile, const std::string& key) const;
    template <typename T>
    WriteCheck checkWriteLocked(CONFIG_PROFILE profile, const std::string& key, const T& value, bool ignoreLock,
                                bool checkWritePermission, std::string& target) const;

    // Callers hold _treeMutex (shared or exclusive).
    bool isLockedLocked(CONFIG_PROFILE profile, const std::string& key) const;
    unsigned int getRWAttrsLocked(CONFIG_PROFILE profile, const std::string& key) const;
    bool isConfigAttrEnabledLocked() const;
    bool isReadableLocked(CONFIG_PROFILE profile, const std::string& key) const;

    void notifyChanged(CONFIG_PROFILE profile, const std::string& key);
    // Whether a changed value may be reported as stored: saved, or no file to save to.
    bool savedOrInMemoryOnly();
    // Whether a write of the value already held may be reported as stored.
    bool unchangedIsStored();
    void removeLeftoverTemporaries(const std::string& path);
    // The factory value of a secret option, from the secret store (read once).
    std::string secretDefault(const std::string& key) const;
    std::string factoryText(const ConfigOptionInfo& info, CONFIG_PROFILE profile, const std::string& key) const;
    bool loadInto(ConfigurationTree& tree, const std::string& path) const;
    bool validProfile(CONFIG_PROFILE profile) const;

    SecretStore& _secrets;
    std::map<std::string, ConfigOptionInfo> _options;
    std::set<std::string> _secretDefaultKeys;

    mutable std::mutex _pathMutex;
    std::string _configPath;

    mutable std::shared_mutex _treeMutex;
    Poco::AutoPtr<ConfigurationTree> _tree;

    const bool _encrypted = true;
    std::unique_ptr<EncryptingConfigurationSerializer> _encryptingSerializer;
    std::unique_ptr<PlainTextConfigurationSerializer> _plainSerializer;

    // Held while the tree is written to a file; recursive because the backup's save
    // runs inside the forced save.
    mutable Poco::Mutex _mutex;
    Clock _clock;
    std::optional<Poco::Timestamp> _lastBackup;
    // The last save of the configuration file failed: memory may hold what the file does not.
    std::atomic<bool> _unsaved{false};

    mutable std::mutex _secretMutex;
    mutable std::map<std::string, std::string> _secretDefaults;
};

} // namespace Tivor::Configuration
