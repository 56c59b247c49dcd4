/*
 * Keeps a tree of settings addressed as profile.key.attribute and serves typed reads and writes on
 * it to several threads. A read goes through permission, lock, profile value and default value
 * down to the registered factory value, while a write is validated, announced, checked again,
 * stored and then saved to disk. The Value templates at the top turn raw text into each type and
 * back, so that one get() and one set() can serve all the public typed methods. The tree is
 * guarded by a shared mutex and file work by a second, recursive one; the file mutex is taken
 * first, so nothing may start a save while it holds the tree mutex. Subscribers are likewise
 * called with the tree mutex released.
 */
#include "Tivor/Configuration/ConfigurationManager.h"

#include "ConfigurationLists.h"
#include "Tivor/Base/AtomicFile.h"
#include "Tivor/Configuration/ConfigurationTypeValidator.h"
#include "Tivor/Base/LogRepeatLimiter.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/Base/SecretStore.h"

#include <Poco/Crypto/Crypto.h>
#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/NumberFormatter.h>
#include <Poco/NumberParser.h>
#include <Poco/SingletonHolder.h>
#include <Poco/String.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <array>
#include <optional>

namespace Tivor::Configuration {

namespace {

// The logger is looked up once, on first use, and the function hands out copies of that handle,
// which all refer to the same underlying logger.
log4cplus::Logger configLogger()
{
    static const log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("config"));
    return logger;
}

// The index is the numeric value of CONFIG_PROFILE, so the order here must follow the enumeration.
// These names are also the first component of every path in the stored tree: renaming one would
// orphan the values already saved under it.
const std::array<std::string, 6> ProfileNames = {
    "default", "on_exec", "on_access", "on_demand", "permanent_protection", "on_prefetch",
};

using Profile = IConfigurationManager::CONFIG_PROFILE;

// The stored text of a bool: what the configuration library itself accepts.
bool parseBool(const std::string& text)
{
    // A number is tried before the words, and any non-zero one counts as true: "1", "2" and "-1"
    // give true, "0" gives false.
    int number = 0;
    if (Poco::NumberParser::tryParse(text, number))
        return number != 0;
    if (Poco::icompare(text, "true") == 0 || Poco::icompare(text, "yes") == 0 || Poco::icompare(text, "on") == 0)
        return true;
    if (Poco::icompare(text, "false") == 0 || Poco::icompare(text, "no") == 0 || Poco::icompare(text, "off") == 0)
        return false;
    // Other text is an error rather than false, so that a read can move on to the next source
    // instead of taking a garbled value for "off".
    throw Poco::SyntaxException("Cannot convert to boolean", text);
}

Poco::UInt64 parseUInt64(const std::string& text)
{
    // The out-parameter style of tryParseUInt64 is turned into an exception here, because find()
    // and the write check tell malformed text by a Poco exception.
    Poco::UInt64 number = 0;
    if (!tryParseUInt64(text, number))
        throw Poco::SyntaxException("Not an unsigned 64-bit number", text);
    return number;
}

// How a value of each type is read from, written to, compared in and shown from the tree.
template <typename T>
struct Value;

template <>
struct Value<Poco::UInt64> {
    // Lists and scalars share the read path; this flag selects at compile time how a factory value
    // is converted and which messages are logged.
    static constexpr bool isList = false;
    static Poco::UInt64 parse(const std::string& raw) { return parseUInt64(raw); }
    static std::string text(Poco::UInt64 value) { return Poco::NumberFormatter::format(value); }
    static void store(Poco::Util::JSONConfiguration& tree, const std::string& path, Poco::UInt64 value)
    {
        tree.setUInt64(path, value);
    }
};

template <>
struct Value<bool> {
    static constexpr bool isList = false;
    static bool parse(const std::string& raw) { return parseBool(raw); }
    static std::string text(bool value) { return value ? "true" : "false"; }
    static void store(Poco::Util::JSONConfiguration& tree, const std::string& path, bool value)
    {
        tree.setBool(path, value);
    }
};

template <>
struct Value<std::string> {
    static constexpr bool isList = false;
    static std::string parse(const std::string& raw) { return raw; }
    static std::string text(const std::string& value) { return value; }
    static void store(Poco::Util::JSONConfiguration& tree, const std::string& path, const std::string& value)
    {
        tree.setString(path, value);
    }
};

template <>
struct Value<double> {
    static constexpr bool isList = false;
    // Surrounding blanks are trimmed first, so " 1.5 " reads as 1.5; text that is not a number
    // throws and is handled like any other malformed value.
    static double parse(const std::string& raw) { return Poco::NumberParser::parseFloat(Poco::trim(raw)); }
    static std::string text(double value) { return Poco::Dynamic::Var(value).toString(); }
    static void store(Poco::Util::JSONConfiguration& tree, const std::string& path, double value)
    {
        tree.setDouble(path, value);
    }
};

template <>
struct Value<std::vector<std::string>> {
    static constexpr bool isList = true;
    static std::vector<std::string> parse(const std::string& raw) { return splitStringList(raw); }
    // A display form, used for validation, events and logs, and not the form that is stored. The
    // list {a, b} gives "[a, b]" and an empty list gives "[]". It can't be split back reliably,
    // since the single element "a, b" gives the same text; store() uses joinStringList instead.
    static std::string text(const std::vector<std::string>& value)
    {
        std::string text = "[";
        for (size_t i = 0; i < value.size(); ++i)
            text += (i > 0 ? ", " : "") + value[i];
        return text + "]";
    }
    static void store(Poco::Util::JSONConfiguration& tree, const std::string& path,
                      const std::vector<std::string>& value)
    {
        tree.setString(path, joinStringList(value));
    }
};

template <>
struct Value<std::vector<Poco::UInt64>> {
    static constexpr bool isList = true;
    static std::vector<Poco::UInt64> parse(const std::string& raw)
    {
        std::vector<Poco::UInt64> numbers;
        splitUInt64List(raw, numbers);
        return numbers;
    }
    static std::string text(const std::vector<Poco::UInt64>& value) { return joinUInt64List(value); }
    static void store(Poco::Util::JSONConfiguration& tree, const std::string& path,
                      const std::vector<Poco::UInt64>& value)
    {
        tree.setString(path, joinUInt64List(value));
    }
};

// What a read of one path found: the value, or why there is none.
template <typename T>
struct Found {
    // Exactly one of three outcomes holds after find(): value is set, absent is true, or malformed
    // carries the parser's message.
    std::optional<T> value;
    bool absent = false;
    std::string malformed;

