/*
 * Turns the service's connection state into issues. A disconnection, or construction while
 * disconnected, adds an issue whose action starts the service and a timer; if the service is still
 * disconnected when the timer fires, a further issue is added. A connection stops the timer and
 * removes both.
 */
#include "ServiceStatusHandler.h"

#include "IssueCatalogue.h"
#include "ProtectionIssuesList.h"
#include "shell/SystemManagement.h"

#include <QDebug>
#include <QTimerEvent>

namespace Tivor::Gui {

ServiceStatusHandler::ServiceStatusHandler(ProtectionIssuesList* list, IssueSources sources, QObject* parent)
    : QObject(parent)
    , _list(list)
    , _sources(std::move(sources))
{
    if (_sources.state() == ServiceAPI::STATE_DISCONNECTED) {
        hxServiceDisconnected();
    }
}

void ServiceStatusHandler::hxServiceDisconnected()
{
    // The callback holds this handler's address, so the handler must outlive the issue and its
    // copies.
    _list->addWithPriority(IssueCatalogue::serviceDisconnected([this] { systemLauncher(); }));
}

void ServiceStatusHandler::systemLauncher()
{
    SystemManagement::performSysCom(SystemManagement::START_SERVICE);
    // Choosing the action again restarts the full wait; -1 means no timer is running.
    if (_timerId != -1) {
        killTimer(_timerId);
    }
    _timerId = startTimer(_startWaitMs);
}

void ServiceStatusHandler::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != _timerId) {
        return;
    }
    qDebug() << "QTimerEvent occur for timer " << _timerId;
    // QObject timers repeat, so this one is stopped at its first tick to act once.
    killTimer(_timerId);
    _timerId = -1;
    if (_sources.state() == ServiceAPI::STATE_DISCONNECTED) {
        _list->addWithPriority(IssueCatalogue::serviceNotWorking());
    }
}

void ServiceStatusHandler::hxServiceConnected()
{
    if (_timerId != -1) {
        killTimer(_timerId);
        _timerId = -1;
    }
    _list->deleteFromQueue(ISSUE_SERVICE_DISCONNECTED);
    _list->deleteFromQueue(ISSUE_SERVICE_NOT_WORKING);
}

} // namespace Tivor::Gui
