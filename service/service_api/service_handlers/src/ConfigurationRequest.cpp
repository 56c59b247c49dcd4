/*
 * Carries out reads and writes of configuration keys for five value types with three templates:
 * one read, one single-value write and one list write. Traits supplies the manager calls and texts
 * for a type, and the overloads of fillValue put its value into the answer. A write is followed by
 * a read back, so the client hears what is now in force and not an echo of its request. On failure
 * a handler sets error and returns nullptr; on success the caller receives a released raw pointer.
 */
#include "ConfigurationRequest.h"

#include <Tivor/Configuration/ConfigurationKeys.h>
#include <Tivor/Base/KeyedLogRepeatLimiter.h>
#include <Tivor/Base/LogRepeatLimiter.h>
#include <Tivor/Base/LogText.h>

#include <Poco/Exception.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace Tivor::ServiceAPI {

namespace {

using Configuration::IConfigurationManager;
using Profile = IConfigurationManager::CONFIG_PROFILE;

log4cplus::Logger apiLogger()
{
    return log4cplus::Logger::getInstance("HX_API");
}

// The texts of one write route; the list routes use only some of them.
struct WriteTexts {
    const char* refusal;
    const char* noResult;
    const char* exception;
    const char* stdException;
    const char* otherException;
    const char* closing;
};

// Declared without a body, so using a handler with a type that has no specialization fails to
// compile.
template <typename Ops>
struct Traits;

// The true passed by get turns on the read permission check, under which an unreadable key gives
// the empty value instead of an error. The other specializations follow the same pattern.
template <>
struct Traits<ConfigurationOps::Bool> {
    using Value = bool;
    static constexpr const char* Name = "Bool";
    static constexpr WriteTexts Texts{"internal error, can't set value: ", "No result on setBool: ",
                                      "Exception on setBool: ", "Caught std::exception on setBool: ",
                                      "Failed setBool: unknown exception...", "Error on setBool: "};
    static Value get(IConfigurationManager& m, Profile p, const std::string& key) { return m.getBool(p, key, true); }
    static bool set(IConfigurationManager& m, Profile p, const std::string& key, Value v)
    {
        return m.setBool(p, key, v, false, true);
    }
    // Used only for the log, where true shows as 1 and false as 0.
    static std::string text(Value v) { return v ? "1" : "0"; }
};

// Values are unsigned 64-bit throughout, so the largest, 18446744073709551615, is logged in full.
template <>
struct Traits<ConfigurationOps::Int> {
    using Value = Poco::UInt64;
    static constexpr const char* Name = "Int";
    static constexpr WriteTexts Texts{"internal error, cant set value: ", "No result on setInt: ",
                                      "Exception on setInt: ", "Caught std::exception on setInt: ",
                                      "Failed setInt: unknown exception...", "Error on setInt: "};
    static Value get(IConfigurationManager& m, Profile p, const std::string& key)
    {
        return m.getUInt64(p, key, true);
    }
    static bool set(IConfigurationManager& m, Profile p, const std::string& key, Value v)
    {
        return m.setUInt64(p, key, v, false, true);
    }
    static std::string text(Value v) { return std::to_string(v); }
};

template <>
struct Traits<ConfigurationOps::String> {
    using Value = std::string;
    static constexpr const char* Name = "String";
    // The key is appended directly to the refusal, so refusing product.name answers "internal
    // error, cant set valueproduct.name". The route tests compare this text exactly.
    static constexpr WriteTexts Texts{"internal error, cant set value", "No result on setString: ",
                                      "Exception on setString: ", "Caught std::exception on setString: ",
                                      "Failed setString: unknown exception...", "Error on setString: "};
    static Value get(IConfigurationManager& m, Profile p, const std::string& key)
    {
        return m.getString(p, key, true);
    }
    static bool set(IConfigurationManager& m, Profile p, const std::string& key, const Value& v)
    {
        return m.setString(p, key, v, false, true);
    }
    static std::string text(const Value& v) { return v; }
};

// The list write uses neither the no-result nor the Poco exception text, so both are empty. There
// is no text() either, because list values are not logged.
template <>
struct Traits<ConfigurationOps::ListInt> {
    using Value = std::vector<Poco::UInt64>;
    static constexpr const char* Name = "ListInt";
    static constexpr WriteTexts Texts{"internal error, cant set value", "", "",
                                      "Caught std::exception on setListInt: ",
                                      "Failed setListInt: unknown exception...", "Error on setListInt: "};
    static Value get(IConfigurationManager& m, Profile p, const std::string& key)
    {
        return m.getUInt64List(p, key, true);
    }
    static bool set(IConfigurationManager& m, Profile p, const std::string& key, const Value& v)
    {
        return m.setUInt64List(p, key, v, false, true);
    }
};

template <>
struct Traits<ConfigurationOps::ListString> {
    using Value = std::vector<std::string>;
    static constexpr const char* Name = "ListString";
    static constexpr WriteTexts Texts{"internal error, cant set value", "", "",
                                      "Caught std::exception on setListString: ",
                                      "Failed setListString: unknown exception...", "Error on setListString: "};
    static Value get(IConfigurationManager& m, Profile p, const std::string& key)
    {
        return m.getStringList(p, key, true);
    }
    static bool set(IConfigurationManager& m, Profile p, const std::string& key, const Value& v)
    {
        return m.setStringList(p, key, v, false, true);
    }
};

// The single-value overloads take exactly the Value types of Traits, so the call picks one without
// converting between bool and integer.
template <typename Msg>
void fillValue(Msg& result, const bool& value)
{
    result.set_value(value);
}

template <typename Msg>
void fillValue(Msg& result, const Poco::UInt64& value)
{
    result.set_value(value);
}

template <typename Msg>
void fillValue(Msg& result, const std::string& value)
{
    result.set_value(value);
}

// Appends in order and expects a fresh message, since entries already there would stay. An empty
// list adds nothing, leaving an answer with only its key.
template <typename Msg, typename Item>
void fillValue(Msg& result, const std::vector<Item>& items)
{
    for (const Item& item : items) {
        result.add_value(item);
    }
}

// The number is cast without a range check and handed on as it came, so judging an unknown profile
// is left to the manager.
template <typename Args>
Profile profileOf(const Args& args)
{
    return static_cast<Profile>(args.profile());
}

// Builds a line such as "Configuration.getString(0, product.name)", which is both the text and the
// key of the repeat limiter. It works for key and value messages alike because it reads only
// profile and key; the value stays out of the log here. The level is checked first so that no line
// is built when INFO is off.
template <typename Args>
void logRequest(const char* operation, const Args& args)
{
    const log4cplus::Logger& logger = apiLogger();
    if (!logger.isEnabledFor(log4cplus::INFO_LOG_LEVEL)) {
        return;
    }
    // A client repeating one request is held back, while each key and profile asked still shows.
    const std::string line = std::string("Configuration.") + operation + "(" + std::to_string(static_cast<int>(args.profile())) + ", "
                           + logSafe(args.key()) + ")";
    HX_LOG_INFO_LIMITED_BY(logger, line, line);
}

// What a write answers with: the value now in force, or an empty one for a key the client may
// write but not read (the proxy password), which is then not read at all.
template <typename T>
typename T::Value readBack(IConfigurationManager& manager, Profile profile, const std::string& key)
{
    if (!manager.isReadable(profile, key)) {
        // An empty value is false, 0, an empty string or an empty list. Writing "n3w" to
        // proxy.password therefore stores it but answers with an empty string.
        return typename T::Value{};
    }
    return T::get(manager, profile, key);
}

// The master switch of every permission check: a client could turn all of them off with it.
bool isPermissionSwitch(const std::string& key)
{
    return key == Configuration::debug_configuration_attrs_enabled;
}

// Sets error itself when memory runs out, so callers need only return nullptr. The raw pointer
// belongs to the caller, which wraps it at once.
template <typename Msg>
Msg* newResult(std::string& error)
{
    Msg* result = new (std::nothrow) Msg();
    if (result == nullptr) {
        error = "internal error: nomem";
    }
    return result;
}

} // namespace

