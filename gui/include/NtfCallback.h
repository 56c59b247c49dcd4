#pragma once

// The hand-over of one notification from the service client's worker thread to the GUI
// thread; included by NotificationCenter.h.

#include <QDebug>

namespace Tivor::Gui {

template <typename Ntf>
void NotificationCenter::ntfCallback(Ntf& message, const std::string& source)
{
    qInfo().noquote() << "Notification received: " + QString::fromStdString(message.GetTypeName());
    // Copies: the worker frees its message as soon as this returns.
    ntfClosure closure = [this, copy = message, from = source]() mutable { processNotification(copy, from); };
    emit notificationArrived(closure);
}

} // namespace Tivor::Gui
