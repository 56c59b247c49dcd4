/*
 * Posts the service's "updateNow" request and returns without waiting for the result. The
 * constructor also ties the object's error signal to its own slot, so an emitted error text ends
 * up as a log warning.
 */
#include "UpdateHandler.h"

#include <Tivor/ServiceAPIClient/Request.h>

#include <QDebug>

namespace Tivor::Gui {

using namespace Tivor::ServiceAPI;

UpdateHandler::UpdateHandler(ServiceAPIClient* client, QObject* parent) : QObject(parent), _client(client)
{
    connect(this, &UpdateHandler::UpdateHandlerRequestError, this, &UpdateHandler::onUpdateHandlerRequestError);
}

// The caller gets no sign of failure: a null client returns silently, and a failed post leaves
// only a debug line.
void UpdateHandler::updateNow(bool force)
{
    if (_client == nullptr) {
        return;
    }
    auto request = createRequest<MsgArgsUpdateNow, MsgArgsBoolResult>(_client, "Update", "updateNow");
    request->args()->set_force(force);
    if (!request->post()) {
        qDebug() << "Failed to post get notifications request";
    }
}

void UpdateHandler::onUpdateHandlerRequestError(const std::string& error)
{
    qWarning().noquote() << "UpdateHandler failed with error " + QString::fromStdString(error);
}

} // namespace Tivor::Gui