    // For the log, in the words of the library's exceptions: the path when nothing is there.
    const std::string& reason(const std::string& path) const { return absent ? path : malformed; }
};

// Reads are on the per-request paths, and most find nothing stored in the profile or under a
// lock flag: an absent value is an answer, not an exception. Only text that does not fit the
// type still throws inside the parser.
template <typename T>
Found<T> find(const ConfigurationTree& tree, const std::string& path)
{
    // The caller must hold the tree mutex, shared or exclusive, for the whole call. A stored
    // "maybe" read as a bool ends with no value and the reason "Cannot convert to boolean: maybe",
    // whereas a missing path ends with absent set and no exception raised.
    Found<T> found;
    std::string raw;
    if (!tree.lookup(path, raw)) {
        found.absent = true;
        return found;
    }
    try {
        found.value = Value<T>::parse(raw);
    } catch (const Poco::Exception& e) {
        found.malformed = e.message();
    }
    return found;
}

Poco::AutoPtr<ConfigurationTree> emptyTree()
{
    // The AutoPtr takes over the reference the new object is born with, so the tree is freed when
    // the last AutoPtr to it goes.
    return Poco::AutoPtr<ConfigurationTree>(new ConfigurationTree);
}

std::string flagText(bool flag)
{
    return flag ? "1" : "0";
}

} // namespace

// Compared in microseconds by save(bool): 30 minutes are 1,800,000,000.
const Poco::Timespan ConfigurationManager::BackupInterval(30 * Poco::Timespan::MINUTES);

ConfigurationManager& ConfigurationManager::instance()
{
    // Poco releases the crypto library at exit through holders that are created after this
    // one and so go first; the exit-time save would then encipher with a torn-down library.
    // One reference taken before the holder keeps the library up until the manager is gone.
    static const bool cryptoHeld = (Poco::Crypto::initializeCrypto(), true);
    (void)cryptoHeld;
    // The holder is registered for destruction before the manager inside it is made, so a
    // secret store first made by the manager would go first and the exit-time save would read
    // a destroyed store. Made here, it outlives the manager.
    SecretStore::instance();
    // SingletonHolder creates its object without arguments, while the manager needs a secret
    // store; this wrapper supplies it.
    struct Holder {
        ConfigurationManager manager{SecretStore::instance()};
    };
    // The manager is created on the first get() and deleted when this static is destroyed at exit,
    // which runs the final save in the destructor.
    static Poco::SingletonHolder<Holder> holder;
    return holder.get()->manager;
}

// Both serializers are created up front, and serializer() merely picks one. The clock is a
// replaceable function that times the backups. initConfig() runs in the body, when the tree, the
// serializers and the clock already exist.
ConfigurationManager::ConfigurationManager(SecretStore& secrets)
    : _secrets(secrets),
      _tree(emptyTree()),
      _encryptingSerializer(std::make_unique<EncryptingConfigurationSerializer>(secrets)),
      _plainSerializer(std::make_unique<PlainTextConfigurationSerializer>()),
      _clock([] { return Poco::Timestamp(); })
{
    initConfig();
}

ConfigurationManager::~ConfigurationManager()
{
    // Without a path the manager lives in memory only and there is nothing to write. The result of
    // the save is dropped, as no caller is left to receive it; a failure still reaches the log.
    if (!configPath().empty())
        save(false);
}

// The range test relies on the enumeration running without gaps from PROFILE_DEFAULT to
// PROFILE_ON_PREFETCH. A new profile at either end needs this test and ProfileNames changed
// together.
bool ConfigurationManager::validProfile(CONFIG_PROFILE profile) const
{
    if (profile >= PROFILE_DEFAULT && profile <= PROFILE_ON_PREFETCH)
        return true;
    LOG4CPLUS_ERROR(configLogger(), "Invalid configuration profile " << static_cast<int>(profile));
    return false;
}

// ---- paths ----------------------------------------------------------------------------

std::string ConfigurationManager::getKeyObjectXPath(CONFIG_PROFILE profile, const std::string& key) const
{
    // A negative profile becomes a huge index in this cast, so the single upper-bound test below
    // covers both ends of the array.
    const auto index = static_cast<size_t>(profile);
    // An invalid profile never reaches the tree: callers check it first.
    const std::string& name = index < ProfileNames.size() ? ProfileNames[index] : ProfileNames[0];
    // Dots inside the key simply add levels: index 2 with key "x.y" gives "on_access.x.y", the
    // object under which the key's attributes lie.
    return name + "." + key;
}

std::string ConfigurationManager::getKeyValueXPath(CONFIG_PROFILE profile, const std::string& key,
                                                   const std::string& attribute) const
{
    return getKeyValueXPath(getKeyObjectXPath(profile, key), attribute);
}

std::string ConfigurationManager::getKeyValueXPath(const std::string& objectPath, const std::string& attribute) const
{
    return objectPath + "." + attribute;
}