// A missing key is an error, whereas a key that exists but may not be read gives an empty value
// with no error. The separate existence check is what tells the two apart.
template <typename Ops>
typename Ops::Msg* ConfigurationGetReq<Ops>::doProcessing(const MsgArgsOptionKey& args, std::string& error)
{
    using T = Traits<Ops>;
    logRequest((std::string("get") + T::Name).c_str(), args);
    // The base class depends on Ops, so context() is found only through this->.
    IConfigurationManager& manager = this->context().configuration;
    if (!manager.isKeyExists(profileOf(args), args.key())) {
        error = "internal error: key does not exist";
        return nullptr;
    }
    try {
        const typename T::Value value = T::get(manager, profileOf(args), args.key());
        // Held by a unique_ptr so that an exception while the message is filled frees it;
        // release() hands it over only once it is complete.
        std::unique_ptr<typename Ops::Msg> result(newResult<typename Ops::Msg>(error));
        if (!result) {
            return nullptr;
        }
        result->set_key(args.key());
        fillValue(*result, value);
        return result.release();
    } catch (const Poco::Exception& e) {
        error = std::string("can't get config value: ") + e.what();
    } catch (const std::exception& e) {
        error = e.what();
    }
    return nullptr;
}

// Writes one value, reads it back and answers with the result. The requested value and the stored
// one both pass through loggableValue before they reach the log, so a password shows as
// <redacted>.
template <typename Ops>
typename Ops::Msg* ConfigurationSetReq<Ops>::doProcessing(const typename Ops::Msg& args, std::string& error)
{
    using T = Traits<Ops>;
    const std::string& key = args.key();
    logRequest((std::string("set") + T::Name).c_str(), args);
    const std::string requested = Configuration::loggableValue(key, T::text(args.value()));
    try {
        IConfigurationManager& manager = this->context().configuration;
        // The switch is tested first, so the setter is never called for it and the client sees an
        // ordinary refusal. A false from the setter covers a missing or locked key as well as a
        // value that could not be saved.
        if (isPermissionSwitch(key) || !T::set(manager, profileOf(args), key, args.value())) {
            error = T::Texts.refusal + key;
            HX_LOG_ERROR_LIMITED(apiLogger(), "internal error, ConfigurationManager can't set value for: "
                                                  << logSafe(key) << " to " << logSafe(requested));
            return nullptr;
        }
        LOG4CPLUS_TRACE(apiLogger(),
                        "ConfigurationManager successfully set: " << logSafe(key) << " to " << logSafe(requested));
        // The write has been made by now, so an error from here on does not mean that the old
        // value still holds.
        const typename T::Value stored = readBack<T>(manager, profileOf(args), key);
        std::unique_ptr<typename Ops::Msg> result(new (std::nothrow) typename Ops::Msg());
        if (!result) {
            // The Bool text names only the key; the other types add the requested value.
            if constexpr (std::is_same_v<Ops, ConfigurationOps::Bool>) {
                LOG4CPLUS_ERROR(apiLogger(), T::Texts.noResult << logSafe(key));
            } else {
                LOG4CPLUS_ERROR(apiLogger(), T::Texts.noResult << logSafe(key) << " to " << logSafe(requested));
            }
            error = "internal error: nomem";
            return nullptr;
        }
        result->set_key(key);
        fillValue(*result, stored);
        LOG4CPLUS_TRACE(apiLogger(), "Success set: " << logSafe(key) << " to "
                                                     << logSafe(Configuration::loggableValue(key, T::text(stored))));
        return result.release();
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_ERROR(apiLogger(), T::Texts.exception << logSafe(key));
        error = std::string("can't set config value: ") + e.what();
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(apiLogger(), T::Texts.stdException << logSafe(e.what()) << " for: " << logSafe(key));
        error = std::string("std::exception caught: ") + e.what();
    } catch (...) {
        error = T::Texts.otherException;
    }
    // Reached only after one of the catches above, since refusals and successes have already
    // returned. A Poco exception in setInt thus logs "Exception on setInt: " and then "Error on
    // setInt: ", each with the key.
    LOG4CPLUS_ERROR(apiLogger(), T::Texts.closing << logSafe(key));
    return nullptr;
}

