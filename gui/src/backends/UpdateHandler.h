#pragma once

#include "StdStringMetaType.h"

#include <QObject>

#include <string>

namespace Tivor::ServiceAPI {
class ServiceAPIClient;
}

namespace Tivor::Gui {

// The screens' "update now": one request, not waited for; progress comes back as update
// notifications through the notification centre.
class UpdateHandler : public QObject {
    Q_OBJECT
public:
    UpdateHandler(ServiceAPI::ServiceAPIClient* client, QObject* parent = nullptr);

    Q_INVOKABLE void updateNow(bool force = false);

signals:
    void UpdateHandlerRequestError(const std::string& error);

private slots:
    void onUpdateHandlerRequestError(const std::string& error);

private:
    ServiceAPI::ServiceAPIClient* _client;
};

} // namespace Tivor::Gui