// Splits at the first dot only, because keys contain dots themselves: "on_exec.x.y" gives profile
// 1 and key "x.y". An attribute at the end of the path stays part of the key. A path without a dot
// gives an empty key, and an unknown first component gives PROFILE_DEFAULT.
ConfigurationManager::ProfileKey ConfigurationManager::getProfileKey(const std::string& path) const
{
    const auto dot = path.find('.');
    const std::string head = path.substr(0, dot);
    ProfileKey result{PROFILE_DEFAULT, dot == std::string::npos ? std::string() : path.substr(dot + 1)};
    for (size_t i = 0; i < ProfileNames.size(); ++i) {
        if (ProfileNames[i] == head)
            result.profile = static_cast<CONFIG_PROFILE>(i);
    }
    return result;
}

// ---- attributes -----------------------------------------------------------------------

bool ConfigurationManager::isLockedLocked(CONFIG_PROFILE profile, const std::string& key) const
{
    return find<bool>(*_tree, getKeyValueXPath(profile, key, PROP_LOCKED)).value.value_or(false);
}

bool ConfigurationManager::isLocked(CONFIG_PROFILE profile, const std::string& key) const
{
    if (!validProfile(profile))
        return false;
    std::shared_lock lock(_treeMutex);
    return isLockedLocked(profile, key);
}

bool ConfigurationManager::getAttrs(CONFIG_PROFILE profile, const std::string& key, bool& locked, bool& second) const
{
    // isLocked() takes the tree mutex itself, so this must not be called with that mutex held. An
    // invalid profile comes back as not locked.
    locked = isLocked(profile, key);
    second = false;
    return true;
}

// The result is a bit mask: bit 1 allows client reads and bit 2 client writes. A stored 3 allows
// both and 1 allows reading only. A missing or malformed mask gives 0, which allows neither.
unsigned int ConfigurationManager::getRWAttrsLocked(CONFIG_PROFILE profile, const std::string& key) const
{
    return static_cast<unsigned int>(
        find<Poco::UInt64>(*_tree, getKeyValueXPath(profile, key, PROP_ATTRS)).value.value_or(0));
}

unsigned int ConfigurationManager::getRWAttrs(CONFIG_PROFILE profile, const std::string& key) const
{
    if (!validProfile(profile))
        return 0;
    std::shared_lock lock(_treeMutex);
    return getRWAttrsLocked(profile, key);
}

bool ConfigurationManager::isReadableLocked(CONFIG_PROFILE profile, const std::string& key) const
{
    // The secret test comes first and does not depend on the switch: a secret key stays unreadable
    // to checked reads even when attribute checks are turned off. For other keys, a disabled
    // switch makes everything readable without looking at the mask.
    return !isSecretKey(key) && (!isConfigAttrEnabledLocked() || (getRWAttrsLocked(profile, key) & 1U) != 0);
}

bool ConfigurationManager::isReadable(CONFIG_PROFILE profile, const std::string& key) const
{
    if (!validProfile(profile))
        return false;
    std::shared_lock lock(_treeMutex);
    return isReadableLocked(profile, key);
}

// Tells whether the attribute masks are enforced at all. The switch is itself a configuration key,
// but it is read directly here: going through get() would lock the tree mutex a second time on the
// same thread.
bool ConfigurationManager::isConfigAttrEnabledLocked() const
{
    const std::string path = getKeyValueXPath(PROFILE_DEFAULT, debug_configuration_attrs_enabled, PROP_USER_VALUE);
    const auto option = _options.find(path);
    if (option == _options.end()) {
        LOG4CPLUS_ERROR(configLogger(), "Failed to get debug.configuration.attrs.enabled, used default value(true)");
        // An unregistered switch means that checks stay on, the stricter of the two answers.
        return true;
    }
    const Found<bool> enabled = find<bool>(*_tree, path);
    if (enabled.value)
        return *enabled.value;
    LOG4CPLUS_WARN(configLogger(), "Failed to get configuration value " << path << ": " << enabled.reason(path)
                                                                         << ", returning factory value.");
    return factoryValue<bool>(option->second, PROFILE_DEFAULT, debug_configuration_attrs_enabled);
}

bool ConfigurationManager::isConfigAttrEnabled() const
{
    std::shared_lock lock(_treeMutex);
    return isConfigAttrEnabledLocked();
}

// ---- keys -----------------------------------------------------------------------------

bool ConfigurationManager::isKeyExists(CONFIG_PROFILE profile, const std::string& key) const
{
    if (!validProfile(profile))
        return false;
    std::shared_lock lock(_treeMutex);
    // The object path is tested, so any attribute under it is enough: a key with nothing but a
    // lock flag exists. The default profile counts too, matching the fallback of get(). A key that
    // has only a factory value and no object in the tree is not found here.
    return _tree->hasProperty(getKeyObjectXPath(profile, key)) ||
           _tree->hasProperty(getKeyObjectXPath(PROFILE_DEFAULT, key));
}

// Looks only at the registered options, not at the tree, so it takes no tree mutex. There is no
// fallback to the default profile, and type is left untouched when the result is false.
bool ConfigurationManager::getKeyType(CONFIG_PROFILE profile, const std::string& key, CONFIG_VALUE_TYPE& type) const
{
    if (!validProfile(profile))
        return false;
    const auto option = _options.find(getKeyValueXPath(profile, key, PROP_USER_VALUE));
    if (option == _options.end())
        return false;
    type = option->second.type;
    return true;
}

std::vector<std::string> ConfigurationManager::tokenizeRawDataToStringList(const std::string& text) const
{
    return splitStringList(text);
}

