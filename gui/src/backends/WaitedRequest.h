#pragma once

#include <Tivor/ServiceAPIClient/Request.h>

#include <QDebug>
#include <QString>

namespace Tivor::Gui {

enum class PostFailure { Alone, WithError };

// Posts the request and waits for its result; on failure logs a warning, the read failure
// followed by the request's error text (empty after a plain time-out), and gives null.
template <typename RequestPtr>
auto waitedResult(RequestPtr& request, const QString& postFailure, const QString& readFailure, int timeoutMs,
                  PostFailure postText = PostFailure::Alone) -> decltype(request->waitResult(timeoutMs))
{
    if (!request->post()) {
        qWarning().noquote() << (postText == PostFailure::WithError
                                     ? postFailure + QString::fromStdString(request->error())
                                     : postFailure);
        return nullptr;
    }
    auto* result = request->waitResult(timeoutMs);
    if (result == nullptr) {
        qWarning().noquote() << readFailure +
                                    QString::fromStdString(request->isCompleted() ? request->error() : std::string());
    }
    return result;
}

} // namespace Tivor::Gui
