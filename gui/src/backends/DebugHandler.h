#pragma once

#include "StdStringMetaType.h"

#include <QObject>

#include <string>

namespace Tivor::ServiceAPI {
class ServiceAPIClient;
}

namespace Tivor::Gui {

// The screens' one debug request: make the service crash on purpose.
class DebugHandler : public QObject {
    Q_OBJECT
public:
    DebugHandler(ServiceAPI::ServiceAPIClient* client, QObject* parent = nullptr);

    Q_INVOKABLE void causeServiceCrash();

signals:
    void debugHandlerRequestError(const std::string& error);

private slots:
    void onDebugHandlerRequestError(const std::string& error);

private:
    ServiceAPI::ServiceAPIClient* _client;
};

} // namespace Tivor::Gui