std::vector<Poco::UInt64> ConfigurationManager::tokenizeRawDataToUintList(const std::string& text) const
{
    std::vector<Poco::UInt64> numbers;
    splitUInt64List(text, numbers);
    return numbers;
}

// ---- factory values -------------------------------------------------------------------

std::string ConfigurationManager::secretDefault(const std::string& key) const
{
    // Readers reach this while holding the tree mutex in shared mode, which does not keep other
    // readers out, so the cache needs a mutex of its own.
    std::lock_guard<std::mutex> lock(_secretMutex);
    const auto known = _secretDefaults.find(key);
    if (known != _secretDefaults.end())
        return known->second;
    std::string value;
    try {
        value = _secrets.get(key);
    } catch (const Poco::Exception& e) {
        // The message names the entry and the file, never a value.
        LOG4CPLUS_ERROR(configLogger(), "Factory value of " << key << " unavailable: " << e.message());
    }
    // A failed lookup is cached as well, as an empty string. The store is therefore asked, and the
    // error logged, once per key and not on every read.
    _secretDefaults.emplace(key, value);
    return value;
}

// Keys in _secretDefaultKeys take their factory text from the secret store and ignore the
// registered default. For the rest, the conversion may throw a Poco exception, which the callers
// catch.
std::string ConfigurationManager::factoryText(const ConfigOptionInfo& info, CONFIG_PROFILE, const std::string& key) const
{
    if (_secretDefaultKeys.count(key) != 0)
        return secretDefault(key);
    return info.defaultValue.convert<std::string>();
}

template <typename T>
T ConfigurationManager::factoryValue(const ConfigOptionInfo& info, CONFIG_PROFILE profile, const std::string& key) const
{
    // A list default is held as text, so it is fetched as a string and split by the same parser as
    // a stored list. Scalars are converted directly from the registered value, except secret ones,
    // which exist as text and have to be parsed.
    if constexpr (Value<T>::isList) {
        std::string text;
        try {
            text = factoryText(info, profile, key);
        } catch (const Poco::Exception& e) {
            LOG4CPLUS_WARN(configLogger(), "Failed extract to string " << e.what());
            return {};
        }
        return Value<T>::parse(text);
    } else {
        try {
            if (_secretDefaultKeys.count(key) != 0)
                return Value<T>::parse(secretDefault(key));
            return info.defaultValue.convert<T>();
        } catch (const Poco::Exception& e) {
            LOG4CPLUS_WARN(configLogger(), "Failed to convert factory value of " << key << ": " << e.message());
            // A default that does not convert yields the type's zero value (0, false or an empty
            // string) instead of an exception in the reader's thread.
            return T{};
        }
    }
}

// ---- reading --------------------------------------------------------------------------

template <typename T>
T ConfigurationManager::_get(const std::string& path) const
{
    // Raw text: a stored "${name}" stays as it is and never pulls in another key's value.
    return Value<T>::parse(_tree->getRawString(path));
}

template <typename T>
T ConfigurationManager::get(CONFIG_PROFILE profile, const std::string& key, bool checkReadPermission) const
{
    // Refusals do not throw: an invalid profile, a missing permission and an unregistered key each
    // return the type's zero value, which a caller can't tell from a stored 0, false or empty
    // value.
    if (!validProfile(profile))
        return T{};
    const std::string userPath = getKeyValueXPath(profile, key, PROP_USER_VALUE);
    std::shared_lock lock(_treeMutex);

    // Permissions come first, so that a lock never opens a key to a client that may not read it.
    if (checkReadPermission && !isReadableLocked(profile, key)) {
        HX_LOG_ERROR_LIMITED(configLogger(), "No read permission for key " << logSafe(key));
        return T{};
    }

    // The lock is looked up in the requested profile only. With a user value of 5 and a locked
    // value of 7, a set flag makes this profile read 7. A lock in the default profile does not
    // affect another profile, which still falls back to the default user value.
    if (isLockedLocked(profile, key)) {
        const std::string lockedPath = getKeyValueXPath(profile, key, PROP_LOCKED_VALUE);
        Found<T> locked = find<T>(*_tree, lockedPath);
        if (locked.value)
            return std::move(*locked.value);
        // A missing locked value falls back to the ordinary chain rather than throwing into the
        // caller's thread; the lock flag stays as it is.
        LOG4CPLUS_ERROR(configLogger(),
                        "Failed to get configuration value " << logSafe(lockedPath) << ": "
                                                             << logSafe(locked.reason(lockedPath)));
    }

    // Registration is checked for the requested profile's own path, even where the value will come
    // from the default profile. The entry found also provides the factory value at the end.
    const auto option = _options.find(userPath);
    if (option == _options.end()) {
        if constexpr (Value<T>::isList)
            HX_LOG_ERROR_LIMITED(configLogger(), "Error: Unregistered option for key: " << logSafe(userPath));
        else
            HX_LOG_ERROR_LIMITED(configLogger(), "Property does not exist: key " << logSafe(key));
        return T{};
    }

    // For the default profile this lookup would be the same as the fallback below, so it is
    // skipped. For example, when on_exec has no value and default holds 5, a read of on_exec
    // returns 5; if neither holds one, it returns the factory value registered for on_exec.
    if (profile != PROFILE_DEFAULT) {
        Found<T> user = find<T>(*_tree, userPath);
        if (user.value)
            return std::move(*user.value);
        if constexpr (Value<T>::isList)
            LOG4CPLUS_TRACE(configLogger(),
                            "Cannot get configuration value " << logSafe(userPath) << ": "
                                                              << logSafe(user.reason(userPath)));
    }
    const std::string defaultPath = getKeyValueXPath(PROFILE_DEFAULT, key, PROP_USER_VALUE);
    Found<T> fallback = find<T>(*_tree, defaultPath);
    if (fallback.value)
        return std::move(*fallback.value);
    LOG4CPLUS_TRACE(configLogger(), "Cannot get configuration value " << logSafe(userPath) << ": "
                                                                       << logSafe(fallback.reason(defaultPath))
                                                                       << ", returning factory value.");
    return factoryValue<T>(option->second, profile, key);
}

