/*
 * Reads the service's quarantine and changes single items in it. Queries and item operations fill
 * a typed request and hand it to waitedResult together with their failure texts; a null result
 * becomes 0, an empty list or false. getItems also collects the detection identifiers of what it
 * returns, so that the names can be looked up through getMalwareNames.
 */
#include "Quarantine.h"

#include "WaitedRequest.h"

#include <QDebug>

#include <set>

namespace Tivor::Gui {

using namespace Tivor::ServiceAPI;

Quarantine::Quarantine(ServiceAPIClient* client, QObject* parent) : QObject(parent), _client(client) {}

int Quarantine::getItemsCount(int filter) const
{
    const QString failure = QStringLiteral("Failed to read response for get quarantine items count request with error: ");
    // A missing client is logged with the same text as a failed request, here with nothing after
    // the colon.
    if (_client == nullptr) {
        qWarning().noquote() << failure;
        return 0;
    }
    auto request = createRequest<MsgArgsQuarantineFilter, MsgArgsQuarantineCount>(_client, "Quarantine",
                                                                                  "getItemsCount");
    request->args()->set_filter(static_cast<uint32_t>(filter));
    const MsgArgsQuarantineCount* result =
        waitedResult(request, failure, failure, RequestTimeoutMs, PostFailure::WithError);
    return result != nullptr ? static_cast<int>(result->num()) : 0;
}

QVector<QuarantineInfo> Quarantine::getItems(int filter)
{
    const QString postFailure = QStringLiteral("Failed to post get quarantine items request with error: ");
    const QString readFailure = QStringLiteral("Failed to read response for get quarantine items request with error: ");
    if (_client == nullptr) {
        qWarning().noquote() << readFailure;
        return {};
    }
    auto request = createRequest<MsgArgsQuarantineFilter, MsgArgsQuarantineItemInfo>(_client, "Quarantine",
                                                                                     "getItems");
    request->args()->set_filter(static_cast<uint32_t>(filter));
    const MsgArgsQuarantineItemInfo* result =
        waitedResult(request, postFailure, readFailure, RequestTimeoutMs, PostFailure::WithError);
    if (result == nullptr) {
        return {};
    }
    // The items are copied out of the reply, so the list does not depend on the request's
    // lifetime.
    QVector<QuarantineInfo> items;
    items.reserve(result->items_size());
    for (const QuarantineInfo& item : result->items()) {
        items.push_back(item);
    }
    // Has to run before the return: the names go into _malwareNames and the items themselves stay
    // unchanged.
    setMalwareNames(items);
    return items;
}

void Quarantine::setMalwareNames(const QVector<QuarantineInfo>& items)
{
    // The set drops repeats: items with the texts 17, 17 and x leave the identifiers 0 and 17.
    std::set<int> detections;
    for (const QuarantineInfo& item : items) {
        // A text that is no number counts as identifier 0, like any other.
        detections.insert(QString::fromStdString(item.detectionid()).toInt());
    }
    resolveMalwareNames(_client, detections, _malwareNames);
}

// Common path of delete, restore and un-restore, which differ only in the operation name and the
// log text.
bool Quarantine::itemOperation(const char* operation, const QString& filepath, const QString& failure) const
{
    if (_client == nullptr) {
        qWarning().noquote() << failure;
        return false;
    }
    auto request = createRequest<MsgArgsQuarantineItem, MsgArgsNone>(_client, "Quarantine", operation);
    request->args()->add_filename(filepath.toStdString());
    // The reply type carries no arguments, so the mere presence of a result is the sign of
    // success.
    return waitedResult(request, failure, failure, RequestTimeoutMs, PostFailure::WithError) != nullptr;
}

bool Quarantine::deleteItem(const QString& filepath) const
{
    return itemOperation("deleteItem", filepath,
                         QStringLiteral("Failed to read response for delete quarantine item request with error: "));
}

bool Quarantine::restoreItem(const QString& filepath) const
{
    return itemOperation("restoreItem", filepath,
                         QStringLiteral("Failed to read response for restore quarantine item request with error: "));
}

bool Quarantine::unRestoreItem(const QString& filepath) const
{
    return itemOperation("unRestoreItem", filepath,
                         QStringLiteral("Failed to read response for un-restore quarantine item request with error: "));
}

} // namespace Tivor::Gui