// Works like the single-value write, but a refusal is answered without the key and without an
// error line in the log.
template <typename Ops>
typename Ops::Msg* ConfigurationSetListReq<Ops>::doProcessing(const typename Ops::Msg& args, std::string& error)
{
    using T = Traits<Ops>;
    const std::string& key = args.key();
    logRequest((std::string("set") + T::Name).c_str(), args);
    try {
        // Copies the repeated field into the vector the manager takes, keeping order and
        // duplicates: 3, 1, 2 is stored as 3, 1, 2.
        const typename T::Value items(args.value().begin(), args.value().end());
        IConfigurationManager& manager = this->context().configuration;
        if (isPermissionSwitch(key) || !T::set(manager, profileOf(args), key, items)) {
            error = T::Texts.refusal;
            return nullptr;
        }
        const typename T::Value stored = readBack<T>(manager, profileOf(args), key);
        std::unique_ptr<typename Ops::Msg> result(newResult<typename Ops::Msg>(error));
        if (!result) {
            return nullptr;
        }
        result->set_key(key);
        // The inner try gives a failure while copying the answer its own text. It returns
        // directly, so the closing log line is skipped.
        try {
            fillValue(*result, stored);
        } catch (const std::exception& e) {
            error = std::string("std::exception caught when copied list: ") + e.what();
            return nullptr;
        }
        LOG4CPLUS_TRACE(apiLogger(), "Success set: " << logSafe(key));
        return result.release();
    } catch (const Poco::Exception& e) {
        // Logs nothing itself, as the list types have no text for this case; the closing line
        // below still records the key.
        error = std::string("can't set config value: ") + e.what();
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(apiLogger(), T::Texts.stdException << logSafe(e.what()) << " for: " << logSafe(key));
        error = std::string("std::exception caught: ") + e.what();
    } catch (...) {
        error = T::Texts.otherException;
    }
    LOG4CPLUS_ERROR(apiLogger(), T::Texts.closing << logSafe(key));
    return nullptr;
}

// The template bodies exist only in this file, so each instantiation the header declares extern
// must be listed here or linking fails.
template class ConfigurationGetReq<ConfigurationOps::Bool>;
template class ConfigurationGetReq<ConfigurationOps::Int>;
template class ConfigurationGetReq<ConfigurationOps::String>;
template class ConfigurationGetReq<ConfigurationOps::ListInt>;
template class ConfigurationGetReq<ConfigurationOps::ListString>;
template class ConfigurationSetReq<ConfigurationOps::Bool>;
template class ConfigurationSetReq<ConfigurationOps::Int>;
template class ConfigurationSetReq<ConfigurationOps::String>;
template class ConfigurationSetListReq<ConfigurationOps::ListInt>;
template class ConfigurationSetListReq<ConfigurationOps::ListString>;

} // namespace Tivor::ServiceAPI