// The typed getters only fix T for get(). Passing check as true applies the client read
// permission; with false the secret test and the attribute mask are both skipped.
Poco::UInt64 ConfigurationManager::getUInt64(CONFIG_PROFILE profile, const std::string& key, bool check) const
{
    return get<Poco::UInt64>(profile, key, check);
}

bool ConfigurationManager::getBool(CONFIG_PROFILE profile, const std::string& key, bool check) const
{
    return get<bool>(profile, key, check);
}

std::string ConfigurationManager::getString(CONFIG_PROFILE profile, const std::string& key, bool check) const
{
    return get<std::string>(profile, key, check);
}

double ConfigurationManager::getDouble(CONFIG_PROFILE profile, const std::string& key, bool check) const
{
    return get<double>(profile, key, check);
}

std::vector<std::string> ConfigurationManager::getStringList(CONFIG_PROFILE profile, const std::string& key,
                                                             bool check) const
{
    return get<std::vector<std::string>>(profile, key, check);
}

std::vector<Poco::UInt64> ConfigurationManager::getUInt64List(CONFIG_PROFILE profile, const std::string& key,
                                                              bool check) const
{
    return get<std::vector<Poco::UInt64>>(profile, key, check);
}

// ---- writing --------------------------------------------------------------------------

bool ConfigurationManager::isPropertyValid(const std::string& path, const std::string& text)
{
    const auto option = _options.find(path);
    if (option == _options.end()) {
        HX_LOG_ERROR_LIMITED(configLogger(), "Error: Unregistered option for key: " << logSafe(path));
        return false;
    }
    // The type check runs first, so subscribers are not told about text that does not fit the
    // option's type.
    if (!ConfigurationTypeValidator().validate(option->second.type, Poco::Dynamic::Var(text)))
        return false;
    const std::string key = getProfileKey(path).key;
    std::string value = text;
    ChangingArgs args(key, value);
    // Called without the tree mutex, so a handler that reads the configuration does not block on
    // its own thread. set() raises the same event again once the permission and lock checks have
    // passed.
    configChanging.notify(this, args);
    return true;
}

// The bare store: no permission, lock or type check, no event and no save. The caller must hold
// the tree mutex exclusively.
template <typename T>
void ConfigurationManager::_set(const std::string& path, const T& value)
{
    Value<T>::store(*_tree, path, value);
}

template <typename T>
ConfigurationManager::WriteCheck ConfigurationManager::checkWriteLocked(CONFIG_PROFILE profile,
                                                                        const std::string& key, const T& value,
                                                                        bool ignoreLock, bool checkWritePermission,
                                                                        std::string& target) const
{
    const std::string userPath = getKeyValueXPath(profile, key, PROP_USER_VALUE);
    // With checks on, a mask of 1 gives 1 & 2 = 0 and the write is refused, while 3 gives 2 and it
    // goes on. Internal writers pass false and skip this block, the ban on the switch included.
    if (checkWritePermission &&
        (key == debug_configuration_attrs_enabled ||
         (isConfigAttrEnabledLocked() && (getRWAttrsLocked(profile, key) & 2U) == 0))) {
        // The permission switch itself is never writable by clients: they could turn
        // every check off with it.
        HX_LOG_ERROR_LIMITED(configLogger(), "No write permission for key" << logSafe(userPath));
        return WriteCheck::Refused;
    }
    const bool locked = isLockedLocked(profile, key);
    if (locked && !ignoreLock) {
        HX_LOG_ERROR_LIMITED(configLogger(), "Configuration option is locked " << logSafe(userPath));
        return WriteCheck::Refused;
    }
    // A write that ignores the lock goes to the locked value, the one readers currently see. The
    // user value stays as it was and takes effect again after unlocking. The target is filled in
    // only when the write is not refused.
    target = locked ? getKeyValueXPath(profile, key, PROP_LOCKED_VALUE) : userPath;
    try {
        // Typed values are compared, not text: a stored "yes" equals true, so setting true is
        // Unchanged and the stored text stays "yes".
        if (_get<T>(target) == value)
            return WriteCheck::Unchanged;
    } catch (const Poco::Exception&) {
        // Nothing readable stored: the write goes ahead.
    }
    return WriteCheck::Write;
}

