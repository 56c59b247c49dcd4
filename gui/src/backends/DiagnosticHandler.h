#pragma once

#include "OSVersion.h"

#include <service_api/service_api.pb.h>

#include <QObject>
#include <QString>

#include <functional>

namespace Tivor::ServiceAPI {
class ServiceAPIClient;
}

namespace Tivor::Gui {

class Configuration;

// The screens' view of the service's health: connectivity, module status, Full Disk Access,
// pending shutdowns and the safe-mode restart.
class DiagnosticHandler : public QObject {
    Q_OBJECT
public:
    enum CONNECTION_STATUS { CONNECTION_ONLINE = 1, CONNECTION_OFFLINE = 2 };
    Q_ENUM(CONNECTION_STATUS)

    static constexpr int RequestTimeoutMs = 3000;
    static constexpr int ModuleNotWorking = 0x40000000;
    static constexpr int ModuleLacksFullDiskAccess = 0x40000016;

    // For the declarative type only: it reaches no service.
    explicit DiagnosticHandler(QObject* parent = nullptr);
    // The configuration is used for the safe-mode restart's writes.
    DiagnosticHandler(ServiceAPI::ServiceAPIClient* client, Configuration* configuration,
                      OSVersionReader osVersion = systemVersionReader(), QObject* parent = nullptr);

    Q_INVOKABLE int getNetworkStatus();
    Q_INVOKABLE void cancelPendingShutdown();
    Q_INVOKABLE void forceShutdown();
    ServiceAPI::ModuleStatusInfo getModuleStatus(const QString& moduleName);
    Q_INVOKABLE bool isKernelModuleLoaded();
    Q_INVOKABLE bool isKernelModuleActive();
    Q_INVOKABLE bool isKernelModuleFDANeeded();
    Q_INVOKABLE bool isQIVAPIModuleLoaded();
    bool isFDANeeded();

public slots:
    void restartService();

private:
    void shutdownRequest(const char* operation, const char* postFailure, const char* noResult);

    ServiceAPI::ServiceAPIClient* _client = nullptr;
    Configuration* _configuration = nullptr;
    OSVersionReader _osVersion;
};

} // namespace Tivor::Gui
