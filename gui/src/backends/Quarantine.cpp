#include "Quarantine.h"

#include <Tivor/ServiceAPI/Request.h>

#include <QDebug>

#include <set>

namespace Tivor::Gui {

using namespace Tivor::ServiceAPI;

namespace {

// Posts the request and waits for its result; on failure logs the message with the request's
// error text (empty after a plain time-out) and gives null.
template <typename RequestPtr>
auto resultOf(RequestPtr& request, const char* postFailure, const char* readFailure, int timeoutMs)
    -> decltype(request->waitResult(timeoutMs))
{
    if (!request->post()) {
        qWarning().noquote() << QString::fromLatin1(postFailure) + QString::fromStdString(request->error());
        return nullptr;
    }
    auto* result = request->waitResult(timeoutMs);
    if (result == nullptr) {
        qWarning().noquote() << QString::fromLatin1(readFailure) +
                                    QString::fromStdString(request->isCompleted() ? request->error() : std::string());
    }
    return result;
}

} // namespace

Quarantine::Quarantine(ServiceAPIClient* client, QObject* parent) : QObject(parent), _client(client) {}

int Quarantine::getItemsCount(int filter) const
{
    static const char* const failure = "Failed to read response for get quarantine items count request with error: ";
    if (_client == nullptr) {
        qWarning().noquote() << failure;
        return 0;
    }
    auto request = createRequest<MsgArgsQuarantineFilter, MsgArgsQuarantineCount>(_client, "Quarantine",
                                                                                  "getItemsCount");
    request->args()->set_filter(static_cast<uint32_t>(filter));
    const MsgArgsQuarantineCount* result = resultOf(request, failure, failure, RequestTimeoutMs);
    return result != nullptr ? static_cast<int>(result->num()) : 0;
}

QVector<QuarantineInfo> Quarantine::getItems(int filter)
{
    static const char* const postFailure = "Failed to post get quarantine items request with error: ";
    static const char* const readFailure = "Failed to read response for get quarantine items request with error: ";
    if (_client == nullptr) {
        qWarning().noquote() << readFailure;
        return {};
    }
    auto request = createRequest<MsgArgsQuarantineFilter, MsgArgsQuarantineItemInfo>(_client, "Quarantine",
                                                                                     "getItems");
    request->args()->set_filter(static_cast<uint32_t>(filter));
    const MsgArgsQuarantineItemInfo* result = resultOf(request, postFailure, readFailure, RequestTimeoutMs);
    if (result == nullptr) {
        return {};
    }
    QVector<QuarantineInfo> items;
    items.reserve(result->items_size());
    for (const QuarantineInfo& item : result->items()) {
        items.push_back(item);
    }
    setMalwareNames(items);
    return items;
}

void Quarantine::setMalwareNames(const QVector<QuarantineInfo>& items)
{
    std::set<int> detections;
    for (const QuarantineInfo& item : items) {
        // A text that is no number counts as identifier 0, like any other.
        detections.insert(QString::fromStdString(item.detectionid()).toInt());
    }
    resolveMalwareNames(_client, detections, _malwareNames);
}

bool Quarantine::itemOperation(const char* operation, const QString& filepath, const char* failure) const
{
    if (_client == nullptr) {
        qWarning().noquote() << failure;
        return false;
    }
    auto request = createRequest<MsgArgsQuarantineItem, MsgArgsNone>(_client, "Quarantine", operation);
    request->args()->add_filename(filepath.toStdString());
    return resultOf(request, failure, failure, RequestTimeoutMs) != nullptr;
}

bool Quarantine::deleteItem(const QString& filepath) const
{
    return itemOperation("deleteItem", filepath, "Failed to read response for delete quarantine item request with error: ");
}

bool Quarantine::restoreItem(const QString& filepath) const
{
    return itemOperation("restoreItem", filepath,
                         "Failed to read response for restore quarantine item request with error: ");
}

bool Quarantine::unRestoreItem(const QString& filepath) const
{
    return itemOperation("unRestoreItem", filepath,
                         "Failed to read response for un-restore quarantine item request with error: ");
}

} // namespace Tivor::Gui