// Returns true only if the value is in the tree and, where a path is configured, also on disk. So
// false does not prove that nothing changed: after a failed save the new value is already in force
// in memory.
template <typename T>
bool ConfigurationManager::set(CONFIG_PROFILE profile, const std::string& key, const T& value, bool ignoreLock,
                               bool checkWritePermission)
{
    if (key.empty()) {
        LOG4CPLUS_ERROR(configLogger(), "Key is empty");
        return false;
    }
    if (!validProfile(profile))
        return false;
    const std::string userPath = getKeyValueXPath(profile, key, PROP_USER_VALUE);
    const std::string text = Value<T>::text(value);
    // The log lines of this method that print the value use this form and not the raw text; new
    // ones should do the same, since the key may be a secret one.
    const std::string shown = loggableValue(key, text);
    LOG4CPLUS_TRACE(configLogger(), "Setting " << logSafe(userPath) << " to " << logSafe(shown));

    if (!isPropertyValid(userPath, text)) {
        HX_LOG_ERROR_LIMITED(configLogger(), "Property validation failed " << logSafe(userPath));
        return false;
    }

    // Saving takes the tree's lock itself: what a check decides is acted on after the lock is let go.
    std::string target;
    WriteCheck check = WriteCheck::Refused;
    {
        // A shared lock is enough for this first look, and it lets refused or unchanged writes end
        // before subscribers are notified and without blocking readers.
        std::shared_lock lock(_treeMutex);
        check = checkWriteLocked(profile, key, value, ignoreLock, checkWritePermission, target);
    }
    if (check != WriteCheck::Write)
        return check == WriteCheck::Unchanged && unchangedIsStored();

    // Handlers get this copy, while the store below uses the original value, so changing the copy
    // does not alter what is written. A handler can stop the write by throwing a Poco exception,
    // at which point the tree is still untouched.
    std::string changing = text;
    try {
        ChangingArgs args(key, changing);
        configChanging.notify(this, args);
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_WARN(configLogger(), "Error setting value " << logSafe(userPath) << " to " << logSafe(shown) << ": "
                                                               << logSafe(e.message()));
        return false;
    }

    {
        // Another writer may have run while the subscribers did: decide again under the
        // exclusive lock, right before the store.
        std::unique_lock lock(_treeMutex);
        // If two threads set the same new value, the second finds it Unchanged here and neither
        // stores nor announces it. If the key was locked in the meantime, the write is refused, or
        // target moves to the locked value when ignoreLock is set.
        check = checkWriteLocked(profile, key, value, ignoreLock, checkWritePermission, target);
        if (check == WriteCheck::Write) {
            try {
                _set<T>(target, value);
            } catch (const Poco::Exception& e) {
                LOG4CPLUS_WARN(configLogger(), "Error setting value " << logSafe(userPath) << " to " << logSafe(shown)
                                                                       << ": " << logSafe(e.message()));
                return false;
            }
        }
    }
    if (check != WriteCheck::Write)
        return check == WriteCheck::Unchanged && unchangedIsStored();

    // Runs after the exclusive lock is released, so that handlers can read the new value, and
    // before the save, so they hear of the change even if the disk write then fails.
    notifyChanged(profile, key);
    // The value stays in memory either way (the service goes on with it), but only a saved one
    // is reported as stored: the caller must not count on it outliving the process.
    return savedOrInMemoryOnly();
}

bool ConfigurationManager::savedOrInMemoryOnly()
{
    // With no path set there is no file to fall behind, so memory alone counts as success. save()
    // would report a failure in that case.
    if (configPath().empty())
        return true;
    return save(false) == ERR_SUCCESS;
}

bool ConfigurationManager::unchangedIsStored()
{
    // The value is in memory already, but a failed save may have kept it off the disk: then
    // the file is written again before "stored" is said.
    if (!_unsaved)
        return true;
    return savedOrInMemoryOnly();
}

// Must be called without the tree mutex, as handlers may read the configuration. configChanged
// carries the key alone; profileKeyChanged follows with the profile as well.
void ConfigurationManager::notifyChanged(CONFIG_PROFILE profile, const std::string& key)
{
    configChanged.notify(this, key);
    const ProfileKey changed{profile, key};
    profileKeyChanged.notify(this, changed);
}

// The typed setters let set() deduce T from the value, so the parameter type must be one for which
// Value is specialised. The check argument turns on the client write permission, and ignoreLock
// redirects the write to the locked value if the key is locked.
bool ConfigurationManager::setUInt64(CONFIG_PROFILE profile, const std::string& key, Poco::UInt64 value,
                                     bool ignoreLock, bool check)
{
    return set(profile, key, value, ignoreLock, check);
}

bool ConfigurationManager::setBool(CONFIG_PROFILE profile, const std::string& key, bool value, bool ignoreLock,
                                   bool check)
{
    return set(profile, key, value, ignoreLock, check);
}

bool ConfigurationManager::setString(CONFIG_PROFILE profile, const std::string& key, const std::string& value,
                                     bool ignoreLock, bool check)
{
    return set(profile, key, value, ignoreLock, check);
}

bool ConfigurationManager::setDouble(CONFIG_PROFILE profile, const std::string& key, double value, bool ignoreLock,
                                     bool check)
{
    return set(profile, key, value, ignoreLock, check);
}

bool ConfigurationManager::setStringList(CONFIG_PROFILE profile, const std::string& key,
                                         const std::vector<std::string>& value, bool ignoreLock, bool check)
{
    return set(profile, key, value, ignoreLock, check);
}

bool ConfigurationManager::setUInt64List(CONFIG_PROFILE profile, const std::string& key,
                                         const std::vector<Poco::UInt64>& value, bool ignoreLock, bool check)
{
    return set(profile, key, value, ignoreLock, check);
}

// ---- locks ----------------------------------------------------------------------------

bool ConfigurationManager::lockKey(CONFIG_PROFILE profile, const std::string& key)
{
    if (!validProfile(profile))
        return false;
    bool changed = false;
    bool compared = true;
    {
        std::unique_lock lock(_treeMutex);
        if (isLockedLocked(profile, key))
            return false;
        _tree->setBool(getKeyValueXPath(profile, key, PROP_LOCKED), true);
        try {
            const std::string user = _tree->getRawString(getKeyValueXPath(profile, key, PROP_USER_VALUE));
            const std::string locked = _tree->getRawString(getKeyValueXPath(profile, key, PROP_LOCKED_VALUE));
            // Raw text is compared, so "1" and "true" count as different. With user "5" and locked
            // "7", readers now get 7 and the change is announced.
            changed = user != locked;
        } catch (const Poco::Exception&) {
            LOG4CPLUS_TRACE(configLogger(), "Unable to compare unlocked values for key " << logSafe(key));
            compared = false;
        }
    }
    // The tree mutex has been released by now, which both the handlers and the save depend on.
    if (changed)
        notifyChanged(profile, key);
    // The flag is set either way, so it goes to the file either way: a restart must find the
    // key locked as the running service has it.
    const bool saved = savedOrInMemoryOnly();
    return compared && saved;
}

