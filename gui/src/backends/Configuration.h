#pragma once

#include "StdStringMetaType.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <string>
#include <optional>

namespace Tivor::ServiceAPI {
class ServiceAPIClient;
}

namespace Tivor::Gui {

// The screens' access to the service's configuration options. Every call is one blocking
// exchange with the service; failures come back as a fallback value and a logged error.
class Configuration : public QObject {
    Q_OBJECT
public:
    enum CONFIG_PROFILE {
        PROFILE_DEFAULT = 0,
        PROFILE_ON_EXEC = 1,
        PROFILE_ON_ACCESS = 2,
        PROFILE_ON_DEMAND = 3,
        PROFILE_PERMANENT_PROTECTION = 4,
    };
    Q_ENUM(CONFIG_PROFILE)
    enum CONFIG_METHOD { GET = 0, SET = 1 };
    Q_ENUM(CONFIG_METHOD)

    static constexpr int GetBoolTimeoutMs = 10000;

    // For the declarative type only: its operations answer with their fallbacks.
    explicit Configuration(QObject* parent = nullptr);
    Configuration(ServiceAPI::ServiceAPIClient* client, QObject* parent = nullptr);

    Q_INVOKABLE bool getBool(const QString& key, int profile = PROFILE_DEFAULT);
    Q_INVOKABLE quint64 getUInt64(const QString& key, int profile = PROFILE_DEFAULT);
    Q_INVOKABLE QString getString(const QString& key, int profile = PROFILE_DEFAULT);
    Q_INVOKABLE QList<quint64> getVectorUInt64(const QString& key, int profile = PROFILE_DEFAULT);
    Q_INVOKABLE QList<QString> getVectorString(const QString& key, int profile = PROFILE_DEFAULT);
    Q_INVOKABLE QDateTime getDateTime(const QString& key, int profile = PROFILE_DEFAULT);
    Q_INVOKABLE bool setBool(const QString& key, bool value, int profile = PROFILE_DEFAULT);
    Q_INVOKABLE quint64 setUInt64(const QString& key, quint64 value, int profile = PROFILE_DEFAULT);
    Q_INVOKABLE QString setString(const QString& key, const QString& value, int profile = PROFILE_DEFAULT);
    Q_INVOKABLE QList<quint64> setVectorUInt(const QString& key, const QList<quint64>& value,
                                             int profile = PROFILE_DEFAULT);
    Q_INVOKABLE QList<QString> setVectorString(const QString& key, const QList<QString>& value,
                                               int profile = PROFILE_DEFAULT);

signals:
    void configurationRequestError(Tivor::Gui::Configuration::CONFIG_METHOD method, const QString& key,
                                   const std::string& error);

private slots:
    void onConfigurationRequestError(Tivor::Gui::Configuration::CONFIG_METHOD method, const QString& key,
                                     const std::string& error);

private:
    enum class Outcome { Answered, NotPosted, NoResult };
    // One request of the "Configuration" route: fills the arguments, posts, waits, and copies
    // the result into `result` when it came.
    template <typename Args, typename Result, typename Fill>
    Outcome exchange(const char* operation, const char* postFailure, CONFIG_METHOD method, const QString& key,
                     int profile, int timeoutMs, Fill fill, Result& result);

    ServiceAPI::ServiceAPIClient* _client = nullptr;
};

} // namespace Tivor::Gui
