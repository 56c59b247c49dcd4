/*
 * Reads and writes the service's configuration options by key and profile, one blocking request
 * per call. The typed getters and setters choose the operation name, the message types and the
 * fallback, while exchange() does the shared work of checking, filling, posting, waiting and
 * copying the result out. A request that can't be posted is logged right there; one that yields no
 * result is reported through configurationRequestError, which both constructors connect to the
 * logging slot. When the service answers, a setter returns the value from that answer, not the
 * argument it was given.
 */
#include "Configuration.h"

#include "iso/GregorianTicks.h"

#include <Tivor/ServiceAPIClient/Request.h>

#include <QDebug>
#include <QTimeZone>

namespace Tivor::Gui {

namespace {

using namespace Tivor::ServiceAPI;

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString fromUtf8(const std::string& text)
{
    // The explicit length keeps any text after an embedded zero byte, which a conversion from a
    // plain C string would cut off.
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace

namespace {

void registerSignalTypes()
{
    // A queued signal copies its arguments through Qt's meta-type system, which has to know these
    // types. Registering them again for each new object does no harm.
    qRegisterMetaType<Configuration::CONFIG_METHOD>("CONFIG_METHOD");
    qRegisterMetaType<std::string>("std::string");
}

} // namespace

Configuration::Configuration(QObject* parent) : QObject(parent)
{
    registerSignalTypes();
    // When the signal is emitted in this object's own thread, the slot runs at once, so the
    // failure is logged before exchange() returns.
    connect(this, &Configuration::configurationRequestError, this, &Configuration::onConfigurationRequestError);
}

// The client is kept as a plain pointer and never deleted here, so it has to outlive the calls
// made through this object.
Configuration::Configuration(ServiceAPIClient* client, QObject* parent) : QObject(parent), _client(client)
{
    registerSignalTypes();
    connect(this, &Configuration::configurationRequestError, this, &Configuration::onConfigurationRequestError);
}

// Callers name only Args; Result and Fill are deduced from the last two arguments. `result` is
// written only when Answered is returned, so callers must check the outcome before using it.
// NotPosted means that nothing was sent, NoResult that the request went out but brought back no
// result.
template <typename Args, typename Result, typename Fill>
Configuration::Outcome Configuration::exchange(const char* operation, const char* postFailure, CONFIG_METHOD method,
                                               const QString& key, int profile, int timeoutMs, Fill fill,
                                               Result& result)
{
    if (_client == nullptr) {
        qWarning().noquote() << QString::fromLatin1(postFailure) + key + " error: no service client";
        return Outcome::NotPosted;
    }
    // The generated setter asserts on a value the enumeration lacks: such a profile never
    // reaches the message.
    if (!ConfigurationProfile_IsValid(profile)) {
        qWarning().noquote() << QStringLiteral("Invalid configuration profile %1 for key: %2").arg(profile).arg(key);
        return Outcome::NotPosted;
    }
    auto request = createRequest<Args, Result>(_client, "Configuration", operation);
    // Key and profile are set here for every operation, so Args must have both fields. `fill` adds
    // only what is particular to the call: the new value for setters, nothing for getters.
    request->args()->set_key(utf8(key));
    request->args()->set_profile(static_cast<ConfigurationProfile>(profile));
    fill(*request->args());
    if (!request->post()) {
        qWarning().noquote() << QString::fromLatin1(postFailure) + key + " error: " + fromUtf8(request->error());
        return Outcome::NotPosted;
    }
    Result* answer = request->waitResult(timeoutMs);
    if (answer == nullptr) {
        // A null answer covers two cases. A completed request carries its own error text; one
        // still not completed when the wait ended is reported with an empty error, so its log line
        // ends after "error".
        const std::string error = request->isCompleted() ? request->error() : std::string();
        emit configurationRequestError(method, key, error);
        return Outcome::NoResult;
    }
    // Copied because the request is local to this call, while the caller reads the result after it
    // returns.
    result = *answer;
    return Outcome::Answered;
}

void Configuration::onConfigurationRequestError(CONFIG_METHOD method, const QString& key, const std::string& error)
{
    qWarning().noquote() << QStringLiteral("Configuration request ") + (method == GET ? "GET" : "SET") +
                                " for key: " + key + " failed with error " + fromUtf8(error);
}

bool Configuration::getBool(const QString& key, int profile)
{
    MsgArgsOptionBool result;
    // Uses its own limit of 10000 ms in place of the default request timeout. False is returned
    // both for a stored false and for a failed read.
    if (exchange<MsgArgsOptionKey>("getBool", "Can't send Configuration.getBool request for key: ", GET, key, profile,
                                   GetBoolTimeoutMs, [](MsgArgsOptionKey&) {}, result) != Outcome::Answered) {
        return false;
    }
    qDebug() << "Get" << key << "value" << result.value();
    return result.value();
}

quint64 Configuration::getUInt64(const QString& key, int profile)
{
    MsgArgsOptionInt result;
    if (exchange<MsgArgsOptionKey>("getInt", "Can't send Configuration.getUInt64 request for key: ", GET, key,
                                   profile, AbstractRequest::DEFAULT_REQUEST_TIMEOUT_MS, [](MsgArgsOptionKey&) {},
                                   result) != Outcome::Answered) {
        // 0 stands for a failed read as well as for a stored 0; getDateTime() builds on this
        // value.
        return 0;
    }
    qDebug() << "Get" << key << "value" << result.value();
    return result.value();
}

QString Configuration::getString(const QString& key, int profile)
{
    MsgArgsOptionString result;
    if (exchange<MsgArgsOptionKey>("getString", "Can't send Configuration.getString request for key: ", GET, key,
                                   profile, AbstractRequest::DEFAULT_REQUEST_TIMEOUT_MS, [](MsgArgsOptionKey&) {},
                                   result) != Outcome::Answered) {
        return {};
    }
    const QString value = fromUtf8(result.value());
    qDebug() << "Get" << key << "value" << value;
    return value;
}

QList<quint64> Configuration::getVectorUInt64(const QString& key, int profile)
{
    MsgArgsOptionListInt result;
    if (exchange<MsgArgsOptionKey>("getListInt", "Can't send Configuration.getVectorInt request for key: ", GET, key,
                                   profile, AbstractRequest::DEFAULT_REQUEST_TIMEOUT_MS, [](MsgArgsOptionKey&) {},
                                   result) != Outcome::Answered) {
        // An empty list means either a failed read or an option with no items.
        return {};
    }
    QList<quint64> value;
    for (const auto item : result.value()) {
        value.append(item);
    }
    qDebug() << "Get" << key << "value" << value;
    return value;
}

QList<QString> Configuration::getVectorString(const QString& key, int profile)
{
    MsgArgsOptionListString result;
    if (exchange<MsgArgsOptionKey>("getListString", "Can't send Configuration.getVectorString request for key: ", GET,
                                   key, profile, AbstractRequest::DEFAULT_REQUEST_TIMEOUT_MS,
                                   [](MsgArgsOptionKey&) {}, result) != Outcome::Answered) {
        return {};
    }
    QList<QString> value;
    for (const auto& item : result.value()) {
        value.append(fromUtf8(item));
    }
    qDebug() << "Get" << key << "value" << value;
    return value;
}

QDateTime Configuration::getDateTime(const QString& key, int profile)
{
    // Dates are stored as integer tick counts and read through getUInt64(), so a failed read is
    // converted as 0 ticks.
    return fromGregorianTicks(getUInt64(key, profile));
}

bool Configuration::setBool(const QString& key, bool value, int profile)
{
    MsgArgsOptionBool result;
    // The outcome is kept because, unlike in the other setters, the two kinds of failure return
    // different values.
    const Outcome outcome =
        exchange<MsgArgsOptionBool>("setBool", "Can't send Configuration.setBool request for key: ", SET, key, profile,
                                    AbstractRequest::DEFAULT_REQUEST_TIMEOUT_MS,
                                    [value](MsgArgsOptionBool& args) { args.set_value(value); }, result);
    if (outcome == Outcome::NotPosted) {
        return false;
    }
    // Posted but unanswered: the write is taken as not made, so the old value stands.
    if (outcome == Outcome::NoResult) {
        // For example, setBool(key, true) without a result returns false, and setBool(key, false)
        // returns true.
        return !value;
    }
    qDebug() << "Set" << key << "value" << result.value();
    return result.value();
}

quint64 Configuration::setUInt64(const QString& key, quint64 value, int profile)
{
    MsgArgsOptionInt result;
    if (exchange<MsgArgsOptionInt>("setInt", "Can't send Configuration.setUInt64 request for key: ", SET, key, profile,
                                   AbstractRequest::DEFAULT_REQUEST_TIMEOUT_MS,
                                   [value](MsgArgsOptionInt& args) { args.set_value(value); },
                                   result) != Outcome::Answered) {
        return 0;
    }
    qDebug() << "Set" << key << "value" << value;
    return result.value();
}

QString Configuration::setString(const QString& key, const QString& value, int profile)
{
    MsgArgsOptionString result;
    // Capturing `value` by reference is enough, since exchange() runs the lambda before it returns
    // and does not keep it.
    if (exchange<MsgArgsOptionString>("setString", "Can't send Configuration.setString request for key: ", SET, key,
                                      profile, AbstractRequest::DEFAULT_REQUEST_TIMEOUT_MS,
                                      [&value](MsgArgsOptionString& args) { args.set_value(utf8(value)); },
                                      result) != Outcome::Answered) {
        return {};
    }
    const QString now = fromUtf8(result.value());
    qDebug() << "Set" << key << "value" << now;
    return now;
}

QList<quint64> Configuration::setVectorUInt(const QString& key, const QList<quint64>& value, int profile)
{
    MsgArgsOptionListInt result;
    // Items are added one at a time in list order: {3, 5} makes two add_value() calls, and an
    // empty list makes none, leaving just key and profile in the request.
    const auto fill = [&value](MsgArgsOptionListInt& args) {
        for (const quint64 item : value) {
            args.add_value(item);
        }
    };
    if (exchange<MsgArgsOptionListInt>("setListInt", "Can't send Configuration.setVectorUInt request for key: ", SET,
                                       key, profile, AbstractRequest::DEFAULT_REQUEST_TIMEOUT_MS, fill,
                                       result) != Outcome::Answered) {
        return {};
    }
    // Built from the service's answer, so the caller sees the list as the service reports it after
    // the write.
    QList<quint64> now;
    for (const auto item : result.value()) {
        now.append(item);
    }
    qDebug() << "Set " << key << "value" << now;
    return now;
}

QList<QString> Configuration::setVectorString(const QString& key, const QList<QString>& value, int profile)
{
    MsgArgsOptionListString result;
    const auto fill = [&value](MsgArgsOptionListString& args) {
        for (const QString& item : value) {
            args.add_value(utf8(item));
        }
    };
    if (exchange<MsgArgsOptionListString>("setListString", "Can't send Configuration.setVectorString request for key: ",
                                          SET, key, profile, AbstractRequest::DEFAULT_REQUEST_TIMEOUT_MS, fill,
                                          result) != Outcome::Answered) {
        return {};
    }
    QList<QString> now;
    // Each string is converted back from UTF-8, the reverse of what `fill` did on the way out.
    for (const auto& item : result.value()) {
        now.append(fromUtf8(item));
    }
    qDebug() << "Set " << key << "value" << now;
    return now;
}

} // namespace Tivor::Gui