bool ConfigurationManager::unlockKey(CONFIG_PROFILE profile, const std::string& key)
{
    if (!validProfile(profile))
        return false;
    bool changed = false;
    bool compared = true;
    {
        std::unique_lock lock(_treeMutex);
        if (!isLockedLocked(profile, key))
            return false;
        // Only the flag changes. The locked value stays in the tree and applies again at the next
        // lockKey().
        _tree->setBool(getKeyValueXPath(profile, key, PROP_LOCKED), false);
        std::string locked;
        try {
            locked = _tree->getRawString(getKeyValueXPath(profile, key, PROP_LOCKED_VALUE));
        } catch (const Poco::Exception&) {
            LOG4CPLUS_TRACE(configLogger(), "Unable to get locked value for key " << logSafe(key));
            // With no locked value stored, get() was already using the ordinary chain under the
            // lock, so unlocking changes nothing for readers and no event is raised.
            compared = false;
        }
        if (compared) {
            const std::string userPath = getKeyValueXPath(profile, key, PROP_USER_VALUE);
            std::string user;
            try {
                user = _tree->getRawString(userPath);
            } catch (const Poco::Exception&) {
                LOG4CPLUS_TRACE(configLogger(),
                                "Unable to get user value for key " << logSafe(key) << " using hardcoded value");
                // A missing user value is no failure here: the factory text of this profile's
                // option stands in for the comparison. For an unregistered key, the comparison is
                // made with an empty string.
                const auto option = _options.find(userPath);
                if (option != _options.end()) {
                    try {
                        user = factoryText(option->second, profile, key);
                    } catch (const Poco::Exception&) {
                        user.clear();
                    }
                }
            }
            changed = user != locked;
        }
    }
    if (changed)
        notifyChanged(profile, key);
    const bool saved = savedOrInMemoryOnly();
    return compared && saved;
}

// ---- files ----------------------------------------------------------------------------

void ConfigurationManager::setConfigPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(_pathMutex);
    _configPath = path;
}

std::string ConfigurationManager::configPath() const
{
    std::lock_guard<std::mutex> lock(_pathMutex);
    return _configPath;
}

void ConfigurationManager::setClock(Clock clock)
{
    // save(bool) calls the clock under this same mutex, so it can't be replaced in the middle of a
    // call.
    Poco::Mutex::ScopedLock lock(_mutex);
    _clock = std::move(clock);
}

AbstractConfigurationSerializer& ConfigurationManager::serializer(bool encrypted) const
{
    if (encrypted)
        return *_encryptingSerializer;
    return *_plainSerializer;
}

// Turns any standard exception into false. Callers pass a fresh tree and drop it on failure, so a
// half-read file never reaches the live one.
bool ConfigurationManager::loadInto(ConfigurationTree& tree, const std::string& path) const
{
    LOG4CPLUS_DEBUG(configLogger(),
                    "Trying to load configuration at: " << logSafe(path) << ". Encryption: " << flagText(_encrypted));
    try {
        serializer(_encrypted).load(tree, path);
        return true;
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_ERROR(configLogger(), "Unable to load configuration from : " << logSafe(path) << ". Encryption: "
                                                                               << flagText(_encrypted) << ". What:("
                                                                               << e.displayText() << ")");
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(configLogger(), "Unable to load configuration from : "
                                            << logSafe(path) << ". Encryption: " << flagText(_encrypted) << ". What:("
                                            << e.what() << ")");
    }
    return false;
}

ERR_TYPE ConfigurationManager::load()
{
    // Tried in this order until one loads: for "c.json" these are "c.json", "c.json.backup" and
    // "c.json.install".
    static const char* const extentions[] = {"", ".backup", ".install"};
    const std::string path = configPath();
    removeLeftoverTemporaries(path);
    for (const char* extension : extentions) {
        // Each attempt starts with a new tree, so nothing from a failed file mixes into the next
        // one. Reading happens outside the tree mutex, so other threads go on using the old tree.
        auto candidate = emptyTree();
        if (!loadInto(*candidate, path + extension))
            continue;
        {
            std::unique_lock lock(_treeMutex);
            // The whole tree is swapped at once under the exclusive lock: readers see either the
            // old configuration or the new one. No change event is raised. If no file loads, the
            // previous tree stays in place.
            _tree = candidate;
        }
        // The forced save rewrites both the backup and the main file, so a start from the backup
        // or the install copy also restores the main file. A failure here does not change the
        // result, but _unsaved records it for later writes.
        save(true);
        return ERR_SUCCESS;
    }
    return ERR_NOTHING_LOADED;
}

void ConfigurationManager::removeLeftoverTemporaries(const std::string& path)
{
    // A save that died before its rename left a whole enciphered configuration in a temporary
    // file that nothing else would ever remove. None of this manager's saves runs meanwhile.
    if (path.empty())
        return;
    Poco::Mutex::ScopedLock lock(_mutex);
    const std::string backup = path + ".backup";
    const auto slash = backup.rfind('/');
    // The first call also receives the bare name of the backup: "dir/c.json" leads to
    // "c.json.backup". If there is no slash, the whole string is already the name.
    std::vector<std::string> removed =
        Tivor::removeLeftoverTemporaries(path, {slash == std::string::npos ? backup : backup.substr(slash + 1)});
    for (std::string& name : Tivor::removeLeftoverTemporaries(backup))
        removed.push_back(std::move(name));
    for (const std::string& name : removed)
        LOG4CPLUS_INFO(configLogger(), "Removed leftover temporary file " << name);
}

