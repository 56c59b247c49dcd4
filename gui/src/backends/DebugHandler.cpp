/*
 * Asks the service to crash on purpose, for debugging, by posting one request and returning
 * without a result. Errors signalled through debugHandlerRequestError end up as warnings in the
 * log.
 */
#include "DebugHandler.h"

#include <Tivor/ServiceAPIClient/Request.h>

#include <QDebug>

namespace Tivor::Gui {

using namespace Tivor::ServiceAPI;

DebugHandler::DebugHandler(ServiceAPIClient* client, QObject* parent) : QObject(parent), _client(client)
{
    connect(this, &DebugHandler::debugHandlerRequestError, this, &DebugHandler::onDebugHandlerRequestError);
}

void DebugHandler::causeServiceCrash()
{
    qDebug() << "Sending Debug.unexpectedServiceCrash";
    // Without a client the call ends here, leaving only the debug line above.
    if (_client == nullptr) {
        return;
    }
    // Not waited for: the service is expected to go away rather than answer.
    auto request = createRequest<MsgArgsNone, MsgArgsNone>(_client, "Debug", "unexpectedServiceCrash");
    request->post();
}

void DebugHandler::onDebugHandlerRequestError(const std::string& error)
{
    qWarning().noquote() << "DebugHandler failed with error " + QString::fromStdString(error);
}

} // namespace Tivor::Gui