ERR_TYPE ConfigurationManager::save(bool force)
{
    const std::string path = configPath();
    if (path.empty())
        return ERR_SAVE_FAILED;
    {
        Poco::Mutex::ScopedLock lock(_mutex);
        const Poco::Timestamp now = _clock();
        // The first save only starts the interval and makes no backup unless forced. With a start
        // at 10:00, a save at exactly 10:30 still makes none, because the comparison is strict;
        // one at 10:31 does.
        if (!_lastBackup)
            _lastBackup = now;
        if (force || now - *_lastBackup > BackupInterval.totalMicroseconds()) {
            LOG4CPLUS_INFO(configLogger(), "Creating new config.backup. Date:" << Poco::DateTimeFormatter::format(
                                               now, Poco::DateTimeFormat::ISO8601_FRAC_FORMAT));
            // The backup is written from the current tree, not copied from the existing file, so
            // it already contains the newest change. The inner save() locks _mutex again, which
            // works because Poco::Mutex is recursive.
            save(path + ".backup", _encrypted);
            _lastBackup = now;
        }
    }
    const ERR_TYPE result = save(path, _encrypted);
    _unsaved = result != ERR_SUCCESS;
    return result;
}

ERR_TYPE ConfigurationManager::save(const std::string& path, bool encrypted)
{
    LOG4CPLUS_DEBUG(configLogger(), "Saving configuration to " << path << " : encrypted " << flagText(encrypted));
    // This mutex keeps two saves from writing at the same time. It is taken before the tree mutex,
    // and the tree is then locked in shared mode: readers go on during the write, while writers
    // wait until the file is done. A caller that already held the tree mutex could deadlock here.
    Poco::Mutex::ScopedLock lock(_mutex);
    try {
        std::shared_lock treeLock(_treeMutex);
        serializer(encrypted).save(*_tree, path);
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_ERROR(configLogger(), "Error saving configuration to " << path << ": " << e.displayText());
        return ERR_SAVE_FAILED;
    }
    LOG4CPLUS_DEBUG(configLogger(), "Configuration successfully saved to " << path);
    return ERR_SUCCESS;
}

// ---- import ---------------------------------------------------------------------------

bool ConfigurationManager::importConfig(const std::string& path)
{
    LOG4CPLUS_INFO(configLogger(), "Importing " << logSafe(path));
    auto imported = emptyTree();
    if (!loadInto(*imported, path)) {
        LOG4CPLUS_ERROR(configLogger(), "Import error, failed to open " << logSafe(path));
        return false;
    }
    // Held over the whole loop, so readers see either no imported value or all of them.
    std::unique_lock lock(_treeMutex);
    for (const auto& [registryKey, info] : _options) {
        const auto at = registryKey.find(PROP_USER_VALUE);
        if (at == std::string::npos || at == 0) {
            LOG4CPLUS_WARN(configLogger(), "Incorrect xpath: " << registryKey);
            continue;
        }
        // Removes the attribute and the dot before it. In "on_exec.x.y." followed by the
        // attribute, at is 12, and the first 11 characters give "on_exec.x.y".
        const std::string objectPath = registryKey.substr(0, at - 1);
        try {
            // The flag is read from the live tree, not from the imported one, so the file can't
            // decide which of its values are taken. A missing or unreadable flag means no
            // migration.
            if (!parseBool(_tree->getRawString(getKeyValueXPath(objectPath, MIGRATE))))
                continue;
        } catch (const Poco::Exception& e) {
            LOG4CPLUS_WARN(configLogger(), "Failed getting migrate option of " << registryKey << " : " << e.message());
            continue;
        }
        LOG4CPLUS_TRACE(configLogger(), "... migrating: " << registryKey);
        if (!imported->hasProperty(registryKey)) {
            LOG4CPLUS_WARN(configLogger(), "Config option not found: " << registryKey);
            continue;
        }
        try {
            const std::string raw = imported->getRawString(registryKey);
            // Each value is parsed as its registered type and then stored again. Malformed text
            // throws before _set() runs, so the present value survives. These stores skip
            // permissions, lock flags and events; a locked key gets a new user value, but its
            // readers keep seeing the locked one.
            switch (info.type) {
            case TYPE_UINT64:
                _set(registryKey, Value<Poco::UInt64>::parse(raw));
                break;
            case TYPE_BOOL:
                _set(registryKey, Value<bool>::parse(raw));
                break;
            case TYPE_STRING:
                _set(registryKey, raw);
                break;
            case TYPE_DOUBLE:
                _set(registryKey, Value<double>::parse(raw));
                break;
            case TYPE_STRING_LIST:
                _set(registryKey, Value<std::vector<std::string>>::parse(raw));
                break;
            case TYPE_UINT64_LIST:
                _set(registryKey, Value<std::vector<Poco::UInt64>>::parse(raw));
                break;
            default:
                LOG4CPLUS_ERROR(configLogger(), "Unsupported import option type: " << static_cast<int>(info.type));
                // Inside the switch, continue goes to the next option of the loop and so also
                // skips the "done" message below.
                continue;
            }
            LOG4CPLUS_INFO(configLogger(), "Importing done: " << registryKey);
        } catch (const Poco::Exception& e) {
            LOG4CPLUS_WARN(configLogger(), "Importing fail " << registryKey << " : " << e.message());
        }
    }
    // Must come before the save, which locks the tree mutex itself; holding it here would block
    // this thread on its own lock.
    lock.unlock();
    return savedOrInMemoryOnly();
}

} // namespace Tivor::Configuration
